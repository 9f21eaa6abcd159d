/*
 * Checks how the settings file is read, written and turned into JSON for the page. Reading is all
 * or nothing: a file with any fault gives no values, sets unreadable and turns analytics and
 * update checks off, while a missing file just means that nothing was chosen. Saving must leave
 * either the new file or the old one whole, which is tried with a file size limit and on a full
 * disk. The expected texts are exact, down to spaces and the form of numbers.
 */
#include "desktop/services/settings.h"

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "test_support/small_disk.h"

namespace nuvrel::desktop {
namespace {

using testing::read_bytes;
using testing::write_bytes;

class SettingsFile : public testing::UserFoldersTest {
 protected:
  std::filesystem::path file() const { return config_dir() / "settings.json"; }
};

TEST_F(SettingsFile, ReaderTakesAllOrNothing) {
  Settings full;
  full.dpi = 150;
  full.audit = true;
  full.terms = std::vector<std::string>{"Ann", "Acme Ltd"};
  full.analytics = false;
  full.checkUpdates = true;
  Settings dpi_and_audit;
  dpi_and_audit.dpi = 300;
  dpi_and_audit.audit = false;
  Settings empty_terms;
  empty_terms.terms = std::vector<std::string>{};
  Settings fraction;
  // The text 0.1 has to be read as the very same float, since the settings are compared for
  // equality.
  fraction.dpi = 0.1f;
  // A file that cannot be read keeps statistics and update checks off.
  Settings off;
  off.analytics = false;
  off.checkUpdates = false;

  struct Case {
    const char* what;
    std::string text;
    Settings expected;
    bool unreadable = false;
  };
  // Unknown keys may hold anything and are skipped, and null counts as not chosen. A wrong type, a
  // repeated key or anything after the object spoils the whole file, so the valid dpi of 300
  // beside the fault is dropped as well.
  const Case cases[] = {
      {"all five keys",
       R"({"dpi": 150, "audit": true, "terms": ["Ann", "Acme Ltd"], "analytics": false, "checkUpdates": true})", full},
      {"empty object", "{}", {}},
      {"white space around", " \n\t{\"dpi\": 300, \"audit\": false}\r\n", dpi_and_audit},
      {"unknown key is skipped", R"({"zoom": {"deep": [1, 2]}, "dpi": 300, "audit": false})", dpi_and_audit},
      {"key matched case-sensitively", R"({"DPI": 72, "dpi": 300, "audit": false})", dpi_and_audit},
      {"null is absent", R"({"dpi": 300, "audit": false, "terms": null, "analytics": null})", dpi_and_audit},
      {"empty list differs from null", R"({"terms": []})", empty_terms},
      {"fraction", R"({"dpi": 0.1})", fraction},
      {"dpi as text spoils all", R"({"dpi": "300", "audit": false})", off, true},
      {"bool as text spoils all", R"({"dpi": 300, "audit": "false"})", off, true},
      {"bool as number spoils all", R"({"dpi": 300, "analytics": 0})", off, true},
      {"term not a text", R"({"dpi": 300, "terms": ["a", 1]})", off, true},
      {"terms not a list", R"({"dpi": 300, "terms": "a"})", off, true},
      {"same key twice", R"({"dpi": 300, "audit": false, "dpi": 300})", off, true},
      {"text after the value", R"({"dpi": 300, "audit": false} x)", off, true},
      {"two values", R"({"dpi": 300}{"audit": false})", off, true},
      {"not an object", R"([{"dpi": 300}])", off, true},
      {"broken JSON", R"({"dpi": 300, "audit": false)", off, true},
      {"comment", "{\"dpi\": 300 /* c */}", off, true},
      {"invalid UTF-8", "{\"dpi\": 300, \"terms\": [\"\xff\"]}", off, true},
      {"empty file", "", off, true},
  };
  for (const auto& c : cases) {
    write_bytes(file(), c.text);
    auto loaded = read_settings();
    EXPECT_EQ(loaded.settings, c.expected) << c.what;
    EXPECT_EQ(loaded.unreadable, c.unreadable) << c.what;
    EXPECT_EQ(read_bytes(file()), c.text) << c.what << ": reading never rewrites the file";
  }
}

TEST_F(SettingsFile, MissingFileMeansNothingChosen) {
  // A missing file is not an unreadable one: analytics and checkUpdates stay null here instead of
  // turning false.
  EXPECT_FALSE(read_settings().unreadable);
  EXPECT_EQ(load_settings(), Settings{});
  EXPECT_EQ(get_settings().dump(), R"({"dpi":null,"audit":null,"terms":null,"analytics":null,"checkUpdates":null})");
}

// A settings file that is there but cannot be read: the user may have turned
// statistics and update checks off, so both stay off, and the page is told.
TEST_F(SettingsFile, FileThatCannotBeReadKeepsPrivacyChoicesOff) {
  const std::string valid = R"({"analytics": true, "checkUpdates": true})";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  // The file over the bound is valid JSON followed by spaces, which a reader accepts, so its size
  // alone makes it unreadable. The pipe has no writer, and a plain open for reading would wait for
  // one.
  const Case cases[] = {
      {"a folder", [&] { std::filesystem::create_directories(file()); }},
      {"over the size bound", [&] { write_bytes(file(), valid + std::string(kSettingsFileLimit, ' ')); }},
      {"cut short", [&] { write_bytes(file(), R"({"analytics": false, "terms": ["Ann)"); }},
      {"a pipe", [&] {
         std::filesystem::create_directories(config_dir());
         ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
       }},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(config_dir());
    c.make();
    // The key unreadable appears only in this state; the answer for a missing file does not have
    // it.
    EXPECT_EQ(get_settings().dump(),
              R"({"dpi":null,"audit":null,"terms":null,"analytics":false,"checkUpdates":false,"unreadable":true})")
        << c.what;
  }
  // Just at the bound, the same file is read.
  std::filesystem::remove_all(config_dir());
  // The padding makes the file exactly kSettingsFileLimit bytes long, so the bound itself is still
  // allowed.
  write_bytes(file(), valid + std::string(kSettingsFileLimit - valid.size(), ' '));
  EXPECT_FALSE(read_settings().unreadable);
  EXPECT_EQ(load_settings().analytics, true);
}

TEST(SettingsText, IsWrittenInTheExactFileFormat) {
  Settings full;
  full.dpi = 200;
  full.audit = true;
  full.terms = std::vector<std::string>{"Ann \"A\" Lee", "Zoë\n"};
  full.analytics = false;
  full.checkUpdates = true;
  Settings empty_terms;
  empty_terms.terms = std::vector<std::string>{};
  auto with_dpi = [](float dpi) {
    Settings s;
    s.dpi = dpi;
    return s;
  };
  // The part of the text that is the same in each case where only dpi is set.
  const char* nulls_after_dpi = ",\n  \"audit\": null,\n  \"terms\": null,\n  \"analytics\": null,\n"
                                "  \"checkUpdates\": null\n}";
  struct Case {
    const char* what;
    Settings settings;
    std::string expected;
  };
  // A whole number keeps its fraction, 200.0, and 0.1f is written as 0.1 and not as the longer
  // 0.10000000149011612 of the same value as a double. Infinity and not-a-number become null,
  // because JSON has no way to write them.
  const Case cases[] = {
      {"nothing chosen", {},
       "{\n  \"dpi\": null,\n  \"audit\": null,\n  \"terms\": null,\n  \"analytics\": null,\n"
       "  \"checkUpdates\": null\n}"},
      {"everything chosen", full,
       "{\n  \"dpi\": 200.0,\n  \"audit\": true,\n  \"terms\": [\n    \"Ann \\\"A\\\" Lee\",\n    \"Zoë\\n\"\n"
       "  ],\n  \"analytics\": false,\n  \"checkUpdates\": true\n}"},
      {"empty list", empty_terms,
       "{\n  \"dpi\": null,\n  \"audit\": null,\n  \"terms\": [],\n  \"analytics\": null,\n"
       "  \"checkUpdates\": null\n}"},
      {"shortest float form", with_dpi(0.1f), std::string("{\n  \"dpi\": 0.1") + nulls_after_dpi},
      {"fraction", with_dpi(72.5f), std::string("{\n  \"dpi\": 72.5") + nulls_after_dpi},
      {"infinity", with_dpi(std::numeric_limits<float>::infinity()), std::string("{\n  \"dpi\": null") + nulls_after_dpi},
      {"not a number", with_dpi(std::nanf("")), std::string("{\n  \"dpi\": null") + nulls_after_dpi},
  };
  for (const auto& c : cases) EXPECT_EQ(settings_file_text(c.settings), c.expected) << c.what;
  // The page gets the same values in the same order, on one line.
  EXPECT_EQ(settings_response(full).dump(),
            R"({"dpi":200.0,"audit":true,"terms":["Ann \"A\" Lee","Zoë\n"],"analytics":false,"checkUpdates":true})");
}

TEST_F(SettingsFile, SaveCreatesTheFolderAndReadsBackEqual) {
  Settings settings;
  // Values that are easy to lose on the way: a float without an exact binary form, letters outside
  // ASCII, an empty term and a tab. What stays unset must come back unset.
  settings.dpi = 0.3f;
  settings.terms = std::vector<std::string>{"Jürgen", "", "a\tb"};
  settings.checkUpdates = false;
  ASSERT_FALSE(std::filesystem::exists(config_dir()));
  ASSERT_TRUE(save_settings(settings));
  EXPECT_EQ(read_bytes(file()), settings_file_text(settings));
  EXPECT_EQ(load_settings(), settings);

  ASSERT_TRUE(save_settings(Settings{}));
  EXPECT_EQ(load_settings(), Settings{});
  EXPECT_EQ(std::filesystem::directory_iterator(config_dir())->path(), file()) << "no temporary file is left";
}

// A write that fails half-way (here: the file size limit) must leave the
// previous settings whole.
TEST_F(SettingsFile, FailedSaveLeavesThePreviousFileIntact) {
  Settings before;
  before.analytics = false;
  ASSERT_TRUE(save_settings(before));
  std::string bytes_before = read_bytes(file());

  Settings bigger;
  // 50 terms of 36 characters are at least 1800 bytes, so the write breaks off at the limit of 64.
  bigger.terms = std::vector<std::string>(50, "a term long enough to pass the limit");
  auto saved = testing::with_file_size_limit(64, [&] { return save_settings(bigger); });

  ASSERT_FALSE(saved);
  EXPECT_EQ(error_text(saved.error()), "File too large (os error 27)");
  EXPECT_EQ(read_bytes(file()), bytes_before);
  // One entry means that the failed save also removed whatever it had written beside the old file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config_dir()), {}), 1) << "no temporary file is left";
}

// The same on a real full disk (a small tmpfs), whatever room is left.
TEST_F(SettingsFile, SaveOnAFullDiskLeavesThePreviousFileIntact) {
  const auto run = nuvrel::testing::run_on_small_disk(64 << 10, [](const std::filesystem::path& disk) -> std::string {
    setenv("XDG_CONFIG_HOME", disk.c_str(), 1);
    const auto folder = disk / "com.marlowick.nuvrel";
    Settings before;
    before.dpi = 150;
    if (!save_settings(before)) return "the first save failed";
    const std::string bytes_before = read_bytes(folder / "settings.json");
    Settings bigger;
    // 400 terms of 46 characters need at least 18400 bytes, more than twice the most room left
    // free below.
    bigger.terms = std::vector<std::string>(400, "a term long enough to need a few pages of room");
    std::string faults;
    // With 0 bytes free nothing of the new text fits, with 4096 or 8192 a part of it does. The
    // failure so comes at different points of the save, and the old file must survive each of
    // them.
    for (const uint64_t room : {0, 4096, 8192}) {
      if (!nuvrel::testing::fill_disk(disk, room)) return "cannot fill the disk";
      auto saved = save_settings(bigger);
      if (saved) faults += fmt::format("{} bytes free: saved\n", room);
      if (!saved && error_text(saved.error()) != "No space left on device (os error 28)") {
        faults += fmt::format("{} bytes free: {}\n", room, error_text(saved.error()));
      }
      if (read_bytes(folder / "settings.json") != bytes_before) faults += fmt::format("{} bytes free: file changed\n", room);
      // The filler lies beside this folder and not in it, so settings.json must be the only entry.
      if (std::distance(std::filesystem::directory_iterator(folder), {}) != 1) {
        faults += fmt::format("{} bytes free: a temporary file was left\n", room);
      }
      // Removed so that the next round can fill the disk anew to its own amount.
      std::filesystem::remove(disk / "filler");
    }
    return faults;
  });
  if (!run.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the tests need root)";
  EXPECT_EQ(run.failure, "");
}

TEST_F(SettingsFile, SaveReportsTheSystemErrorWhenTheFolderCannotBeMade) {
  // A plain file where a parent folder belongs, so the config folder cannot be created and the
  // system's error must come through.
  write_bytes(root_ / "config", "a file where the roaming folder should be");
  auto saved = save_settings(Settings{});
  ASSERT_FALSE(saved);
  EXPECT_EQ(error_text(saved.error()), "Not a directory (os error 20)");
}

TEST(SettingsFromJson, NamesTheExpectedType) {
  struct Case {
    nlohmann::json value;
    std::string message;
  };
  // The message names what was found and what was expected, for the outermost value as well as for
  // a single term in a list. The braces {{"dpi", true}} build the object {"dpi": true}, while
  // {"a", nullptr} stays a list because its elements are not pairs.
  const Case cases[] = {
      {"x", R"(invalid type: string "x", expected struct Settings)"},
      {nlohmann::json::array(), "invalid type: sequence, expected struct Settings"},
      {{{"dpi", true}}, "invalid type: boolean `true`, expected f32"},
      {{{"audit", 1}}, "invalid type: integer `1`, expected a boolean"},
      {{{"terms", {"a", nullptr}}}, "invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    auto settings = settings_from_json(c.value);
    ASSERT_FALSE(settings) << c.value;
    EXPECT_EQ(error_text(settings.error()), c.message);
  }
}

}  // namespace
}  // namespace nuvrel::desktop

/*
 * Exercises adding, removing and reporting the program's server entry in the assistant's JSON
 * configuration file, using real files in a temporary folder tree. A test lays out the pieces it
 * needs, such as the server program, the assistant's folder or a configuration file, then calls
 * the code and checks the returned message and the bytes left on disk. The file also holds other
 * programs' settings, so the refusal tests insist that it stays exactly as it was. The APPDATA
 * variable set by the fixture decides which file the code opens.
 */
#include "desktop/services/mcp_registration.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop_test_support.h"
#include "test_support/small_disk.h"

namespace nuvrel::desktop {
namespace {

using testing::read_bytes;
using testing::write_bytes;
using ::testing::StartsWith;

// Puts the app and the assistant's folder under the temporary root. Neither the server nor that
// folder exists until a test asks for it, so each test starts from a machine with nothing
// installed.
class AssistantRegistration : public testing::UserFoldersTest {
 protected:
  void SetUp() override {
    testing::UserFoldersTest::SetUp();
    // This has to follow the base SetUp, which clears APPDATA. In the other order the lookup would
    // fall back to the configuration folder and config_file() would name a different path.
    setenv("APPDATA", (root_ / "appdata").c_str(), 1);
    app_dir_ = root_ / "app";
    // No file is ever created at this path; the server is looked for beside it, so the path alone
    // is enough.
    executable_ = app_dir_ / "nuvrel_desktop_app";
  }
  void install_server() { write_bytes(app_dir_ / "nuvrel-mcp", "#!/bin/true\n"); }
  // Makes only the folder, not the file in it: the folder is what counts as the assistant being
  // installed.
  void install_claude() { std::filesystem::create_directories(config_file().parent_path()); }
  std::filesystem::path config_file() const { return root_ / "appdata" / "Claude" / "claude_desktop_config.json"; }
  std::string server() const { return (app_dir_ / "nuvrel-mcp").string(); }

  // Tests may point these at another folder, but must do so before install_server() and server(),
  // which build their paths from app_dir_.
  std::filesystem::path app_dir_;
  std::filesystem::path executable_;
};

TEST_F(AssistantRegistration, ConfigFileFollowsAppdataElseTheRoamingFolder) {
  EXPECT_EQ(claude_config_path(), config_file());
  unsetenv("APPDATA");
  // The base fixture points XDG_CONFIG_HOME at root_/config, which is where the fallback is
  // expected to land.
  EXPECT_EQ(claude_config_path(), root_ / "config" / "Claude" / "claude_desktop_config.json");
}

TEST_F(AssistantRegistration, InfoReportsWhatIsThere) {
  EXPECT_EQ(mcp_info_json(mcp_info(executable_)).dump(),
            R"({"exe":null,"claudeInstalled":false,"claudeConfigured":false,"snippet":null})");
  // An unknown executable path gives the same answer as a known one with no server beside it.
  EXPECT_EQ(mcp_info_json(mcp_info(std::nullopt)).dump(),
            R"({"exe":null,"claudeInstalled":false,"claudeConfigured":false,"snippet":null})");
  std::filesystem::create_directories(app_dir_ / "nuvrel-mcp");
  EXPECT_EQ(mcp_server_exe(executable_), std::nullopt) << "a folder is not the program";
  // The folder has to go first, since install_server() writes a file of the same name.
  std::filesystem::remove(app_dir_ / "nuvrel-mcp");

  install_server();
  install_claude();
  // The entry's value is 7 rather than an object and still counts as configured, because only the
  // presence of the key is looked at.
  write_bytes(config_file(), R"({"mcpServers": {"marlowick-nuvrel": 7}})");
  auto info = mcp_info(executable_);
  // An ordered object, so that comparing the two dumps checks the order of the keys as well as
  // their values.
  nlohmann::ordered_json expected;
  expected["exe"] = server();
  expected["claudeInstalled"] = true;
  expected["claudeConfigured"] = true;
  expected["snippet"] = "{\n  \"mcpServers\": {\n    \"marlowick-nuvrel\": {\n      \"command\": \"" + server() +
                        "\"\n    }\n  }\n}";
  EXPECT_EQ(mcp_info_json(info).dump(), expected.dump());
}

// The whole text is compared, which also fixes the layout: two-space indent, sorted keys and no
// newline at the end. Sorting goes by byte value, so "Alpha" comes before "mcpServers" in the last
// case. The old entry's "args" disappears there, as the entry is replaced and not merged.
TEST_F(AssistantRegistration, AddCreatesOrMergesTheEntry) {
  install_server();
  install_claude();
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string after;
  };
  // The indentation inside this text fits its place two levels down, under mcpServers, so the
  // cases can insert it unchanged.
  std::string entry = "\"marlowick-nuvrel\": {\n      \"command\": \"" + server() + "\"\n    }";
  const Case cases[] = {
      {"no file", std::nullopt, "{\n  \"mcpServers\": {\n    " + entry + "\n  }\n}"},
      {"no mcpServers", R"({"theme": "dark"})",
       "{\n  \"mcpServers\": {\n    " + entry + "\n  },\n  \"theme\": \"dark\"\n}"},
      {"other members kept, keys sorted, old entry replaced whole",
       R"({"zeta": 1, "mcpServers": {"other": {"command": "x", "args": ["-v"]},
           "marlowick-nuvrel": {"command": "old", "args": ["a"]}}, "Alpha": {"b": 2.5, "a": null}})",
       "{\n  \"Alpha\": {\n    \"a\": null,\n    \"b\": 2.5\n  },\n  \"mcpServers\": {\n    " + entry +
           ",\n    \"other\": {\n      \"args\": [\n        \"-v\"\n      ],\n      \"command\": \"x\"\n    }\n"
           "  },\n  \"zeta\": 1\n}"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case wrote; on the first pass there is no file and the call does
    // nothing.
    std::filesystem::remove(config_file());
    if (c.before) write_bytes(config_file(), *c.before);
    ASSERT_TRUE(mcp_add_claude(executable_)) << c.what;
    EXPECT_EQ(read_bytes(config_file()), c.after) << c.what;
    EXPECT_TRUE(mcp_info(executable_).claudeConfigured) << c.what;
  }
  // All the cases wrote to this same folder, so a single remaining entry shows that none of them
  // left anything beside the configuration file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config_file().parent_path()), {}), 1)
      << "no temporary file is left";
}

TEST_F(AssistantRegistration, BackslashesAreEscaped) {
  // A backslash is an ordinary character in a Linux file name, so a Windows-like path can be tried
  // here. This is one folder name directly under root_.
  app_dir_ = root_ / "C:\\Program Files\\Nuvrel";
  executable_ = app_dir_ / "nuvrel_desktop_app";
  install_server();
  install_claude();
  ASSERT_TRUE(mcp_add_claude(executable_));
  // Four backslashes in this literal are two characters in the file, which is how JSON writes the
  // single one in the path. The slash before the program name comes from joining the paths and
  // needs no escape.
  EXPECT_THAT(read_bytes(config_file()), ::testing::HasSubstr("C:\\\\Program Files\\\\Nuvrel/nuvrel-mcp\""));
  EXPECT_THAT(*mcp_info(executable_).snippet, ::testing::HasSubstr("C:\\\\Program Files\\\\Nuvrel/nuvrel-mcp\""));
}

TEST_F(AssistantRegistration, AddRefusesAndLeavesTheFileAsItWas) {
  // What follows the bracket is the reader's own wording, which the test leaves open.
  const std::string unreadable = "claude_desktop_config.json cannot be read as JSON (...";
  struct Case {
    const char* what;
    std::string content;
    std::string message;  // the whole text, or its start when it ends in "..."
  };
  // The padding alone is kClaudeConfigLimit bytes, so the JSON around it takes the file just over
  // the bound. In the UTF-8 case, byte C3 announces a two-byte character but 28 cannot continue
  // one. The 600 nested arrays exceed the limit of 512 levels.
  const Case cases[] = {
      {"array", R"([{"mcpServers": {}}])", "claude_desktop_config.json is not a JSON object; not touching it"},
      {"mcpServers null", R"({"mcpServers": null})",
       "the mcpServers entry in claude_desktop_config.json is not an object"},
      {"mcpServers text", R"({"mcpServers": "x"})",
       "the mcpServers entry in claude_desktop_config.json is not an object"},
      {"syntax error", R"({"mcpServers": {},})", unreadable},
      {"not UTF-8", "{\"name\": \"\xc3\x28\"}", unreadable},
      {"over the size bound", R"({"mcpServers": {}, "pad": ")" + std::string(kClaudeConfigLimit, 'x') + "\"}",
       "claude_desktop_config.json cannot be read as JSON (longer than 4194304 bytes); not touching it"},
      // Another program's values that writing back would change.
      {"number beyond 64 bits", R"({"mcpServers": {}, "n": 12345678901234567890123})",
       "claude_desktop_config.json would not be written back as it is (the number 12345678901234567890123 would "
       "change); not touching it"},
      {"key twice", R"({"mcpServers": {}, "theme": "dark", "theme": "light"})",
       "claude_desktop_config.json would not be written back as it is (the key \"theme\" is given twice); not "
       "touching it"},
      {"nested too deep", R"({"mcpServers": {}, "x": )" + std::string(600, '[') + std::string(600, ']') + "}",
       "claude_desktop_config.json would not be written back as it is (it is nested deeper than 512 levels); not "
       "touching it"},
  };
  // Both must be present, or the call would stop at the checks for the program and the assistant
  // and never look at the file.
  install_server();
  install_claude();
  for (const auto& c : cases) {
    write_bytes(config_file(), c.content);
    auto added = mcp_add_claude(executable_);
    ASSERT_FALSE(added) << c.what;
    if (c.message.ends_with("...")) {
      EXPECT_THAT(error_text(added.error()), StartsWith(c.message.substr(0, c.message.size() - 3))) << c.what;
    } else {
      EXPECT_EQ(error_text(added.error()), c.message) << c.what;
    }
    EXPECT_EQ(read_bytes(config_file()), c.content) << c.what;
    // None of the contents holds our entry, so the answer is false for those that parse as well as
    // for those that do not.
    EXPECT_FALSE(mcp_info(executable_).claudeConfigured) << c.what;
  }
}

// Other text for the same values is no reason to refuse: the file is
// rewritten in the pretty form with every value as it was.
TEST_F(AssistantRegistration, ValuesThatSurviveTheRoundTripAreRewritten) {
  install_server();
  install_claude();
  write_bytes(config_file(),
              R"({"a": 1.50, "b": 1e2, "c": 18446744073709551615, "d": -9223372036854775808, "e": "\u00e9"})");
  ASSERT_TRUE(mcp_add_claude(executable_));
  EXPECT_EQ(read_bytes(config_file()),
            "{\n  \"a\": 1.5,\n  \"b\": 100.0,\n  \"c\": 18446744073709551615,\n  \"d\": "
            "-9223372036854775808,\n  \"e\": \"\u00e9\",\n  \"mcpServers\": {\n    \"marlowick-nuvrel\": {\n"
            "      \"command\": \"" + server() + "\"\n    }\n  }\n}");
}

TEST_F(AssistantRegistration, AddChecksProgramAndAssistantFirst) {
  // The program and the assistant are both missing here, and the message names the program, so
  // that check comes first.
  auto added = mcp_add_claude(executable_);
  ASSERT_FALSE(added);
  EXPECT_EQ(error_text(added.error()), "nuvrel-mcp was not found next to the app. Reinstalling fixes this.");

  install_server();
  added = mcp_add_claude(executable_);
  ASSERT_FALSE(added);
  EXPECT_EQ(error_text(added.error()),
            "Claude Desktop does not seem to be installed (no Claude folder in ~/.config). Install it from "
            "https://claude.ai/download, or use the config snippet with another MCP client.");
  EXPECT_FALSE(std::filesystem::exists(config_file().parent_path())) << "the folder is never created";
}

TEST_F(AssistantRegistration, FailedWriteLeavesTheFileIntact) {
  install_server();
  install_claude();
  std::string before = R"({"mcpServers": {"other": {"command": "a-long-enough-command-to-pass-the-limit"}}})";
  write_bytes(config_file(), before);
  // The limit covers only this call, so `before`, which is itself longer than 40 bytes, could be
  // written in full. The merged text is longer still and cannot be completed. Error 27 is EFBIG on
  // Linux.
  auto added = testing::with_file_size_limit(40, [&] { return mcp_add_claude(executable_); });
  ASSERT_FALSE(added);
  EXPECT_EQ(error_text(added.error()), "File too large (os error 27)");
  EXPECT_EQ(read_bytes(config_file()), before);
}

// The same on a real full disk (a small tmpfs), for adding and removing.
TEST_F(AssistantRegistration, FullDiskLeavesTheFileIntact) {
  install_server();
  // The long command of the other entry keeps the rewritten text above 6000 bytes even once our
  // entry is gone, so removing needs room on the disk just as adding does.
  const std::string before = R"({"mcpServers": {"marlowick-nuvrel": {"command": "old"}, "other": {"command": ")" +
                             std::string(6000, 'x') + "\"}}}";
  const auto run = nuvrel::testing::run_on_small_disk(64 << 10, [&](const std::filesystem::path& disk) -> std::string {
    // The disk's path is known only inside this callback, so the assistant's folder is redirected
    // here. The server stays under root_, off the full disk.
    setenv("APPDATA", disk.c_str(), 1);
    const auto file = disk / "Claude" / "claude_desktop_config.json";
    // Written while there is still room. Both passes start from this text, as a failed change has
    // to leave it alone.
    write_bytes(file, before);
    // Faults are collected as text rather than ending the run, so a fault in adding does not keep
    // removing from being tried.
    std::string faults;
    for (const bool add : {true, false}) {
      if (!nuvrel::testing::fill_disk(disk, 0)) return "cannot fill the disk";
      auto changed = add ? mcp_add_claude(executable_) : mcp_remove_claude();
      const char* what = add ? "adding" : "removing";
      if (changed) faults += fmt::format("{}: succeeded\n", what);
      if (!changed && error_text(changed.error()) != "No space left on device (os error 28)") {
        faults += fmt::format("{}: {}\n", what, error_text(changed.error()));
      }
      if (read_bytes(file) != before) faults += fmt::format("{}: the file changed\n", what);
      if (std::distance(std::filesystem::directory_iterator(file.parent_path()), {}) != 1) {
        faults += fmt::format("{}: a temporary file was left\n", what);
      }
      // Gives the room back before the next pass fills the disk again.
      std::filesystem::remove(disk / "filler");
    }
    return faults;
  });
  if (!run.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the tests need root)";
  EXPECT_EQ(run.failure, "");
}

TEST_F(AssistantRegistration, RemoveTakesOnlyOurEntry) {
  install_claude();
  ASSERT_TRUE(mcp_remove_claude()) << "no file: nothing to do";
  EXPECT_FALSE(std::filesystem::exists(config_file()));

  std::string without = R"({"mcpServers": {"other": {"command": "x"}}, "b": 1})";
  write_bytes(config_file(), without);
  ASSERT_TRUE(mcp_remove_claude());
  // A rewrite would have spread this one-line text over several indented lines, so equal bytes
  // show that the file was left alone.
  EXPECT_EQ(read_bytes(config_file()), without) << "not rewritten when the entry is absent";

  write_bytes(config_file(), R"({"mcpServers": {"marlowick-nuvrel": {"command": "x"}}, "b": [1]})");
  ASSERT_TRUE(mcp_remove_claude());
  // The emptied mcpServers object stays in place. This time the file is rewritten, so its keys are
  // sorted and "b" moves to the front.
  EXPECT_EQ(read_bytes(config_file()), "{\n  \"b\": [\n    1\n  ],\n  \"mcpServers\": {}\n}");
}

TEST_F(AssistantRegistration, RemoveRefusesAFileItCannotRead) {
  install_claude();
  // Three braces are opened and only two closed, so the text breaks off after our entry.
  const std::string broken = R"({"mcpServers": {"marlowick-nuvrel": {"command": "x"}})";
  write_bytes(config_file(), broken);
  auto removed = mcp_remove_claude();
  ASSERT_FALSE(removed) << "an unreadable file is not reported as cleaned";
  EXPECT_THAT(error_text(removed.error()), StartsWith("claude_desktop_config.json cannot be read as JSON ("));
  EXPECT_EQ(read_bytes(config_file()), broken);

  // Our entry in a file whose other values would not survive a rewrite:
  // left in place, and said so.
  const std::string inexact = R"({"mcpServers": {"marlowick-nuvrel": {"command": "x"}}, "n": 1e-400})";
  write_bytes(config_file(), inexact);
  removed = mcp_remove_claude();
  ASSERT_FALSE(removed);
  EXPECT_EQ(error_text(removed.error()),
            "claude_desktop_config.json would not be written back as it is (the number 1e-400 would change); not "
            "touching it");
  EXPECT_EQ(read_bytes(config_file()), inexact);
  // Reporting only reads the file, so a number that could not be written back exactly does not
  // hide the entry.
  EXPECT_TRUE(mcp_info(executable_).claudeConfigured);
  // The same number as before but without our entry: removing succeeds, because the exact round
  // trip matters only when there is something to write.
  const std::string inexact_without_entry = R"({"mcpServers": {}, "n": 1e-400})";
  write_bytes(config_file(), inexact_without_entry);
  EXPECT_TRUE(mcp_remove_claude()) << "nothing to remove, nothing written";
  EXPECT_EQ(read_bytes(config_file()), inexact_without_entry);

  // A folder where the file should be exists, but cannot be read: it is
  // neither replaced by add nor passed over by remove.
  std::filesystem::remove(config_file());
  // The file was removed just above because a folder cannot be created where a file of that name
  // exists.
  std::filesystem::create_directories(config_file());
  // With the server in place, add gets past its check for the program and has to deal with the
  // folder itself.
  install_server();
  EXPECT_FALSE(mcp_remove_claude());
  EXPECT_FALSE(mcp_add_claude(executable_));
  EXPECT_TRUE(std::filesystem::is_directory(config_file()));

  // Nor does a pipe hold the program up.
  std::filesystem::remove(config_file());
  // A plain open for reading waits until a pipe has a writer, and this one never gets any. That
  // the next two calls return at all is therefore part of what is tested.
  ASSERT_EQ(::mkfifo(config_file().c_str(), 0600), 0);
  EXPECT_FALSE(mcp_remove_claude());
  EXPECT_FALSE(mcp_info(executable_).claudeConfigured);
}

}  // namespace
}  // namespace nuvrel::desktop

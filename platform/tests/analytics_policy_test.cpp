/*
 * Checks the analytics policy at both of its entrances. A table of raw byte values goes through
 * registry_value_blocks, covering number sizes and byte orders, string decoding, trimming and the
 * exact match on the accepted words. The file tests then write small policy files into a scratch
 * folder and pass them as lists of roots, and at the end let the policy find its own file through
 * XDG_CONFIG_HOME.
 */
#include "platform/analytics_policy.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace nuvrel::platform {
namespace {

// Builds the low-byte-first input the decoder expects: U+3000 becomes the bytes 00 30. Surrogates
// pass through unchecked, which lets the table hold a lone one.
std::vector<uint8_t> utf16le(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t u : text) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

TEST(RegistryValueBlocks, DecodesEachValueKind) {
  using K = RegistryKind;
  struct Case {
    const char* what;
    K kind;
    std::vector<uint8_t> data;
    bool blocks;
  };
  // Seven bytes: three whole units that spell "yes" and a leftover 'x', which must be dropped
  // rather than spoil the match.
  auto with_odd_byte = utf16le(u"yes");
  with_odd_byte.push_back('x');
  // Strings with embedded NULs are given an explicit length, because a bare literal would end at
  // its first NUL and the terminators under test would be lost. The row with only the high byte
  // set shows that all four bytes count, not just the lowest.
  const Case cases[] = {
      {"number 1", K::kNumber32, {1, 0, 0, 0}, true},
      {"number 0", K::kNumber32, {0, 0, 0, 0}, false},
      {"number with high byte only", K::kNumber32, {0, 0, 0, 1}, true},
      {"big-endian 1", K::kNumber32BigEndian, {0, 0, 0, 1}, true},
      {"big-endian 0", K::kNumber32BigEndian, {0, 0, 0, 0}, false},
      {"number of 3 bytes", K::kNumber32, {1, 0, 0}, false},
      {"number of 8 bytes", K::kNumber32, {1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"64-bit number", K::kNumber64, {1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"binary", K::kBinary, {1, 0, 0, 0}, false},
      {"string TRUE with spaces", K::kString, utf16le(u" TRUE "), true},
      {"string with NUL terminators", K::kString, utf16le(std::u16string(u"on\0\0", 4)), true},
      {"expandable string Yes", K::kExpandableString, utf16le(u"Yes"), true},
      {"string 1 with tab and no-break space", K::kString, utf16le(u"\t1\u00A0"), true},
      {"string with ideographic space", K::kString, utf16le(u"\u3000true\u3000"), true},
      {"string 0", K::kString, utf16le(u"0"), false},
      {"string no", K::kString, utf16le(u"no"), false},
      {"string 2", K::kString, utf16le(u"2"), false},
      {"string 'yes please'", K::kString, utf16le(u"yes please"), false},
      {"string with odd last byte", K::kString, with_odd_byte, true},
      {"lone surrogate", K::kString, utf16le(std::u16string(u"1") + char16_t(0xD800)), false},
      {"empty string", K::kString, {}, false},
      {"multi-string one entry", K::kMultiString, utf16le(std::u16string(u"true\0\0", 6)), true},
      // The inner NUL becomes a line feed, so the text is "true\non".
      {"multi-string two entries", K::kMultiString, utf16le(std::u16string(u"true\0on\0\0", 9)), false},
      // For a plain string the inner NUL stays, and blocks nothing.
      {"string with inner NUL", K::kString, utf16le(std::u16string(u"1\0x", 3)), false},
      // Non-ASCII letters are not lower-cased: the Turkish dotted capital I.
      {"non-ASCII capital", K::kString, utf16le(u"\u0130"), false},
  };
  for (const auto& c : cases) {
    // The row's label is printed on failure, since the loop gives each row the same source line.
    EXPECT_EQ(registry_value_blocks(c.kind, c.data), c.blocks) << c.what;
  }
}

class PolicyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder; the
    // removal that follows clears what an earlier process with the same id may have left.
    dir_ = std::filesystem::temp_directory_path() / ("nuvrel-policy-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& content) {
    auto path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the path is returned. It creates no folders: the parent must already exist.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(PolicyFiles, FirstRootThatBlocksWins) {
  auto user_off = write("user-off", "0");
  auto machine_on = write("machine-on", " Yes\n");
  auto missing = dir_ / "missing";
  std::filesystem::create_directory(dir_ / "a-folder");
  // Each pair has a first root that does not block, in three different ways, so a true answer can
  // only come from the second file.
  const std::vector<std::filesystem::path> blocked[] = {
      {user_off, machine_on},      // the user's "0" does not hold the machine's back
      {missing, machine_on},       // a missing user value
      {dir_ / "a-folder", machine_on},
  };
  for (const auto& files : blocked) EXPECT_TRUE(analytics_disabled_by_policy(files));
  EXPECT_FALSE(analytics_disabled_by_policy(std::vector{user_off, missing}));
  // An empty list has no root that could block. The element type is spelled out because there is
  // nothing to deduce it from.
  EXPECT_FALSE(analytics_disabled_by_policy(std::vector<std::filesystem::path>{}));
}

TEST_F(PolicyFiles, CurrentUserFileLiesInTheRoamingFolder) {
  setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  auto files = analytics_policy_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0], dir_ / "marlowick" / "DisableAnalytics");
  EXPECT_EQ(files[1], "/etc/marlowick/DisableAnalytics");
  std::filesystem::create_directories(dir_ / "marlowick");
  write("marlowick/DisableAnalytics", "true");
  // The user's file comes first and blocks, so the result does not depend on what the machine
  // running the test has under /etc.
  EXPECT_TRUE(analytics_disabled_by_policy());
}

}  // namespace
}  // namespace nuvrel::platform

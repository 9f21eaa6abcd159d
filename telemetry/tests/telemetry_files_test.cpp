/*
 * Checks the two files kept between runs: the event queue, read as a bounded tail and appended to,
 * and the install id, read if valid or else made anew. The parsers are tested on plain strings
 * first; the file functions then run in a temporary folder, where damaged bytes, a pipe, a link or
 * a folder takes the place of the expected file. Both files must end up readable and writable by
 * their owner alone.
 */
#include "telemetry/telemetry_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace nuvrel::telemetry {
namespace {

using nuvrel::testing::read_bytes;
using nuvrel::testing::write_bytes;

class TelemetryFiles : public nuvrel::testing::TempFolderTest {
 protected:
  static unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
};

std::string line_for(int n) { return R"({"e":"e)" + std::to_string(n) + R"(","t":)" + std::to_string(n) + "}"; }

TEST(QueueText, SkipsInvalidLinesAndKeepsFileOrder) {
  std::string text = std::string(R"({"e":"first","d":2})") + "\n\nplain words\n" + R"({"s":"no name"})" +
                     "\r\n" + R"({"e":"second"})" + "\r\n" + R"(["third"])";
  auto events = parse_queue_text(text);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].e, "first");
  EXPECT_EQ(events[0].d, 2.0);
  EXPECT_EQ(events[1].e, "second");
  EXPECT_EQ(events[2].e, "third");
  EXPECT_TRUE(parse_queue_text("").empty());
  EXPECT_TRUE(parse_queue_text("\n\n\n").empty());
}

TEST(QueueText, KeepsTheNewestValidLines) {
  std::string text;
  // The limit counts valid lines: 600 are written and 500 kept, so the oldest left is e100. Were
  // the bad lines between them counted as well, only 250 events would remain.
  for (int i = 0; i < 600; ++i) text += line_for(i) + "\nnot json\n";
  auto events = parse_queue_text(text);
  ASSERT_EQ(events.size(), 500u);
  EXPECT_EQ(events.front().e, "e100");
  EXPECT_EQ(events.back().e, "e599");
}

TEST_F(TelemetryFiles, QueueFileReadsOnlyItsTailAndNeverWaitsOnAPipeOrFollowsALink) {
  auto path = root_ / "telemetry-queue.jsonl";
  EXPECT_TRUE(read_queue_file(path).empty());

  // 8 MiB of damage before two good lines: only the tail is read.
  std::string big(kQueueReadLimit * 2, 'x');
  // The read begins inside the run of x, so its first piece is no valid line and is skipped; the
  // newline keeps it apart from the first good line.
  big += "\n" + line_for(1) + "\n" + line_for(2) + "\n";
  write_bytes(path, big);
  auto events = read_queue_file(path);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].e, "e2");

  write_bytes(path, line_for(1) + "\n\xff\xfe\n");
  EXPECT_TRUE(read_queue_file(path).empty()) << "a file that is not UTF-8 is not read";

  std::filesystem::remove(path);
  // Opening a pipe to read normally blocks until a writer comes, so a reader that waited would
  // hang the test here.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_TRUE(read_queue_file(path).empty());
  std::filesystem::remove(path);
  write_bytes(root_ / "elsewhere.jsonl", line_for(1) + "\n");
  std::filesystem::create_symlink(root_ / "elsewhere.jsonl", path);
  EXPECT_TRUE(read_queue_file(path).empty()) << "a link is never followed";
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  EXPECT_TRUE(read_queue_file(path).empty());
}

TEST_F(TelemetryFiles, AppendedLinesArePrivateAndReadBack) {
  auto path = root_ / "telemetry-queue.jsonl";
  std::vector<Event> events = {{"app_open", std::nullopt, "00112233445566ff", 0}, {"app_close", 3.0, "s", 9}};
  append_queue_lines(path, events);
  // A second call with one event shows that lines are added after the existing ones and the file
  // is not rewritten.
  append_queue_lines(path, std::span(events).first(1));
  EXPECT_EQ(read_bytes(path), R"({"e":"app_open","s":"00112233445566ff","t":0})"
                              "\n"
                              R"({"e":"app_close","d":3.0,"s":"s","t":9})"
                              "\n"
                              R"({"e":"app_open","s":"00112233445566ff","t":0})"
                              "\n");
  EXPECT_EQ(mode_of(path), 0600u);
  auto back = read_queue_file(path);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1], events[1]);
}

TEST(InstallId, ValidWhenSixteenOrMoreHexDigitsAfterTrimming) {
  struct Case {
    std::string bytes;
    std::optional<std::string> id;
  };
  // Upper case is folded and blanks at both ends are trimmed, Unicode ones included, while a blank
  // inside refuses the id. Literals are split after some escapes because \x would swallow the hex
  // digits that follow. The length 17 carries the zero byte, at which a plain C string would end.
  const Case cases[] = {
      {"ABCDEF0123456789\n", "abcdef0123456789"},
      {" \t0123456789abcdef0123456789abcdef\r\n", "0123456789abcdef0123456789abcdef"},
      {std::string(40, 'a'), std::string(40, 'a')},
      {"\xc2\xa0" "0123456789abcdef" "\xe2\x80\x83", "0123456789abcdef"},
      {"0123456789abcde", std::nullopt},
      {"0123456789abcdef0123456789abcdeg", std::nullopt},
      {"01234567 89abcdef01", std::nullopt},
      {"", std::nullopt},
      {"0123456789abcdef\xff", std::nullopt},
      {std::string("0123456789abcdef\0", 17), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_install_id(c.bytes), c.id) << c.bytes;
}

TEST_F(TelemetryFiles, InstallIdIsKeptWhenValidElseReplacedByANewPrivateOne) {
  auto folder = root_ / "config" / "com.marlowick.nuvrel";
  auto path = folder / "telemetry-id";

  // No folder yet: both are made.
  std::string made = establish_install_id(folder);
  EXPECT_EQ(made.size(), 32u);
  EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(read_bytes(path), made);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(establish_install_id(folder), made);

  write_bytes(path, "ABCDEF0123456789\n");
  EXPECT_EQ(establish_install_id(folder), "abcdef0123456789");
  EXPECT_EQ(read_bytes(path), "ABCDEF0123456789\n") << "a valid id's file is left as it is";

  // The last one consists of hex digits but is one byte over the read limit; cutting it to the
  // limit would make it look valid.
  for (std::string bad : {std::string("0123456789abcde"), std::string(31, 'a') + "g",
                          std::string(kInstallIdReadLimit + 1, 'a')}) {
    write_bytes(path, bad);
    ::chmod(path.c_str(), 0644);
    // The wider mode set above must not survive: the new file has 0600 again.
    std::string replaced = establish_install_id(folder);
    EXPECT_EQ(replaced.size(), 32u);
    EXPECT_NE(replaced, made);
    EXPECT_EQ(read_bytes(path), replaced);
    EXPECT_EQ(mode_of(path), 0600u);
  }

  // A link is never read through, even to a valid id, and gives way to a
  // file of our own; its target stays as it was.
  const auto elsewhere = root_ / "elsewhere-id";
  // The target holds a valid id, so following the link would show up as that id being returned.
  write_bytes(elsewhere, "fedcba9876543210");
  std::filesystem::remove(path);
  std::filesystem::create_symlink(elsewhere, path);
  std::string fresh = establish_install_id(folder);
  EXPECT_NE(fresh, "fedcba9876543210");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(read_bytes(path), fresh);
  EXPECT_EQ(establish_install_id(folder), fresh) << "kept from now on";
  EXPECT_EQ(read_bytes(elsewhere), "fedcba9876543210");
}

}  // namespace
}  // namespace nuvrel::telemetry

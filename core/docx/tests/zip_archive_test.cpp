/*
 * Round-trips archives through the project's zip writer and reader, with Python's zipfile as a
 * second implementation on either side, then provokes failures and checks how they are reported.
 * Each test works in its own temporary directory, so none depends on files left by another. The
 * failure tests pin down where an error surfaces: at opening, when one entry is read, or only when
 * the writing is finished.
 */
#include "core/docx/zip_archive.h"

#include <gtest/gtest.h>

#include "core/tests/docx_packages.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

using testing::Entries;
using testing::kSystemPython;
using testing::run_program;
using testing::TempDir;

// Python's zipfile as the independent reader: one line per entry with its
// name, compression method and content length, after checking every CRC.
std::string list_with_python(const std::filesystem::path& path) {
  // The lines are printed only after testzip() has returned None, so an archive with a bad CRC
  // yields no listing and the caller's comparison fails.
  return run_program({kSystemPython, "-c",
                      "import sys, zipfile\n"
                      "z = zipfile.ZipFile(sys.argv[1])\n"
                      "assert z.testzip() is None\n"
                      "for i in z.infolist(): print(i.filename, i.compress_type, len(z.read(i)))\n",
                      path});
}

TEST(ZipArchiveTest, WrittenEntriesAreDeflatedAndReadBackByOthers) {
  TempDir dir;
  const auto path = dir.path() / "out.zip";
  const std::string big(200000, 'x');
  // The names are not in alphabetical order, so the comparisons below also prove that the order of
  // adding is kept.
  const Entries entries = {
      {"b/second.xml", "<x/>"}, {"a/first.bin", big}, {"empty", ""}, {"dir/", ""}, {"caf\xC3\xA9.txt", "utf-8 name"}};
  testing::write_package(path, entries);

  // Method 8 is deflate, expected even for the empty entry and the directory. The last number is
  // the uncompressed length, such as 4 for "<x/>".
  EXPECT_EQ(list_with_python(path),
            "b/second.xml 8 4\na/first.bin 8 200000\nempty 8 0\ndir/ 8 0\ncaf\xC3\xA9.txt 8 10\n");
  EXPECT_EQ(testing::read_package(path), entries);
}

TEST(ZipArchiveTest, AnArchiveWithoutEntriesIsStillAnArchive) {
  TempDir dir;
  const auto path = dir.path() / "empty.zip";
  testing::write_package(path, {});
  EXPECT_EQ(list_with_python(path), "");
  // An archive with no entries has to open successfully, unlike arbitrary bytes, which are refused
  // as not being an archive.
  auto reader = ZipReader::open(path);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->names().empty());
}

TEST(ZipArchiveTest, ReadsStoredAndDeflatedEntriesOfOtherWriters) {
  TempDir dir;
  const auto path = dir.path() / "py.zip";
  run_program({kSystemPython, "-c",
               "import sys, zipfile\n"
               "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
               "  z.writestr('stored.txt', 'plain ' * 1000, zipfile.ZIP_STORED)\n"
               "  z.writestr('deflated.txt', 'packed ' * 1000, zipfile.ZIP_DEFLATED)\n",
               path});
  auto reader = ZipReader::open(path);
  ASSERT_TRUE(reader);
  // The position of a name in names() is the index that read() takes, so 0 is the stored entry and
  // 1 the deflated one.
  EXPECT_EQ(reader->names(), (std::vector<std::string>{"stored.txt", "deflated.txt"}));
  auto stored = reader->read(0);
  auto deflated = reader->read(1);
  ASSERT_TRUE(stored && deflated);
  // "plain " is 6 bytes and "packed " 7, each repeated 1000 times.
  EXPECT_EQ(stored->size(), 6000u);
  EXPECT_EQ(deflated->size(), 7000u);
}

TEST(ZipArchiveTest, DamagedEntryFailsToRead) {
  TempDir dir;
  const auto path = dir.path() / "damaged.zip";
  testing::write_package(path, {{"a.txt", std::string(5000, 'a')}});
  // The fixed part of a local header is 30 bytes and "a.txt" adds 5, so with no extra field index
  // 38 lies 3 bytes into the compressed data.
  std::string bytes = testing::read_bytes(path);
  // Flip a byte of the compressed data, just past the local header and name.
  bytes[30 + 5 + 3] ^= 0x55;
  dir.write("damaged.zip", bytes);
  // Opening still succeeds, because the damage is in the entry's data; it shows only when the
  // entry is read.
  auto reader = ZipReader::open(path);
  ASSERT_TRUE(reader);
  auto content = reader->read(0);
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().layers().back().source, "zip");
}

TEST(ZipArchiveTest, OpenFailuresTellTheFileFromTheArchive) {
  TempDir dir;
  auto missing = ZipReader::open(dir.path() / "missing.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, ZipReader::OpenFailure::Stage::kFile);
  EXPECT_EQ(missing.error().error.text(), os_error_text(ENOENT));

  auto not_zip = ZipReader::open(dir.write("text.zip", "not an archive at all"));
  ASSERT_FALSE(not_zip);
  EXPECT_EQ(not_zip.error().stage, ZipReader::OpenFailure::Stage::kArchive);
  EXPECT_EQ(not_zip.error().error.text(), "Not a zip archive");
}

TEST(ZipArchiveTest, ContentFailureEndsTheWritingWithItsOwnError) {
  TempDir dir;
  auto writer = ZipWriter::create(dir.path() / "out.zip");
  ASSERT_TRUE(writer);
  int later_calls = 0;
  ASSERT_TRUE(writer->add("ok", []() -> Result<std::string> { return std::string("fine"); }));
  // add() succeeds even for content that will fail: the failure comes out of finish(), with the
  // callback's own message, and the entries after it are not asked for their content.
  ASSERT_TRUE(writer->add("bad", []() -> Result<std::string> { return fail("rewriting bad"); }));
  ASSERT_TRUE(writer->add("later", [&later_calls]() -> Result<std::string> {
    ++later_calls;
    return std::string("never");
  }));
  auto finished = writer->finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().text(), "rewriting bad");
  EXPECT_EQ(later_calls, 0);
}

TEST(ZipArchiveTest, WriteFailureOfAFullDiskIsReported) {
  TempDir dir;
  // The number returned tells which step went wrong: 2 creating, 3 adding, 4 finishing without an
  // error despite the limit, 5 an unexpected message. 0 is the expected write error.
  const int code = testing::run_with_file_size_limit(4096, [&dir] {
    auto writer = ZipWriter::create(dir.path() / "out.zip");
    if (!writer) return 2;
    // Random-looking content that does not compress below the limit.
    std::string noise(100000, '\0');
    uint32_t x = 12345;
    // The unsigned state wraps at 32 bits and its top byte becomes the content. The fixed seed
    // gives the same 100000 bytes on each run.
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    if (!writer->add("noise", [noise]() -> Result<std::string> { return noise; })) return 3;
    auto finished = writer->finish();
    if (finished) return 4;
    return finished.error().text().find("Write error") == 0 ? 0 : 5;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace nuvrel

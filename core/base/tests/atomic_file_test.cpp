/*
 * Exercises atomic file replacement on real files in a temporary directory. Several tests take the
 * steps one by one: create a temporary file for a destination, write to it, then commit, abort or
 * let it go out of scope. The others make one call to write_file_atomically. Afterwards they look
 * at the destination and at the names in the directory, which shows both the result and whether a
 * temporary file was left behind.
 */
#include "core/base/atomic_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;

// Masks off the file type, leaving the permission, setuid, setgid and sticky bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFileTest, CommitReplacesTheDestinationAndLeavesNothingElse) {
  TempDir dir;
  const fs::path dest = dir.write("out.txt", "old content that is longer than the new one");
  // A new file under the common umask 022 would get 0640 only by chance (0666 gives 0644), so the
  // mode check after the commit shows that the old mode is carried over.
  chmod(dest.c_str(), 0640);

  Result<AtomicFile> file = AtomicFile::create(dest);
  ASSERT_TRUE(file) << error_text(file.error());
  // A rename is atomic only within one file system, which sharing the destination's directory
  // provides for.
  EXPECT_EQ(file->temp_path().parent_path(), dest.parent_path());
  ASSERT_TRUE(file->write("new "));
  ASSERT_TRUE(file->write("bytes"));
  // Until the commit, the old file is what everyone reads.
  EXPECT_EQ(read_bytes(dest), "old content that is longer than the new one");
  ASSERT_TRUE(file->commit());

  EXPECT_EQ(read_bytes(dest), "new bytes");
  EXPECT_EQ(mode_of(dest), 0640u);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFileTest, NewFileModeFollowsTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test. 0666 without the bits of 027 is 0640.
  const mode_t old_mask = umask(027);
  const Result<void> written = write_file_atomically(dir.path() / "new.txt", "x");
  umask(old_mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(mode_of(dir.path() / "new.txt"), 0640u);
}

TEST(AtomicFileTest, AbandonedFileLeavesTheDestinationAsItWas) {
  TempDir dir;
  const fs::path existing = dir.write("kept.txt", "original");
  {
    // Leaving this scope without a commit destroys the object, which has to remove the temporary
    // file.
    Result<AtomicFile> file = AtomicFile::create(existing);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("half a cop"));
    EXPECT_TRUE(fs::exists(file->temp_path()));
  }
  {
    Result<AtomicFile> file = AtomicFile::create(dir.path() / "never.txt");
    ASSERT_TRUE(file);
    file->abort();
    EXPECT_FALSE(file->commit());  // nothing left to commit
  }
  EXPECT_EQ(read_bytes(existing), "original");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"kept.txt"});
}

TEST(AtomicFileTest, WritersThroughThePathMayTruncateOrReplaceTheTemporaryFile) {
  TempDir dir;
  const fs::path dest = dir.write("doc.bin", "old");
  Result<AtomicFile> file = AtomicFile::create(dest);
  ASSERT_TRUE(file);
  // As a library that saves by name does it: a new file put in place of ours.
  const fs::path temp = file->temp_path();
  // The file created next is a different one under the same name, so the commit must take what
  // stands at the path, not what was first opened there.
  fs::remove(temp);
  std::ofstream(temp, std::ios::binary) << "saved by path";
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(read_bytes(dest), "saved by path");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"doc.bin"});
}

TEST(AtomicFileTest, SymbolicLinkIsWrittenThrough) {
  TempDir dir;
  const fs::path target = dir.write("real.txt", "old");
  const fs::path link = dir.path() / "link.txt";
  // The link's text is relative, so it resolves against the link's own directory, not the working
  // directory.
  fs::create_symlink("real.txt", link);

  ASSERT_TRUE(write_file_atomically(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(target), "new");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.txt", "real.txt"}));
}

TEST(AtomicFileTest, DestinationsThatCannotBeReplacedFailWithoutTrace) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  struct Case {
    fs::path destination;
    std::string error;
  } cases[] = {
      {dir.path() / "folder", (dir.path() / "folder").string() + " is not a regular file"},
      {"/dev/null", "/dev/null is not a regular file"},
      {dir.path() / "missing" / "out.txt", "creating a temporary file " + (dir.path() / "missing").string()},
  };
  for (const Case& c : cases) {
    Result<void> written = write_file_atomically(c.destination, "bytes");
    ASSERT_FALSE(written) << c.destination;
    // Only the start of the message is compared, which leaves its ending open.
    EXPECT_TRUE(error_text(written.error()).starts_with(c.error)) << error_text(written.error());
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"folder"});
}

TEST(AtomicFileTest, FailedRenameRemovesTheTemporaryFile) {
  TempDir dir;
  const fs::path dest = dir.path() / "out.txt";
  Result<AtomicFile> file = AtomicFile::create(dest);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("bytes"));
  // A regular file cannot be renamed over a directory, so the commit fails after create and write
  // have succeeded.
  fs::create_directory(dest);  // appears while the copy is being written
  Result<void> committed = file->commit();
  ASSERT_FALSE(committed);
  EXPECT_TRUE(error_text(committed.error()).starts_with("renaming ")) << error_text(committed.error());
  EXPECT_TRUE(fs::is_directory(dest));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFileTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryOne) {
  TempDir dir;
  const fs::path dest = dir.write("out.txt", "the old file");
  // 4096 bytes exceed the limit of 64, and error 27 is EFBIG on Linux. The lambda gives 0 for that
  // error, 1 if the write succeeds and 2 for another error.
  const int code = testing::run_with_file_size_limit(64, [&] {
    Result<void> written = write_file_atomically(dest, std::string(4096, 'x'));
    if (written) return 1;
    return error_text(written.error()).find("(os error 27)") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_bytes(dest), "the old file");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.txt"});
}

}  // namespace
}  // namespace nuvrel

/*
 * Checks the folder and file helpers that keep page previews private to the user. Each test puts
 * something awkward at the expected path, calls a helper and looks at the result without following
 * links. A separate outside folder stands for the user's documents and must come through
 * unchanged.
 */
#include "desktop/worker/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "core/tests/test_files.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using nuvrel::testing::TempDir;

// The defaults describe a path with nothing at it, so a missing folder fails both the folder and
// the mode check.
struct Look {
  bool real_folder = false;
  unsigned mode = 0;
};

Look look(const fs::path& path) {
  struct stat info {};
  // lstat looks at the entry itself. With stat, a link to a folder would pass for a real folder.
  if (::lstat(path.c_str(), &info) != 0) return {};
  return Look{S_ISDIR(info.st_mode), info.st_mode & 07777};
}

// A folder outside the cache, as a user's documents would be: what a link
// at the preview folder points at.
struct Outside {
  TempDir dir;
  Outside() {
    // The mode is set to one that differs from the 0700 given to private folders, so a change of
    // mode made through a link would be noticed.
    fs::permissions(dir.path(), fs::perms(0755));
    dir.write("letter.txt", "the user's own file");
  }
  bool untouched() const {
    return look(dir.path()).mode == 0755 && fs::exists(dir.path() / "letter.txt");
  }
};

// What may stand at the preview folder's name: each is replaced by a fresh
// private folder; nothing outside is followed, emptied or re-moded.
TEST(PrivateFolder, ReplacesWhateverIsNotAFolderOfThisUserWithoutFollowingIt) {
  struct Case {
    std::string name;
    std::function<void(const fs::path& at, const Outside& outside)> make;
  };
  const std::vector<Case> cases = {
      {"link to a folder", [](const fs::path& at, const Outside& o) { fs::create_directory_symlink(o.dir.path(), at); }},
      {"dangling link", [](const fs::path& at, const Outside&) { fs::create_symlink("/nonexistent/view", at); }},
      {"link to a file", [](const fs::path& at, const Outside& o) { fs::create_symlink(o.dir.path() / "letter.txt", at); }},
      {"plain file", [](const fs::path& at, const Outside&) { std::ofstream(at) << "x"; }},
      {"fifo", [](const fs::path& at, const Outside&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"missing with its parent", [](const fs::path&, const Outside&) {}},
      {"folder open to all", [](const fs::path& at, const Outside&) {
         fs::create_directory(at);
         // The mode given at creation is cut by the process's umask, so it is set again
         // explicitly.
         fs::permissions(at, fs::perms(0777));
       }},
  };
  // Both helpers must repair the same cases. Each round gets new folders, so no case sees what
  // another left behind.
  for (const bool emptying : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (emptying ? " (emptied)" : ""));
      TempDir cache;
      Outside outside;
      // The parent "deeper" does not exist either, so the helper has to create both levels.
      const fs::path view = cache.path() / (c.name == "missing with its parent" ? "deeper/view" : "view");
      c.make(view, outside);
      auto made = emptying ? prepare_private_folder(view) : ensure_private_folder(view);
      ASSERT_TRUE(made) << error_text(made.error());
      EXPECT_TRUE(look(view).real_folder);
      EXPECT_EQ(look(view).mode, 0700u);
      EXPECT_TRUE(outside.untouched());
    }
  }
}

TEST(PrivateFolder, EmptyingRemovesLinksInsideAsLinks) {
  TempDir cache;
  Outside outside;
  const fs::path view = cache.path() / "view";
  fs::create_directories(view / "nested" / "deeper");
  std::ofstream(view / "page0_1.jpg") << "old page";
  std::ofstream(view / "nested" / "deeper" / "page1_2.jpg") << "old page";
  // One link sits at the top and one inside a subfolder, because emptying must remove links as
  // links at every depth it reaches.
  fs::create_directory_symlink(outside.dir.path(), view / "docs");
  fs::create_directory_symlink(outside.dir.path(), view / "nested" / "docs");
  ASSERT_TRUE(prepare_private_folder(view));
  EXPECT_TRUE(fs::is_empty(view));
  EXPECT_TRUE(outside.untouched());
}

TEST(PrivateFolder, RefusesAFolderOfAnotherUserAndLeavesItAlone) {
  // Only root can give a folder away. Root could also write to or delete the folder, so the
  // refusal below must come from comparing owners, not from a denied permission.
  if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
  TempDir cache;
  const fs::path view = cache.path() / "view";
  fs::create_directory(view);
  std::ofstream(view / "theirs.jpg") << "theirs";
  ASSERT_EQ(::chown(view.c_str(), 12345, 12345), 0);
  for (const bool emptying : {false, true}) {
    auto made = emptying ? prepare_private_folder(view) : ensure_private_folder(view);
    ASSERT_FALSE(made);
    EXPECT_EQ(error_text(made.error()), view.string() + " belongs to another user; remove it to see page previews");
  }
  // Checked after both helpers ran, since the emptying one would otherwise have removed this file.
  EXPECT_TRUE(fs::exists(view / "theirs.jpg"));
}

TEST(PrivateFile, RefusesToWriteThroughALinkWhenAsked) {
  TempDir dir;
  Outside outside;
  const fs::path link = dir.path() / "page0_1.jpg";
  fs::create_symlink(outside.dir.path() / "letter.txt", link);
  // A write that followed the link would replace the user's letter with "picture". The call must
  // fail and leave the target's text as it was.
  auto written = write_private_file(link, "picture", LastLink::kRefuse);
  ASSERT_FALSE(written);
  EXPECT_EQ(nuvrel::testing::read_bytes(outside.dir.path() / "letter.txt"), "the user's own file");
  // The same option does not get in the way of an ordinary new file, which is created readable and
  // writable by its owner only.
  ASSERT_TRUE(write_private_file(dir.path() / "page0_2.jpg", "picture", LastLink::kRefuse));
  EXPECT_EQ(look(dir.path() / "page0_2.jpg").mode, 0600u);
}

}  // namespace
}  // namespace nuvrel::desktop

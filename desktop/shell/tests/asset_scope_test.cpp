// The asset protocol serves regular files below the preview folder only,
// judged on canonical paths.
#include "desktop/shell/asset_scope.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using nuvrel::testing::write_bytes;

// Builds a request in which the whole file path is one percent-encoded segment: slashes are
// encoded too, so "/tmp/a b" becomes "/%2Ftmp%2Fa%20b". The leading "/" belongs to the request,
// not to the file path, which gets its own first slash back only by decoding.
std::string encoded(const fs::path& path) {
  std::string out = "/";
  // Unsigned, because std::isalnum is undefined for negative values and a signed byte above 0x7F
  // would not print as two hex digits.
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

class AssetScopeTest : public nuvrel::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    view_ = root_ / "cache" / "view";
    // Each byte equals its own offset, so the range tests can read the expected slice straight off
    // the body.
    write_bytes(view_ / "page0_1.jpg", "0123456789");
    write_bytes(view_ / "deep" / "er" / "page1_2.jpg", "deeper");
    // Sits in the parent of the view folder, so a scope that is one level too wide would be
    // noticed.
    write_bytes(root_ / "cache" / "outside.jpg", "outside");
    write_bytes(root_ / "documents" / "secret.txt", "secret");
    // Two links lead out of the view folder and one stays inside; with all three, a link has to be
    // judged by where it ends, not by being a link.
    fs::create_symlink(root_ / "documents" / "secret.txt", view_ / "link-out.jpg");
    fs::create_directory_symlink(root_ / "documents", view_ / "dir-out");
    fs::create_symlink(view_ / "page0_1.jpg", view_ / "link-in.jpg");
  }
  fs::path view_;
};

TEST_F(AssetScopeTest, ServesFilesInsideAndRefusesEverythingElse) {
  struct Case {
    std::string name;
    std::string request;
    int status;
    std::string body;
  };
  const std::string view = view_.string();
  // A refusal is always 403, for a missing file as well, so the answer does not tell whether a
  // path outside exists. "dot-dot back in" would resolve to a file inside and is still refused, so
  // ".." is rejected as such. "encoded twice" decodes once to a folder literally named "%2e%2e".
  // "relative path" decodes to "cache/view/page0_1.jpg", without a leading slash. "NUL inside"
  // would be cut to an existing file name if it reached a C call.
  const Case cases[] = {
      {"inside", encoded(view_ / "page0_1.jpg"), 200, "0123456789"},
      {"in a sub-folder", encoded(view_ / "deep" / "er" / "page1_2.jpg"), 200, "deeper"},
      {"unencoded slashes", "/" + view + "/page0_1.jpg", 200, "0123456789"},
      {"link that stays inside", encoded(view_ / "link-in.jpg"), 200, "0123456789"},
      {"the cache folder itself", encoded(root_ / "cache" / "outside.jpg"), 403, ""},
      {"a document", encoded(root_ / "documents" / "secret.txt"), 403, ""},
      {"dot-dot", "/" + view + "/../outside.jpg", 403, ""},
      {"dot-dot back in", "/" + view + "/deep/../page0_1.jpg", 403, ""},
      {"encoded dot-dot", "/" + view + "/%2e%2e/outside.jpg", 403, ""},
      {"encoded twice", "/" + view + "/%252e%252e/outside.jpg", 403, ""},
      {"symbolic link out", encoded(view_ / "link-out.jpg"), 403, ""},
      {"through a linked folder", encoded(view_ / "dir-out" / "secret.txt"), 403, ""},
      {"the view folder", encoded(view_), 403, ""},
      {"a folder inside", encoded(view_ / "deep"), 403, ""},
      {"missing file", encoded(view_ / "nope.jpg"), 403, ""},
      {"relative path", "/cache%2Fview%2Fpage0_1.jpg", 403, ""},
      {"NUL inside", "/" + view + "/page0_1.jpg%00.png", 403, ""},
      {"empty", "/", 403, ""},
  };
  for (const auto& c : cases) {
    SchemeResponse answer = serve_asset(view_, c.request, std::nullopt);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.body, c.body) << c.name;
  }
}

TEST_F(AssetScopeTest, AnswersByteRangesWith206) {
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;
  };
  // Both ends are inclusive and the file has 10 bytes, so the last offset is 9. "bytes=-3" means
  // the last three bytes, starting at 10 - 3 = 7, and an end of 100 is cut to 9. A start of 10
  // lies past the end and gives 416, as do a reversed range, a list of ranges and another unit;
  // the answer then carries only the total size.
  const Case cases[] = {
      {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=8-100", 206, "89", "bytes 8-9/10"},
      {"bytes=0-0", 206, "0", "bytes 0-0/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=5-2", 416, "", "bytes */10"},
      {"bytes=1-2,4-5", 416, "", "bytes */10"},
      {"lines=1-2", 416, "", "bytes */10"},
  };
  for (const auto& c : cases) {
    SchemeResponse answer = serve_asset(view_, encoded(view_ / "page0_1.jpg"), c.range);
    EXPECT_EQ(answer.status, c.status) << c.range;
    EXPECT_EQ(answer.body, c.body) << c.range;
    // Stays empty when the header is absent, so a missing header fails the comparison below.
    std::string content_range;
    for (const auto& [name, value] : answer.headers) {
      if (name == "Content-Range") content_range = value;
    }
    EXPECT_EQ(content_range, c.content_range) << c.range;
  }
  // A range never opens a door the scope keeps shut.
  EXPECT_EQ(serve_asset(view_, encoded(root_ / "documents" / "secret.txt"), "bytes=0-2").status, 403);
  EXPECT_EQ(serve_asset(view_, encoded(view_ / "page0_1.jpg"), std::nullopt).mime, "image/jpeg");
}

TEST_F(AssetScopeTest, AScopeFolderThatDoesNotExistServesNothing) {
  // The requested file exists, so the refusal can only come from the scope folder.
  EXPECT_EQ(serve_asset(root_ / "nowhere", encoded(view_ / "page0_1.jpg"), std::nullopt).status, 403);
}

// A link put at the preview folder's name would make its target the scope.
TEST_F(AssetScopeTest, AScopeFolderThatIsALinkServesNothing) {
  const fs::path linked = root_ / "cache" / "linked-view";
  fs::create_directory_symlink(root_ / "documents", linked);
  // The file is asked for through the link and by its real path; both would count as inside if the
  // scope were resolved to the link's target.
  EXPECT_EQ(serve_asset(linked, encoded(linked / "secret.txt"), std::nullopt).status, 403);
  EXPECT_EQ(serve_asset(linked, encoded(root_ / "documents" / "secret.txt"), std::nullopt).status, 403);
}

// What was swapped in between the scope check and the open: judged on the
// opened file. A FIFO with no writer would block a plain open() forever.
TEST_F(AssetScopeTest, TheOpenedFileIsJudgedAgainWithoutBlocking) {
  // Must succeed, or the fifo case below would get its 403 merely for a missing file.
  ASSERT_EQ(::mkfifo((view_ / "fifo.jpg").c_str(), 0600), 0);
  struct Case {
    std::string name;
    fs::path file;
    int status;
  };
  // "link in" is refused here although serve_asset serves the same link: this function expects a
  // path that is already resolved, so a link found at this stage counts as swapped in. The regular
  // file shows that the refusals are not blanket.
  const Case cases[] = {
      {"fifo", view_ / "fifo.jpg", 403},
      {"link out", view_ / "link-out.jpg", 403},
      {"link in", view_ / "link-in.jpg", 403},
      {"outside", root_ / "documents" / "secret.txt", 403},
      {"folder", view_ / "deep", 403},
      {"regular inside", view_ / "page0_1.jpg", 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serve_asset_file(view_, c.file, std::nullopt).status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace nuvrel::desktop

/*
 * Checks how one page of a document becomes a JPEG and how that picture reaches the window. The
 * first half calls the drawing step directly and decodes its result to check size, colour and
 * error texts. The second half goes through the render step, which draws, writes the file into a
 * "view" folder under the cache and emits either a preview or a preview-error event. Images are
 * drawn from pixels in memory, while a PDF is opened again from its path.
 */
#include "desktop/worker/page_preview.h"

#include <sys/stat.h>

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/image/image_codec.h"
#include "core/tests/jpeg_markers.h"
#include "core/tests/pdf_fixtures.h"
#include "desktop/worker/tests/worker_test_support.h"

namespace nuvrel::desktop {
namespace {

namespace fs = std::filesystem;
using nuvrel::testing::pdf_fixture;
using nuvrel::testing::read_bytes;
using testing::EventLog;
using testing::TempDir;

// Each value holds the horizontal and vertical sampling factor of one JPEG component. All three
// being 1 by 1 means that colour is stored at the same resolution as brightness.
const std::vector<int> kFullColour = {0x11, 0x11, 0x11};

// No file stands behind this path, as the pixels are all the preview needs. The width is widened
// before the multiplication so that the byte count is not computed in 32 bits. The fill wraps at
// 256, so byte 37 holds 259 - 256 = 3.
Document image_document(uint32_t width, uint32_t height) {
  RgbRaster raster{width, height, std::vector<uint8_t>(size_t{width} * height * 3)};
  for (size_t i = 0; i < raster.pixels.size(); ++i) raster.pixels[i] = static_cast<uint8_t>(i * 7);
  return Document{"/d/scan.png", "", ImageContent{"", std::move(raster), {}}};
}

Document opened(const fs::path& path) {
  auto document = load_document(path, nullptr);
  EXPECT_TRUE(document) << (document ? "" : error_text(document.error()));
  return std::move(*document);
}

// Size of the JPEG as decoded, and how it keeps colour.
struct Decoded {
  uint32_t width = 0, height = 0;
  std::vector<int> sampling;
};

// The decoder takes a path, so the bytes go through a file that each call overwrites. Sampling is
// read from the JPEG bytes themselves, because decoded pixels no longer show it. A picture that
// cannot be decoded comes back with size 0 and fails the caller's size checks.
Decoded decode(const TempDir& dir, const std::string& jpeg) {
  auto raster = decode_image_file(dir.write("picture.jpg", jpeg));
  EXPECT_TRUE(raster);
  if (!raster) return {};
  return Decoded{raster->width, raster->height, nuvrel::testing::jpeg_sampling_factors(jpeg)};
}

TEST(PagePreview, ImagesAreShrunkToTheWidthAndNeverEnlarged) {
  struct Case {
    uint32_t width, height, requested, expected_width, expected_height;
  };
  TempDir dir;
  // 2000 * 1400 / 3000 is 933.3, giving 933. The 800-pixel image is narrower than asked and keeps
  // its size. At 1000 by 1 the height would shrink to 0.01, so it is held at 1. The last case asks
  // for exactly the width the image has.
  for (const Case c : {Case{3000, 2000, 1400, 1400, 933}, Case{800, 600, 1400, 800, 600},
                       Case{1000, 1, 10, 10, 1}, Case{1400, 7, 1400, 1400, 7}}) {
    SCOPED_TRACE(c.width);
    auto picture = preview_picture(image_document(c.width, c.height), 0, c.requested);
    ASSERT_TRUE(picture) << error_text(picture.error());
    const Decoded decoded = decode(dir, picture->jpeg);
    EXPECT_EQ(decoded.width, c.expected_width);
    EXPECT_EQ(decoded.height, c.expected_height);
    EXPECT_EQ(decoded.sampling, kFullColour);
    // Boxes are placed in the image's own pixels, not the picture's.
    EXPECT_EQ(picture->page_width, static_cast<float>(c.width));
    EXPECT_EQ(picture->page_height, static_cast<float>(c.height));
  }
}

TEST(PagePreview, PdfPagesAreDrawnAtTheRequestedWidth) {
  TempDir dir;
  const Document pdf = opened(pdf_fixture("text.pdf"));
  // Unlike an image, a PDF page is drawn larger than its own 595 units when asked. The height
  // follows the page's shape: 1400 * 841.8898 / 595.27563 is 1980, and for 300 it is 424.3, giving
  // 424.
  for (const uint32_t width : {1400u, 300u}) {
    auto picture = preview_picture(pdf, 1, width);
    ASSERT_TRUE(picture) << error_text(picture.error());
    const Decoded decoded = decode(dir, picture->jpeg);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, width == 1400 ? 1980u : 424u);
    EXPECT_EQ(decoded.sampling, kFullColour);
    // The page size stays in the PDF's units whatever the width of the picture, so that boxes can
    // be scaled to any picture.
    EXPECT_EQ(picture->page_width, 595.27563f);
    EXPECT_EQ(picture->page_height, 841.8898f);
  }
}

TEST(PagePreview, RefusesWhatItCannotDrawWithItsText) {
  TempDir dir;
  const fs::path moved = dir.path() / "moved.pdf";
  fs::copy_file(pdf_fixture("text.pdf"), moved);
  // The copy is loaded while it exists and deleted afterwards, so the document is valid but its
  // file can no longer be reopened for drawing.
  const Document gone = opened(moved);
  fs::remove(moved);
  const Document pdf = opened(pdf_fixture("text.pdf"));
  const Document huge = opened(pdf_fixture("huge_page.pdf"));
  struct Case {
    std::string name;
    const Document* document;
    uint64_t page;
    uint32_t width;
    std::string message;
  };
  const Document text{"/d/a.txt", "a", PlainText{"a"}};
  const Document image = image_document(4, 4);
  const Document word{"/d/a.docx", "a", DocxContent{}};
  // Pages count from 0, which is why page 1 of an image is already out of range. The size limit
  // looks at the picture to be drawn, not the page: the same PDF that draws well at 1400 is
  // refused at 30000, where its height would be 42429.
  const std::vector<Case> cases = {
      {"text", &text, 0, 1400, "not a paged document"},
      {"word", &word, 0, 1400, "not a paged document"},
      {"pdf page past the end", &pdf, 4, 1400, "page out of range"},
      {"image page 1", &image, 1, 1400, "page out of range"},
      {"width 0 of a pdf", &pdf, 0, 0, "preview width must be at least 1 pixel"},
      {"width 0 of an image", &image, 0, 0, "preview width must be at least 1 pixel"},
      {"a picture past the size limit", &pdf, 0, 30000, "a page of 30000x42429 pixels is too large to draw"},
      {"a huge page at an ordinary width", &huge, 0, 20000, "a page of 20000x20000 pixels is too large to draw"},
      {"a file gone since it was opened", &gone, 0, 100, "reopening " + moved.string()},
  };
  for (const Case& c : cases) {
    auto picture = preview_picture(*c.document, c.page, c.width);
    ASSERT_FALSE(picture) << c.name;
    EXPECT_EQ(error_text(picture.error()), c.message) << c.name;
  }
}

TEST(PagePreview, RenderWritesAPrivateFileNamedByPageAndSequence) {
  TempDir cache;
  EventLog log;
  // The folder is passed as a function, so it is looked up during rendering and a failed lookup
  // can be reported like any other error.
  const CacheFolder folder = [dir = cache.path()] { return platform::FolderResult(dir); };
  // The last four numbers are the request id 9, page 0, width 10 and sequence number 5. Page and
  // sequence make the file name page0_5.jpg, while the id appears only in the event.
  render_preview(log, folder, image_document(30, 20), 9, 0, 10, 5);
  const fs::path file = cache.path() / "view" / "page0_5.jpg";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"redact:preview {\"id\":9,\"page\":0,\"path\":\"" + file.string() +
                                                   "\",\"pageWidth\":30.0,\"pageHeight\":20.0}"}));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds. The page may show private text, so
  // neither the file nor its folder is open to other users.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(decode(cache, read_bytes(file)).width, 10u);
}

TEST(PagePreview, RenderReportsFailuresAsPreviewErrors) {
  TempDir cache;
  EventLog log;
  // The three calls fail at different stages: finding the cache folder, making "view" inside it,
  // and drawing the page. Each must answer with its own id and page.
  render_preview(log, [] { return platform::FolderResult(std::unexpected("cannot find the home folder")); },
                 image_document(3, 3), 1, 0, 10, 1);
  // The cache folder cannot hold "view" at all.
  cache.write("cache-file", "");
  render_preview(log, [dir = cache.path() / "cache-file"] { return platform::FolderResult(dir); },
                 image_document(3, 3), 2, 0, 10, 2);
  // The folder works this time; the image has only page 0, so asking for page 1 fails.
  render_preview(log, [dir = cache.path()] { return platform::FolderResult(dir); }, image_document(3, 3), 3, 1, 10,
                 3);
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                R"(redact:preview-error {"id":1,"message":"cannot find the home folder","page":0})",
                R"x(redact:preview-error {"id":2,"message":"Not a directory (os error 20)","page":0})x",
                R"(redact:preview-error {"id":3,"message":"page out of range","page":1})",
            }));
}

// "view" replaced while the program runs: every later picture still lands
// in a fresh private folder, never through a link.
TEST(PagePreview, RenderRecoversAPreviewFolderReplacedByAFileOrALink) {
  TempDir cache;
  TempDir elsewhere;
  const fs::path view = cache.path() / "view";
  const CacheFolder folder = [dir = cache.path()] { return platform::FolderResult(dir); };
  // These are stored as functions because each may run only after the name has been cleared;
  // creating a link over an existing entry would fail.
  const std::vector<std::pair<std::string, std::function<void()>>> replacements = {
      {"file", [&] { cache.write("view", "not a folder"); }},
      {"dangling link", [&] { fs::create_symlink(cache.path() / "gone", view); }},
      {"link to another folder", [&] { fs::create_directory_symlink(elsewhere.path(), view); }},
  };
  // The number grows with each round, so the file looked for below can only come from the current
  // one.
  uint64_t seq = 0;
  for (const auto& [name, replace] : replacements) {
    SCOPED_TRACE(name);
    EventLog log;
    // Clears the folder that the round before left behind.
    fs::remove_all(view);
    replace();
    render_preview(log, folder, image_document(3, 3), 1, 0, 10, ++seq);
    ASSERT_EQ(log.named("redact:preview").size(), 1u) << log.lines().front();
    EXPECT_FALSE(fs::is_symlink(view));
    EXPECT_TRUE(fs::exists(view / fmt::format("page0_{}.jpg", seq)));
    // A picture written through the link would have landed here.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  }
}

}  // namespace
}  // namespace nuvrel::desktop

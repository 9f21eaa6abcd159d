// Pictures of the pages of an open PDF or image document, written as JPEG
// files into the cache folder's "view" for the review page to show.
#ifndef NUVREL_DESKTOP_WORKER_PAGE_PREVIEW_H_
#define NUVREL_DESKTOP_WORKER_PAGE_PREVIEW_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/base/core_error.h"
#include "core/document.h"
#include "desktop/services/event_sink.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {

inline constexpr int kPreviewJpegQuality = 85;
// The width of the first page's picture after an open.
inline constexpr uint32_t kFirstPreviewWidth = 1400;

// Where the application's cache folder is; the worker's is the per-user one.
using CacheFolder = std::function<platform::FolderResult()>;

struct PreviewPicture {
  std::string jpeg;
  // The page's size in the units of its entity rectangles: PDF points, or
  // the image's pixels as decoded.
  float page_width = 0;
  float page_height = 0;
};

// The picture of `page` `width` pixels wide, JPEG-encoded at quality 85
// with full colour resolution. A PDF page is drawn at that width, under the
// renderer's lock; an image is shrunk with the triangle filter, never
// enlarged. A width of 0, or one whose picture would pass the renderer's
// size limit, is refused before anything is drawn.
Result<PreviewPicture> preview_picture(const Document& document, uint64_t page, uint32_t width);

// Writes the picture to view/page<page>_<seq>.jpg in the cache folder (0600,
// in a 0700 folder) and emits "redact:preview", or "redact:preview-error"
// with the failure's text.
void render_preview(EventSink& app, const CacheFolder& cache_folder, const Document& document, uint64_t id,
                    uint64_t page, uint32_t width, uint64_t seq);

// The preview folder: "view" in the cache folder.
platform::FolderResult preview_folder(const CacheFolder& cache_folder);

// Removes every picture from the preview folder (made afresh and private
// when it is missing or something else stands in its place): pictures of
// a document no longer shown hold its personal data for nothing.
Result<void> clear_previews(const CacheFolder& cache_folder);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_WORKER_PAGE_PREVIEW_H_

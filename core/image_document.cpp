/*
 * Answers every call with the same error; neither argument is read.
 */
#include "core/image_document.h"

namespace nuvrel {

Result<ImageContent> open_image_document(const std::filesystem::path&, const OcrEngine&) {
  return fail("image documents are not supported in this build");
}

}  // namespace nuvrel

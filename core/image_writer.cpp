#include "core/redacted_writers.h"

namespace nuvrel {

Result<WriterResult> write_image_copy(const Document&, const std::vector<Span>&, const std::filesystem::path&,
                                     const CopyOptions&) {
  return fail("redacted image copies are not supported in this build");
}

}  // namespace nuvrel

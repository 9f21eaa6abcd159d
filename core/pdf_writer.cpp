#include "core/redacted_writers.h"

namespace nuvrel {

Result<WriterResult> write_pdf_copy(const Document&, const std::vector<Span>&, const std::filesystem::path&,
                                     const CopyOptions&) {
  return fail("redacted pdf copies are not supported in this build");
}

}  // namespace nuvrel

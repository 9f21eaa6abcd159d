// The ZIP reader over any file: open, list, and read every entry.
#include <cstdint>

#include "core/docx/zip_archive.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = nuvrel::fuzz;
  const auto path = fuzz::write_scratch_file("input.zip", fuzz::as_text(data, size));
  auto reader = nuvrel::ZipReader::open(path);
  if (!reader) return 0;
  for (size_t i = 0; i < reader->names().size(); ++i) (void)reader->read(i);
  return 0;
}

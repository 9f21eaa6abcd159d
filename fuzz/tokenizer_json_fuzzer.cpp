// The tokenizer.json reader; a tokenizer it accepts must encode a text.
#include <cstdint>
#include <string>
#include <vector>

#include "core/tokenizer/tokenizer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tokenizer = nuvrel::Tokenizer::from_json(nuvrel::fuzz::as_text(data, size));
  if (!tokenizer) return 0;
  (void)tokenizer->encode("Alice Smith, 078-05-1120 \xC3\xA9t\xC3\xA9 \xE2\x80\x94 ok", true);
  (void)tokenizer->encode_words({"Alice", "Smith", "\xC3\xA9t\xC3\xA9", ""}, false);
  (void)tokenizer->id_to_token(0);
  return 0;
}

// Any text through the development tokenizer, whole and as words: ids,
// tokens and offsets must agree with each other and with the input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/tokenizer/tokenizer.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fuzz = nuvrel::fuzz;

void check(const nuvrel::Encoding& encoding, size_t text_size, const char* what) {
  const size_t n = encoding.ids.size();
  // Each vector holds one entry per token, so all are measured against the ids. A mismatch stops
  // here, before the offsets are read.
  if (encoding.tokens.size() != n || encoding.offsets.size() != n || encoding.type_ids.size() != n ||
      encoding.special_tokens_mask.size() != n || encoding.attention_mask.size() != n ||
      encoding.word_ids.size() != n) {
    fuzz::fail(fmt::format("{}: the encoding's vectors differ in length", what));
  }
  // Offsets are half-open byte ranges: an empty one (start equal to end) passes, and so does an
  // end equal to the text's size.
  for (const auto& [start, end] : encoding.offsets) {
    if (start > end || end > text_size) fuzz::fail(fmt::format("{}: offset {}..{} outside {} bytes", what, start, end, text_size));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Loaded on the first input and kept for the later ones.
  static const nuvrel::Tokenizer tokenizer = [] {
    auto loaded = nuvrel::Tokenizer::from_file(fuzz::kDevModels / "tokenizer.json");
    if (!loaded) fuzz::fail("loading the development tokenizer: " + loaded.error().text());
    return std::move(*loaded);
  }();
  const std::string_view text = fuzz::as_text(data, size);
  if (auto whole = tokenizer.encode(text, true)) check(*whole, text.size(), "encode");

  std::vector<std::string> words;
  size_t longest = 0;
  // Runs of spaces give empty words and a trailing space gives none: "a  b " becomes "a", "", "b".
  // Empty input gives no words.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(start, end - start));
    // Word offsets are held to the longest word, not the whole text: for "ab cde" the limit is 3,
    // not 6.
    longest = std::max(longest, end - start);
    start = end + 1;
  }
  if (auto split = tokenizer.encode_words(words, true)) check(*split, longest, "encode_words");
  return 0;
}

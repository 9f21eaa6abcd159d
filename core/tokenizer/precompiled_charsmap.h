// The SentencePiece "precompiled_charsmap": a double-array trie over UTF-8
// byte sequences whose values point into a pool of NUL-terminated
// replacement strings.
#ifndef NUVREL_CORE_TOKENIZER_PRECOMPILED_CHARSMAP_H_
#define NUVREL_CORE_TOKENIZER_PRECOMPILED_CHARSMAP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/core_error.h"

namespace nuvrel::tok {

// Standard base64 (padding optional); nullopt on a character outside it.
std::optional<std::string> base64_decode(std::string_view text);

class PrecompiledCharsmap {
 public:
  static Result<PrecompiledCharsmap> from_base64(std::string_view encoded);
  static Result<PrecompiledCharsmap> from_bytes(std::string_view blob);

  // The replacement of `chunk` under the shortest rule matching a prefix of
  // it (the whole chunk is replaced even when the rule covers less: the
  // reference behaves so), or nullopt when no rule matches.
  std::optional<std::string_view> transform(std::string_view chunk) const;

 private:
  std::vector<uint32_t> trie_;
  std::string pool_;
};

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_PRECOMPILED_CHARSMAP_H_

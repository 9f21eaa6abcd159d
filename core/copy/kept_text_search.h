// Finding every redacted text at once wherever a copy may still hold it:
// one pass over the bytes however many texts were redacted, so that a long
// document with thousands of redactions costs no more to search than one.
#ifndef NUVREL_CORE_COPY_KEPT_TEXT_SEARCH_H_
#define NUVREL_CORE_COPY_KEPT_TEXT_SEARCH_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvrel {

class KeptTextSearch {
 public:
  // Searches for `texts` (non-empty, their ASCII letters lower-cased). With
  // `utf16`, their UTF-16 forms in both byte orders are searched for too,
  // for bytes of unknown kind such as a picture's.
  explicit KeptTextSearch(const std::vector<std::string>& texts, bool utf16 = false);

  bool empty() const { return nodes_.size() == 1; }

  // Calls `found(start, end)` for every occurrence of a text in `haystack`,
  // overlapping ones included, compared without regard to the case of ASCII
  // letters; occurrences come in the order of their ends.
  template <typename Found>
  void for_each(std::string_view haystack, Found&& found) const {
    uint32_t state = 0;
    for (size_t i = 0; i < haystack.size(); ++i) {
      state = step(state, static_cast<unsigned char>(haystack[i]));
      for (uint32_t at = nodes_[state].length ? state : nodes_[state].output; at != 0; at = nodes_[at].output) {
        found(i + 1 - nodes_[at].length, i + 1);
      }
    }
  }

  bool found_in(std::string_view haystack) const;

 private:
  struct Node {
    std::vector<std::pair<unsigned char, uint32_t>> next;  // sorted by byte
    uint32_t fail = 0;
    uint32_t length = 0;  // of the text that ends here; 0 when none does
    uint32_t output = 0;  // the nearest node down the fail chain where a text ends
  };

  void add(std::string_view text);
  void link();
  uint32_t child(uint32_t node, unsigned char c) const;
  uint32_t step(uint32_t state, unsigned char c) const;

  std::vector<Node> nodes_;
  // The root's moves for every byte: most bytes of a haystack start nothing.
  std::array<uint32_t, 256> root_{};
};

}  // namespace nuvrel

#endif  // NUVREL_CORE_COPY_KEPT_TEXT_SEARCH_H_

/*
 * Builds an Aho-Corasick automaton: the texts become a trie in `nodes_`, then `link` gives its
 * nodes fail and output links, and searches walk it one byte at a time through `step`. The
 * constructor must finish adding before it links, since the links depend on the whole trie.
 * Afterwards searches only read it.
 */
#include "core/copy/kept_text_search.h"

#include <algorithm>
#include <deque>

#include "core/base/utf16.h"

namespace nuvrel {
namespace {

constexpr uint32_t kNone = UINT32_MAX;

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

std::string folded(std::string text) {
  for (char& c : text) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

KeptTextSearch::KeptTextSearch(const std::vector<std::string>& texts, bool utf16) : nodes_(1) {
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    add(folded(text));
    if (utf16) {
      // Folded again: a UTF-16 byte of a letter beyond ASCII may fall
      // among the ASCII capitals, and the haystack's bytes are folded alike.
      add(folded(utf8_to_utf16(text, Utf16Order::kLittleEndian)));
      add(folded(utf8_to_utf16(text, Utf16Order::kBigEndian)));
    }
  }
  link();
}

uint32_t KeptTextSearch::child(uint32_t node, unsigned char c) const {
  const auto& next = nodes_[node].next;
  const auto it = std::lower_bound(next.begin(), next.end(), c,
                                   [](const std::pair<unsigned char, uint32_t>& edge, unsigned char b) { return edge.first < b; });
  return it != next.end() && it->first == c ? it->second : kNone;
}

// A repeated text follows its existing path and sets the same length again, so it adds no nodes.
void KeptTextSearch::add(std::string_view text) {
  uint32_t node = 0;
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    uint32_t next = child(node, c);
    if (next == kNone) {
      next = static_cast<uint32_t>(nodes_.size());
      nodes_.emplace_back();
      // Taken only after `emplace_back`, which may move the nodes and leave an earlier reference
      // dangling.
      auto& edges = nodes_[node].next;
      edges.insert(std::upper_bound(edges.begin(), edges.end(), std::make_pair(c, uint32_t{0}),
                                    [](const auto& a, const auto& b) { return a.first < b.first; }),
                   {c, next});
    }
    node = next;
  }
  nodes_[node].length = static_cast<uint32_t>(text.size());
}

// Goes breadth first: a fail link points to a shallower node, whose own links must already be
// final.
void KeptTextSearch::link() {
  root_.fill(0);
  std::deque<uint32_t> queue;
  for (const auto& [c, next] : nodes_[0].next) {
    root_[c] = next;
    queue.push_back(next);
  }
  while (!queue.empty()) {
    const uint32_t node = queue.front();
    queue.pop_front();
    for (const auto& [c, next] : nodes_[node].next) {
      nodes_[next].fail = step(nodes_[node].fail, c);
      const uint32_t fail = nodes_[next].fail;
      nodes_[next].output = nodes_[fail].length ? fail : nodes_[fail].output;
      queue.push_back(next);
    }
  }
}

// Each fail link shortens the matched prefix and each byte lengthens it by at most one, so a whole
// pass stays linear in the haystack.
uint32_t KeptTextSearch::step(uint32_t state, unsigned char c) const {
  c = fold(c);
  while (state != 0) {
    if (const uint32_t next = child(state, c); next != kNone) return next;
    state = nodes_[state].fail;
  }
  return root_[c];
}

bool KeptTextSearch::found_in(std::string_view haystack) const {
  if (empty()) return false;
  uint32_t state = 0;
  for (const char c : haystack) {
    state = step(state, static_cast<unsigned char>(c));
    // `output` catches a text ending inside a longer unfinished one: with "abcd" and "bc", the
    // state after "abc" has length 0 but its output is the node of "bc".
    if (nodes_[state].length || nodes_[state].output) return true;
  }
  return false;
}

}  // namespace nuvrel

// A byte trie over a set of strings, each node's children stored together,
// answering "which strings are prefixes of this text".
#ifndef NUVREL_CORE_TOKENIZER_VOCAB_TRIE_H_
#define NUVREL_CORE_TOKENIZER_VOCAB_TRIE_H_

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nuvrel::tok {

// `ids` gives the value reported for each string.
class PieceTrie {
 public:
  void build(const std::vector<std::string_view>& pieces, const std::unordered_map<std::string_view, uint32_t>& ids) {
    std::vector<std::string_view> sorted(pieces);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    nodes_.clear();
    nodes_.push_back({});
    size_ = sorted.size();
    build_node(0, sorted, 0, sorted.size(), 0, ids);
  }

  bool empty() const { return size_ == 0; }

  // Calls fn(length, id) for every piece that is a prefix of `text`, shortest
  // first.
  template <typename F>
  void prefixes(std::string_view text, F&& fn) const {
    uint32_t node = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const Node& n = nodes_[node];
      auto b = static_cast<unsigned char>(text[i]);
      uint32_t found = UINT32_MAX;
      for (uint32_t k = n.first_child; k < n.first_child + n.child_count; ++k) {
        if (nodes_[k].byte == b) {
          found = k;
          break;
        }
        if (nodes_[k].byte > b) break;
      }
      if (found == UINT32_MAX) return;
      node = found;
      if (nodes_[node].id != UINT32_MAX) fn(i + 1, nodes_[node].id);
    }
  }

 private:
  struct Node {
    uint32_t first_child = 0;
    uint32_t child_count = 0;
    uint32_t id = UINT32_MAX;
    unsigned char byte = 0;
  };

  // Iterative, so that a very long string cannot exhaust the stack.
  void build_node(uint32_t root, const std::vector<std::string_view>& sorted, size_t root_lo, size_t root_hi,
                  size_t root_depth, const std::unordered_map<std::string_view, uint32_t>& ids) {
    struct Work {
      uint32_t node;
      size_t lo, hi, depth;
    };
    std::vector<Work> stack{{root, root_lo, root_hi, root_depth}};
    while (!stack.empty()) {
      Work w = stack.back();
      stack.pop_back();
      size_t lo = w.lo;
      if (lo < w.hi && sorted[lo].size() == w.depth) {
        nodes_[w.node].id = ids.at(sorted[lo]);
        ++lo;
      }
      auto first = static_cast<uint32_t>(nodes_.size());
      uint32_t count = 0;
      size_t i = lo;
      while (i < w.hi) {
        size_t j = i + 1;
        while (j < w.hi && sorted[j][w.depth] == sorted[i][w.depth]) ++j;
        Node child;
        child.byte = static_cast<unsigned char>(sorted[i][w.depth]);
        nodes_.push_back(child);
        stack.push_back({first + count, i, j, w.depth + 1});
        ++count;
        i = j;
      }
      nodes_[w.node].first_child = first;
      nodes_[w.node].child_count = count;
    }
  }

  std::vector<Node> nodes_;
  size_t size_ = 0;
};

}  // namespace nuvrel::tok

#endif  // NUVREL_CORE_TOKENIZER_VOCAB_TRIE_H_

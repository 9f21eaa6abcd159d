// The BPE model: a piece starts as its characters (or their bytes, with byte
// fall back) and the lowest-ranked merge present is applied until none is.
#include <queue>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/models.h"

namespace nuvrel::tok {

namespace {

// With is_transparent here and std::equal_to<>, the map can be searched by string_view without
// building a std::string for each lookup.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using Vocab = std::unordered_map<std::string, uint32_t, StringHash, std::equal_to<>>;

// A lower rank is merged earlier; new_id is the token that replaces the pair.
struct MergeInfo {
  uint32_t rank;
  uint32_t new_id;
};

// Packs an ordered pair into one key, so (1, 2) gives 0x0000000100000002 and differs from (2, 1).
// The cast comes before the shift because shifting a 32-bit value by 32 is undefined.
uint64_t pair_key(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

// A node of a doubly linked list kept in a vector, with indices as links and -1 for no neighbour.
// `len` counts bytes of the input piece; 0 marks a symbol absorbed by its left neighbour.
struct Symbol {
  uint32_t id;
  int64_t prev;
  int64_t next;
  size_t len;
};

class BpeModel final : public Model {
 public:
  // Owns the strings that vocab_r points into. Nodes of an unordered_map stay in place on rehash,
  // but erasing an entry would leave its view dangling.
  Vocab vocab;
  // Views of the keys of `vocab`.
  std::unordered_map<uint32_t, std::string_view> vocab_r;
  std::unordered_map<uint64_t, MergeInfo> merges;
  std::optional<std::string> unk_token;
  std::optional<std::string> continuing_subword_prefix;
  std::optional<std::string> end_of_word_suffix;
  bool fuse_unk = false;
  bool byte_fallback = false;
  // When set, a piece that is itself in the vocabulary becomes one token at once. Other pieces
  // still go through the merges.
  bool ignore_merges = false;

  Result<std::vector<Token>> tokenize(std::string_view piece) const override {
    std::vector<Token> tokens;
    if (piece.empty()) return tokens;
    if (ignore_merges) {
      if (auto it = vocab.find(piece); it != vocab.end()) {
        tokens.push_back({it->second, std::string(piece), {0, piece.size()}});
        return tokens;
      }
    }
    std::vector<Symbol> word;
    if (auto r = initial_symbols(piece, word); !r) return std::unexpected(r.error());
    merge_all(word);
    size_t offset = 0;
    for (const auto& s : word) {
      // Absorbed symbols are passed over. Merges only extend the left symbol, so the vector's
      // order is still text order and the running offset gives byte ranges in the piece.
      if (s.len == 0) continue;
      auto it = vocab_r.find(s.id);
      tokens.push_back({s.id, it == vocab_r.end() ? std::string() : std::string(it->second), {offset, offset + s.len}});
      offset += s.len;
    }
    return tokens;
  }

  std::optional<uint32_t> token_to_id(std::string_view token) const override {
    auto it = vocab.find(token);
    if (it == vocab.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> id_to_token(uint32_t id) const override {
    auto it = vocab_r.find(id);
    if (it == vocab_r.end()) return std::nullopt;
    return std::string(it->second);
  }
  size_t vocab_size() const override { return vocab.size(); }

 private:
  // Links the new symbol to the current last one, which holds as long as symbols are only
  // appended.
  void add(std::vector<Symbol>& word, uint32_t id, size_t len) const {
    int64_t index = static_cast<int64_t>(word.size());
    if (!word.empty()) word.back().next = index;
    word.push_back({id, index - 1, -1, len});
  }

  // Gives each character its vocabulary id if it has one, else the ids of its bytes, else the
  // unknown token.
  Result<void> initial_symbols(std::string_view w, std::vector<Symbol>& word) const {
    word.reserve(w.size());
    // A pending unknown piece (id, byte length), fused with the next one when
    // the model says so.
    bool has_unk = false;
    uint32_t unk_id = 0;
    size_t unk_len = 0;
    size_t pos = 0;
    std::string s;
    while (pos < w.size()) {
      size_t start = pos;
      next_char(w, pos);
      const bool is_first = start == 0;
      const bool is_last = pos >= w.size();
      const size_t byte_len = pos - start;
      s.assign(w.substr(start, byte_len));
      // The prefix and suffix change only the lookup key. With prefix "##", the piece "ab" looks
      // up "a" and "##b", while byte_len still counts the bytes of the piece alone.
      if (!is_first && continuing_subword_prefix) s.insert(0, *continuing_subword_prefix);
      if (is_last && end_of_word_suffix) s.append(*end_of_word_suffix);
      if (auto it = vocab.find(s); it != vocab.end()) {
        // The pending unknown stands before this character in the text, so it has to be added
        // first.
        if (has_unk) {
          add(word, unk_id, unk_len);
          has_unk = false;
        }
        add(word, it->second, byte_len);
        continue;
      }
      if (byte_fallback) {
        std::vector<uint32_t> ids;
        bool all = true;
        // All bytes must have an entry before one is added. "é" needs both <0xC3> and <0xA9>; if
        // either is absent, the character goes on to the unknown token.
        for (unsigned char b : s) {
          auto it = vocab.find(fmt::format("<0x{:02X}>", b));
          if (it == vocab.end()) {
            all = false;
            break;
          }
          ids.push_back(it->second);
        }
        if (all) {
          for (uint32_t id : ids) add(word, id, 1);
          continue;
        }
      }
      if (unk_token) {
        auto unk_it = vocab.find(*unk_token);
        // Two unknown characters of three bytes each become one symbol of length 6 when fused, or
        // two of length 3 otherwise.
        if (has_unk && fuse_unk) {
          unk_len += byte_len;
        } else {
          if (has_unk) add(word, unk_id, unk_len);
          // Reported only once a character needs the token, so a model with such a setting still
          // loads.
          if (unk_it == vocab.end()) return fail("BPE model: the unk_token {:?} is not in the vocabulary", *unk_token);
          has_unk = true;
          unk_id = unk_it->second;
          unk_len = byte_len;
        }
      }
    }
    if (has_unk) add(word, unk_id, unk_len);
    return {};
  }

  struct Candidate {
    size_t pos;
    uint32_t rank;
    uint32_t new_id;
    // Lowest rank first, then leftmost.
    bool operator<(const Candidate& o) const {
      if (rank != o.rank) return rank > o.rank;
      return pos > o.pos;
    }
  };

  // Seeds the queue with the mergeable neighbours, then takes the best one and queues the pairs it
  // creates. With merges a+b (rank 0) and ab+c (rank 1), "abc" starts with one candidate at 0;
  // merging gives "ab" linked to "c", which queues position 0 again and ends as one symbol of
  // length 3.
  void merge_all(std::vector<Symbol>& symbols) const {
    std::priority_queue<Candidate> queue;
    for (size_t i = 0; i + 1 < symbols.size(); ++i) {
      if (auto it = merges.find(pair_key(symbols[i].id, symbols[i + 1].id)); it != merges.end()) {
        queue.push({i, it->second.rank, it->second.new_id});
      }
    }
    while (!queue.empty()) {
      Candidate top = queue.top();
      queue.pop();
      Symbol& cur = symbols[top.pos];
      // Queue entries are not withdrawn when their symbols change. This drops those whose left
      // symbol was absorbed or has no right neighbour any more.
      if (cur.len == 0 || cur.next == -1) continue;
      auto next_pos = static_cast<size_t>(cur.next);
      // A copy, because the entry in the vector is marked as absorbed below while its old fields
      // are still needed.
      Symbol right = symbols[next_pos];
      auto it = merges.find(pair_key(cur.id, right.id));
      // The position may by now hold a different pair. The entry counts only if the present pair
      // still merges into the same token.
      if (it == merges.end() || it->second.new_id != top.new_id) continue;
      cur.id = top.new_id;
      cur.len += right.len;
      cur.next = right.next;
      symbols[next_pos].len = 0;
      if (right.next > -1 && static_cast<size_t>(right.next) < symbols.size()) {
        symbols[static_cast<size_t>(right.next)].prev = static_cast<int64_t>(top.pos);
      }
      // The new id can form pairs with both neighbours that did not exist before, so each is
      // looked up and queued.
      const Symbol& current = symbols[top.pos];
      if (current.prev >= 0) {
        auto prev = static_cast<size_t>(current.prev);
        if (auto p = merges.find(pair_key(symbols[prev].id, current.id)); p != merges.end()) {
          queue.push({prev, p->second.rank, p->second.new_id});
        }
      }
      if (current.next >= 0 && static_cast<size_t>(current.next) < symbols.size()) {
        auto nxt = static_cast<size_t>(current.next);
        if (auto n = merges.find(pair_key(current.id, symbols[nxt].id)); n != merges.end()) {
          queue.push({top.pos, n->second.rank, n->second.new_id});
        }
      }
    }
  }
};

}  // namespace

// Moves the vocabulary into the model, reads the options, then turns each merge into a pair of ids
// with a rank. It uses up `tables`, which should not be read for this vocabulary or these merges
// afterwards.
Result<std::unique_ptr<Model>> parse_bpe(const nlohmann::json& j, ModelTables& tables) {
  auto model = std::make_unique<BpeModel>();
  if (!tables.vocab_ids) return fail("BPE model needs a \"vocab\" object");
  model->vocab.reserve(tables.vocab_ids->size());
  model->vocab_r.reserve(tables.vocab_ids->size());
  for (auto& [token, id] : *tables.vocab_ids) {
    // If a token occurs twice the later id wins. The reverse view is taken from the model's own
    // key, not from the table, whose string has been moved.
    auto [it, inserted] = model->vocab.insert_or_assign(std::move(token), id);
    model->vocab_r[id] = it->first;
  }
  auto unk = optional_string_field(j, "unk_token", "BPE model");
  auto prefix = optional_string_field(j, "continuing_subword_prefix", "BPE model");
  auto suffix = optional_string_field(j, "end_of_word_suffix", "BPE model");
  auto fuse = bool_field(j, "fuse_unk", false);
  auto byte_fallback = bool_field(j, "byte_fallback", false);
  auto ignore = bool_field(j, "ignore_merges", false);
  // Two loops because the results have different types: optional strings here, booleans below.
  for (const auto* r : {&unk, &prefix, &suffix}) {
    if (!*r) return std::unexpected(r->error());
  }
  for (const auto* r : {&fuse, &byte_fallback, &ignore}) {
    if (!*r) return std::unexpected(r->error());
  }
  // Absent, null and 0 are accepted; another number is refused rather than ignored, since tokenize
  // has no random step.
  if (auto it = j.find("dropout"); it != j.end() && !it->is_null()) {
    if (!it->is_number()) return fail("BPE model: dropout must be a number");
    double p = it->get<double>();
    if (p != 0.0) return fail("BPE model: dropout is not supported");
  }
  model->unk_token = *unk;
  model->continuing_subword_prefix = *prefix;
  model->end_of_word_suffix = *suffix;
  model->fuse_unk = *fuse;
  model->byte_fallback = *byte_fallback;
  model->ignore_merges = *ignore;

  // Without merges the model still works, with characters or bytes as its tokens.
  if (!tables.merges) return std::unique_ptr<Model>(std::move(model));
  const size_t prefix_len = model->continuing_subword_prefix ? model->continuing_subword_prefix->size() : 0;
  model->merges.reserve(tables.merges->size());
  uint32_t rank = 0;
  std::string merged;
  for (auto& m : *tables.merges) {
    std::string_view a = m.a, b = m.b;
    if (m.is_line) {
      // Skipped before the rank is raised, so a header line does not shift the ranks.
      if (m.a.starts_with("#version")) continue;
      size_t space = m.a.find(' ');
      // Exactly one space is required, as a second would make the cut between the two tokens
      // ambiguous.
      if (space == std::string::npos || m.a.find(' ', space + 1) != std::string::npos) {
        return fail("BPE model: merge {} is not two tokens separated by one space", rank + 1);
      }
      a = std::string_view(m.a).substr(0, space);
      b = std::string_view(m.a).substr(space + 1);
    }
    auto ia = model->vocab.find(a);
    if (ia == model->vocab.end()) return fail("BPE model: merge token {:?} is not in the vocabulary", std::string(a));
    auto ib = model->vocab.find(b);
    if (ib == model->vocab.end()) return fail("BPE model: merge token {:?} is not in the vocabulary", std::string(b));
    merged.assign(a);
    // The right token loses its prefix inside a merge: with "##", "a" and "##b" give "ab". The min
    // keeps substr in range when the token is shorter than the prefix.
    merged.append(b.substr(std::min(prefix_len, b.size())));
    auto im = model->vocab.find(merged);
    if (im == model->vocab.end()) return fail("BPE model: merge result {:?} is not in the vocabulary", merged);
    // A pair listed twice keeps its later rank.
    model->merges[pair_key(ia->second, ib->second)] = {rank, im->second};
    ++rank;
  }
  // Frees the merge strings, now held as ids. The views `a` and `b` pointed into them, so this has
  // to follow the loop.
  tables.merges.reset();
  return std::unique_ptr<Model>(std::move(model));
}

}  // namespace nuvrel::tok

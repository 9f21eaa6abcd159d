// The Unigram model: the segmentation of highest total score (Viterbi over
// the vocabulary's pieces), unknown characters fused into one piece, with an
// optional fall back to byte pieces.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/models.h"
#include "core/tokenizer/vocab_trie.h"

namespace nuvrel::tok {

namespace {

// An unknown character scores this much below the lowest piece score. With a lowest score of -5,
// each unknown character adds -15 to its path.
constexpr double kUnkPenalty = 10.0;

class UnigramModel final : public Model {
 public:
  // An unk_id must index the vocabulary, so an empty vocabulary is accepted only without one.
  static Result<std::unique_ptr<Model>> create(std::vector<std::pair<std::string, double>> vocab,
                                               std::optional<uint32_t> unk_id, bool byte_fallback) {
    auto m = std::unique_ptr<UnigramModel>(new UnigramModel());
    if (unk_id) {
      if (vocab.empty()) return fail("Unigram model: the vocabulary is empty but at least <unk> is needed");
      if (*unk_id >= vocab.size()) return fail("Unigram model: unk_id is larger than the vocabulary");
    }
    // The views taken below point into these strings, so vocab_ must not be resized or edited once
    // ids_ and the trie are filled.
    m->vocab_ = std::move(vocab);
    m->unk_id_ = unk_id;
    m->byte_fallback_ = byte_fallback;
    m->ids_.reserve(m->vocab_.size() * 2);
    std::vector<std::string_view> pieces;
    pieces.reserve(m->vocab_.size());
    // With an empty vocabulary this stays infinite. There is no unk_id then, and encode fails
    // before the value counts.
    m->min_score_ = std::numeric_limits<double>::infinity();
    for (size_t id = 0; id < m->vocab_.size(); ++id) {
      std::string_view piece = m->vocab_[id].first;
      // When a piece occurs twice the later id wins here and in the trie, while id_to_token still
      // answers for the earlier one.
      m->ids_[piece] = static_cast<uint32_t>(id);
      pieces.push_back(piece);
      m->min_score_ = std::min(m->min_score_, m->vocab_[id].second);
    }
    // Needs the finished ids_, since the trie takes the id of each piece from it.
    m->trie_.build(pieces, m->ids_);
    return std::unique_ptr<Model>(std::move(m));
  }

  // The ranges from encode follow each other without gaps, so offset keeps equal to start. Each
  // range becomes its piece, else its byte pieces, else the unknown token.
  Result<std::vector<Token>> tokenize(std::string_view piece) const override {
    auto strings = encode(piece);
    if (!strings) return std::unexpected(strings.error());
    std::vector<Token> tokens;
    tokens.reserve(strings->size());
    size_t offset = 0;
    for (const auto& [start, end] : *strings) {
      std::string_view s = piece.substr(start, end - start);
      size_t len = s.size();
      // Looked up by text, because a range from encode carries no id and may be a fused run of
      // several characters.
      auto it = ids_.find(s);
      if (it != ids_.end()) {
        tokens.push_back({it->second, std::string(s), {offset, offset + len}});
        offset += len;
        continue;
      }
      // Byte pieces are all or nothing: they are gathered aside, so one missing byte leaves tokens
      // untouched and the run becomes unknown. Each byte token carries the offsets of the whole
      // run: a two-byte é at offset 3 gives <0xC3> and <0xA9>, both with {3, 5}.
      if (byte_fallback_) {
        std::vector<Token> bytes;
        bool all = true;
        for (unsigned char b : s) {
          std::string name = fmt::format("<0x{:02X}>", b);
          auto bit = ids_.find(name);
          if (bit == ids_.end()) {
            all = false;
            break;
          }
          bytes.push_back({bit->second, std::move(name), {offset, offset + len}});
        }
        if (all) {
          for (auto& t : bytes) tokens.push_back(std::move(t));
          offset += len;
          continue;
        }
      }
      if (!unk_id_) return fail("Encountered an unknown token but `unk_id` is missing");
      tokens.push_back({*unk_id_, std::string(s), {offset, offset + len}});
      offset += len;
    }
    return tokens;
  }

  std::optional<uint32_t> token_to_id(std::string_view token) const override {
    auto it = ids_.find(token);
    if (it == ids_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> id_to_token(uint32_t id) const override {
    if (id >= vocab_.size()) return std::nullopt;
    return vocab_[id].first;
  }
  size_t vocab_size() const override { return vocab_.size(); }

 private:
  UnigramModel() = default;

  // The best segmentation as byte ranges of `s`, unknown runs fused.
  Result<std::vector<std::pair<size_t, size_t>>> encode(std::string_view s) const {
    std::vector<std::pair<size_t, size_t>> out;
    if (s.empty()) return out;
    // The best path that ends at a byte position: its last piece, its total score and where that
    // piece starts. SIZE_MAX marks a position not reached yet.
    struct Best {
      uint32_t id = 0;
      double score = 0.0;
      size_t starts_at = SIZE_MAX;
    };
    const size_t size = s.size();
    const double unk_score = min_score_ - kUnkPenalty;
    std::vector<Best> best(size + 1);
    size_t start = 0;
    // Forward pass over character starts. Pieces only lead forward, so best[start] is final when
    // it is read. Each round fills best[start + mblen], by a piece or as unknown, so the next
    // start has been reached too.
    while (start < size) {
      const double base = best[start].score;
      bool has_single = false;
      // The cap keeps a character cut off at the end of the text within best.
      const size_t mblen = std::min(char_len_from_lead(static_cast<unsigned char>(s[start])), size - start);
      trie_.prefixes(s.substr(start), [&](size_t len, uint32_t id) {
        Best& target = best[start + len];
        double candidate = vocab_[id].second + base;
        // On equal scores the first candidate stays, which is the one that starts further left.
        if (target.starts_at == SIZE_MAX || candidate > target.score) {
          target = {id, candidate, start};
        }
        if (len == mblen) has_single = true;
      });
      // Only a piece of exactly this one character counts as single. A longer match alone still
      // adds the unknown step, so that the next character can be reached.
      if (!has_single) {
        if (!unk_id_) return fail("Encountered an unknown token but `unk_id` is missing");
        Best& target = best[start + mblen];
        double candidate = unk_score + base;
        if (target.starts_at == SIZE_MAX || candidate > target.score) {
          target = {*unk_id_, candidate, start};
        }
      }
      start += mblen;
    }
    // Backward pass from the end of the text, giving the ranges last to first. For a known, x and
    // y unknown, b known, it pushes {3, 4}, then {1, 3} for the fused run, then {0, 1}, and the
    // reversal puts them in text order.
    size_t end = size;
    bool in_unk = false;
    size_t unk_end = 0;
    while (end > 0) {
      const Best& node = best[end];
      size_t begin = node.starts_at;
      if (begin == SIZE_MAX) return fail("Unigram model: no segmentation found");
      // Compared by id, so text that spells the unknown piece itself is fused with unknown
      // neighbours as well.
      if (unk_id_ && node.id == *unk_id_) {
        if (!in_unk) {
          in_unk = true;
          unk_end = end;
        }
      } else {
        // A known piece closes the run on its right, whose left edge is the current end.
        if (in_unk) {
          out.push_back({end, unk_end});
          in_unk = false;
        }
        out.push_back({begin, end});
      }
      end = begin;
    }
    // A run that reaches the start of the text has no known piece before it to close it.
    if (in_unk) out.push_back({0, unk_end});
    std::reverse(out.begin(), out.end());
    return out;
  }

  std::vector<std::pair<std::string, double>> vocab_;
  // The keys are views into the strings of vocab_.
  std::unordered_map<std::string_view, uint32_t> ids_;
  PieceTrie trie_;
  std::optional<uint32_t> unk_id_;
  bool byte_fallback_ = false;
  double min_score_ = 0.0;
};

}  // namespace

// Moves the scores out of tables, so the same tables cannot serve a second parse. An absent or
// null unk_id leaves the model without an unknown token.
Result<std::unique_ptr<Model>> parse_unigram(const nlohmann::json& j, ModelTables& tables) {
  if (!tables.vocab_scores) return fail("Unigram model needs a \"vocab\" list of [piece, score]");
  std::vector<std::pair<std::string, double>> vocab = std::move(*tables.vocab_scores);
  std::optional<uint32_t> unk_id;
  if (auto it = j.find("unk_id"); it != j.end() && !it->is_null()) {
    if (!it->is_number_unsigned()) return fail("Unigram model: unk_id must be an unsigned integer");
    unk_id = it->get<uint32_t>();
  }
  auto byte_fallback = bool_field(j, "byte_fallback", false);
  if (!byte_fallback) return std::unexpected(byte_fallback.error());
  return UnigramModel::create(std::move(vocab), unk_id, *byte_fallback);
}

}  // namespace nuvrel::tok

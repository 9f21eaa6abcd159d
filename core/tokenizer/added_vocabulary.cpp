/*
 * Cuts input text around added tokens, which get their ids here rather than from the model.
 * Loading registers the list, fixes the ids and then builds two tries: one of raw token contents,
 * one of contents run through the normalizer. Extraction makes two passes over the text, first
 * with the raw trie, then, after normalizing, with the other. Both passes share one scanner that
 * returns ordered byte ranges, with or without an id. Load has to come before extraction, with the
 * same normalizer, or normalized patterns will not line up with normalized text.
 */
#include "core/tokenizer/added_vocabulary.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/onig_regex.h"

namespace nuvrel::tok {

namespace {

// Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the last character,
// since next_char decodes forward from a lead byte.
bool ends_with_word(std::string_view s) {
  if (s.empty()) return false;
  size_t start = s.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  size_t pos = start;
  return is_regex_word_char(next_char(s, pos));
}

bool starts_with_word(std::string_view s) {
  if (s.empty()) return false;
  size_t pos = 0;
  return is_regex_word_char(next_char(s, pos));
}

// Where the run of whitespace ending `s` starts.
size_t trailing_space_start(std::string_view s) {
  // The scan runs forward from the beginning because characters are decoded front to back. A
  // non-space resets the run, so "a b  " gives 3, not 1; with no trailing space the result is the
  // size of `s`.
  size_t run_start = s.size();
  bool in_run = false;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t at = pos;
    if (is_whitespace(next_char(s, pos))) {
      if (!in_run) run_start = at;
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return in_run ? run_start : s.size();
}

// Where the run of whitespace starting `s` ends.
size_t leading_space_end(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    size_t at = pos;
    if (!is_whitespace(next_char(s, pos))) return at;
  }
  return s.size();
}

}  // namespace

Result<void> AddedVocabulary::load(const nlohmann::json& list, const Model& model, const Normalizer* normalizer) {
  if (!list.is_array()) return fail("\"added_tokens\" must be an array");
  for (const auto& entry : list) {
    if (!entry.is_object()) return fail("every entry of \"added_tokens\" must be an object");
    auto content = string_field(entry, "content", "an added token");
    if (!content) return std::unexpected(content.error());
    AddedToken token;
    token.content = *content;
    auto single_word = bool_field(entry, "single_word", false);
    auto lstrip = bool_field(entry, "lstrip", false);
    auto rstrip = bool_field(entry, "rstrip", false);
    auto normalized = bool_field(entry, "normalized", true);
    auto special = bool_field(entry, "special", false);
    // All five flags are read first and checked here, so the error returned is the first one in
    // this order.
    for (const auto* r : {&single_word, &lstrip, &rstrip, &normalized, &special}) {
      if (!*r) return std::unexpected(r->error());
    }
    token.single_word = *single_word;
    token.lstrip = *lstrip;
    token.rstrip = *rstrip;
    token.normalized = *normalized;
    token.special = *special;

    // Runs before the skips below, so a token registered earlier as plain still joins the special
    // list when a later entry marks it special.
    if (token.special && !token.content.empty() && !special_set_.contains(token.content)) {
      special_.push_back(token);
      special_set_.insert(token.content);
    }
    if (token.content.empty()) continue;
    // An entry is skipped only if content and all flags equal the registered one. The same content
    // with other flags goes on, keeps its id through the lookup below and replaces the token in
    // map_r_.
    if (auto it = map_.find(token.content); it != map_.end()) {
      auto same = map_r_.find(it->second);
      if (same != map_r_.end() && same->second == token) continue;
    }
    uint32_t new_id;
    if (auto id = token_to_id(token.content, model)) {
      new_id = *id;
    } else {
      const auto vocab_size = static_cast<uint32_t>(model.vocab_size());
      if (map_.empty()) {
        new_id = vocab_size;
      } else {
        // New ids go above both the model's ids and those given so far. With a vocabulary of 100,
        // a first entry the model knows as 5 leaves max_id_ at 5, the next unknown one gets 100,
        // and the one after that 101.
        new_id = (max_id_ >= vocab_size || vocab_size == 0) ? max_id_ + 1 : vocab_size;
      }
    }
    map_[token.content] = new_id;
    max_id_ = map_.size() == 1 ? new_id : std::max(max_id_, new_id);
    map_r_[new_id] = token;
    if (!special_set_.contains(token.content)) added_.push_back(token);
  }
  refresh(model, normalizer);
  return {};
}

// Rebuilds both sets from the lists. `patterns` and `ids` run in parallel, and the trie's value is
// a position in them, not a token id.
void AddedVocabulary::refresh(const Model& model, const Normalizer* normalizer) {
  plain_ = MatchSet{};
  normalized_ = MatchSet{};
  auto add = [&](const AddedToken& token) {
    auto id = token_to_id(token.content, model);
    if (!id) return;
    if (token.normalized) {
      // The pattern goes through the same normalizer as the text, so that it matches what the
      // second pass sees.
      NormalizedString n(token.content);
      if (normalizer != nullptr) normalizer->normalize(n);
      normalized_.patterns.push_back(n.get());
      normalized_.ids.push_back(*id);
    } else {
      plain_.patterns.push_back(token.content);
      plain_.ids.push_back(*id);
    }
  };
  // Special tokens go in first, so they win over an added token with an equal pattern.
  for (const auto& t : special_) add(t);
  for (const auto& t : added_) add(t);
  for (MatchSet* set : {&plain_, &normalized_}) {
    // The first of equal patterns wins, as the reference's matcher decides.
    std::unordered_map<std::string_view, uint32_t> index;
    std::vector<std::string_view> views;
    for (size_t i = 0; i < set->patterns.size(); ++i) {
      // A normalizer may reduce a pattern to nothing. It stays out of the trie but keeps its slot,
      // so positions still agree with `ids`.
      if (set->patterns[i].empty()) continue;
      index.emplace(set->patterns[i], static_cast<uint32_t>(i));
      views.push_back(set->patterns[i]);
    }
    set->trie.build(views, index);
  }
}

// Registered tokens are looked up before the model, so an id given here hides the model's own.
std::optional<uint32_t> AddedVocabulary::token_to_id(std::string_view token, const Model& model) const {
  if (auto it = map_.find(std::string(token)); it != map_.end()) return it->second;
  return model.token_to_id(token);
}

// Knows only registered tokens; nullopt says nothing about whether the model has the id.
std::optional<std::string> AddedVocabulary::id_to_token(uint32_t id) const {
  auto it = map_r_.find(id);
  if (it == map_r_.end()) return std::nullopt;
  return it->second.content;
}

// Returns ranges in text order; a range without an id is ordinary text between tokens. For "a <x>
// b" with <x> stripping both sides, the match [2,5) widens to [1,6), giving [0,1) as text, [1,6)
// as the token and [6,7) as text.
std::vector<std::pair<std::optional<uint32_t>, Offsets>> AddedVocabulary::find_matches(std::string_view sentence,
                                                                                        const MatchSet& set) const {
  std::vector<std::pair<std::optional<uint32_t>, Offsets>> splits;
  if (sentence.empty()) {
    splits.push_back({std::nullopt, {0, 0}});
    return splits;
  }
  size_t start_offset = 0;
  if (!set.trie.empty()) {
    size_t pos = 0;
    while (pos < sentence.size()) {
      size_t best_len = 0;
      uint32_t best = 0;
      // Each call overwrites the one before, so the last prefix reported is the one used.
      set.trie.prefixes(sentence.substr(pos), [&](size_t len, uint32_t index) {
        best_len = len;
        best = index;
      });
      if (best_len == 0) {
        ++pos;
        continue;
      }
      size_t start = pos;
      size_t stop = pos + best_len;
      // Moves on before the checks below. A match they reject is not tried again with a shorter
      // token, and its bytes fall into the next text range because start_offset stays put.
      pos = stop;
      const uint32_t id = set.ids[best];
      auto token_it = map_r_.find(id);
      if (token_it == map_r_.end()) continue;
      const AddedToken& token = token_it->second;
      if (token.single_word) {
        // True at the edge of the text or next to a non-word character. "cat" as a single word is
        // thus refused inside "concat".
        bool start_space = start == 0 || !ends_with_word(sentence.substr(0, start));
        bool stop_space = stop == sentence.size() || !starts_with_word(sentence.substr(stop));
        if (!start_space || !stop_space) continue;
      }
      // Bounded by start_offset so that the widened range cannot reach back into the previous
      // token.
      if (token.lstrip) start = std::max(trailing_space_start(sentence.substr(0, start)), start_offset);
      if (token.rstrip) stop += leading_space_end(sentence.substr(stop));
      if (start_offset < start) splits.push_back({std::nullopt, {start_offset, start}});
      splits.push_back({id, {start, stop}});
      start_offset = stop;
    }
  }
  if (start_offset != sentence.size()) splits.push_back({std::nullopt, {start_offset, sentence.size()}});
  return splits;
}

std::vector<Split> AddedVocabulary::split_with_indices(NormalizedString sentence, const MatchSet& set) const {
  std::vector<Split> out;
  for (const auto& [id, range] : find_matches(sentence.get(), set)) {
    auto slice = sentence.slice_normalized(range.first, range.second);
    if (!slice) continue;
    if (id) {
      // The token's text is the normalized slice, including any space taken in by stripping, and
      // its offsets are relative to that slice. It is copied before the slice is moved.
      std::string value = slice->get();
      size_t len = value.size();
      out.push_back({std::move(*slice), std::vector<Token>{{*id, std::move(value), {0, len}}}});
    } else {
      out.push_back({std::move(*slice), std::nullopt});
    }
  }
  return out;
}

// Neither callback returns an error, so the results of the two splits are dropped. The order
// matters: raw patterns have to be sought before normalizing can change the text.
PreTokenizedString AddedVocabulary::extract_and_normalize(std::string text, const Normalizer* normalizer) const {
  PreTokenizedString pre(std::move(text));
  (void)pre.split([&](NormalizedString s) -> Result<std::vector<Split>> {
    return split_with_indices(std::move(s), plain_);
  });
  (void)pre.split([&](NormalizedString s) -> Result<std::vector<Split>> {
    if (normalizer != nullptr) normalizer->normalize(s);
    return split_with_indices(std::move(s), normalized_);
  });
  return pre;
}

}  // namespace nuvrel::tok

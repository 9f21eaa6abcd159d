/*
 * Builds a tokenizer from JSON text and runs input through its stages. Loading goes from from_file
 * through from_json, which fills an Impl with the normalizer, pre-tokenizer, model and
 * post-processor and loads the added tokens last, since these need the model and normalizer.
 * Encoding checks the UTF-8, lets encode_sequence cut the text and collect tokens, and ends with
 * finish, which runs the post-processor. Tokenizer holds the Impl as a shared pointer to const, so
 * copies of a tokenizer share one loaded pipeline.
 */
#include "core/tokenizer/tokenizer.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/tokenizer/added_vocabulary.h"
#include "core/tokenizer/json_fields.h"
#include "core/tokenizer/models.h"
#include "core/tokenizer/pipeline.h"
#include "core/tokenizer/tokenizer_json.h"

namespace nuvrel {

using tok::AddedVocabulary;
using tok::Model;
using tok::Normalizer;
using tok::PostProcessor;
using tok::PreTokenizer;

// The normalizer, pre_tokenizer and post_processor are null when the file leaves them out or sets
// them to null, so they are tested before use. The model is used without a test: from_json returns
// no Tokenizer until it is set.
struct Tokenizer::Impl {
  std::unique_ptr<Normalizer> normalizer;
  std::unique_ptr<PreTokenizer> pre_tokenizer;
  std::unique_ptr<Model> model;
  std::unique_ptr<PostProcessor> post_processor;
  AddedVocabulary added;

  // Tokens of one sequence; every token's word is `word` when given, else
  // the index of the piece it came from.
  Result<Encoding> encode_sequence(std::string_view text, std::optional<uint32_t> word) const {
    // Added tokens are looked for before the pre-tokenizer and the model run, and the normalizer
    // passed here may be null.
    tok::PreTokenizedString pre = added.extract_and_normalize(std::string(text), normalizer.get());
    if (pre_tokenizer) {
      if (auto r = pre_tokenizer->pre_tokenize(pre); !r) return std::unexpected(r.error());
    }
    Encoding out;
    const auto& splits = pre.splits();
    // The index counts every split, including one that yields no token, so the word ids of a whole
    // text can have gaps.
    for (size_t idx = 0; idx < splits.size(); ++idx) {
      const auto& split = splits[idx];
      std::vector<tok::Token> model_tokens;
      // Points either at the tokens a split already carries, which then bypass the model, or at
      // model_tokens. That vector is declared outside the branch because the loop below still
      // reads it.
      const std::vector<tok::Token>* tokens = nullptr;
      if (split.tokens) {
        tokens = &*split.tokens;
      } else {
        auto r = model->tokenize(split.normalized.get());
        if (!r) return std::unexpected(r.error());
        model_tokens = std::move(*r);
        tokens = &model_tokens;
      }
      // The model counts offsets within the split's normalized text. They are first mapped back to
      // the split's original text, then moved by the split's start in the input: a split starting
      // at byte 6 whose token maps to (0, 3) gives (6, 9).
      const size_t shift = split.normalized.offsets_original().first;
      for (const auto& token : *tokens) {
        std::pair<size_t, size_t> offsets = token.offsets;
        if (auto o = split.normalized.convert_normalized_to_original(token.offsets.first, token.offsets.second)) {
          offsets = {shift + o->first, shift + o->second};
        }
        out.ids.push_back(token.id);
        out.tokens.push_back(token.value);
        out.offsets.push_back(offsets);
        out.type_ids.push_back(0);
        out.special_tokens_mask.push_back(0);
        out.attention_mask.push_back(1);
        out.word_ids.push_back(word ? *word : static_cast<uint32_t>(idx));
      }
    }
    return out;
  }

  // Without a post-processor the encoding passes through unchanged and add_special_tokens has no
  // effect.
  Result<Encoding> finish(Encoding encoding, bool add_special_tokens, const tok::OffsetSource& source) const {
    if (post_processor) post_processor->process(encoding, add_special_tokens, source);
    return encoding;
  }
};

namespace {

// A string "type" decides; one that is missing or not a string leaves the kind to be inferred from
// the contents. Merges and scores are looked up in the tables because the JSON reader keeps them
// out of j. Merges come first, so a model that has them is read as BPE.
Result<std::unique_ptr<Model>> parse_any_model(const nlohmann::json& j, tok::ModelTables& tables) {
  if (!j.is_object()) return fail("\"model\" is not a JSON object");
  std::string type;
  if (auto it = j.find("type"); it != j.end() && it->is_string()) {
    type = it->get<std::string>();
  } else if (tables.merges) {
    type = "BPE";
  } else if (tables.vocab_scores) {
    type = "Unigram";
  } else if (j.contains("max_input_chars_per_word") || j.contains("continuing_subword_prefix")) {
    type = "WordPiece";
  } else {
    return fail("\"model\" has no \"type\"");
  }
  if (type == "Unigram") return tok::parse_unigram(j, tables);
  if (type == "BPE") return tok::parse_bpe(j, tables);
  if (type == "WordPiece") return tok::parse_wordpiece(j, tables);
  return fail("unsupported model type \"{}\"", type);
}

// Both encode methods call this before encode_sequence, so the later stages work on valid UTF-8.
Result<void> check_text(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("the text to tokenize is not valid UTF-8");
  return {};
}

}  // namespace

Result<Tokenizer> Tokenizer::from_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read tokenizer file {}", path_display(path));
  std::string text;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  // An empty file skips the read and goes on as empty text, which from_json refuses as invalid
  // JSON. A failed seek gives a size of -1 and also skips it, but leaves the stream in a failed
  // state, as a short read does, and the test below catches both.
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(text.data(), size);
  }
  if (!in) return fail("cannot read tokenizer file {}", path_display(path));
  auto tokenizer = from_json(text);
  if (!tokenizer) return fail("{}: {}", path_display(path), error_text(tokenizer.error()));
  return tokenizer;
}

Result<Tokenizer> Tokenizer::from_json(std::string_view json_text) {
  auto parsed = tok::parse_tokenizer_json(json_text);
  if (!parsed) return std::unexpected(parsed.error());
  const nlohmann::json& j = parsed->document;
  if (!j.is_object()) return fail("not valid tokenizer JSON: the top level is not an object");
  // The JSON accessors throw when a value has another type than the one asked for. The handler at
  // the end turns that into an ordinary error, so callers deal with Result alone.
  try {
    // A missing version is accepted, but one that is present must be the string "1.0"; the number
    // 1.0 is refused.
    if (auto it = j.find("version"); it != j.end() && !(it->is_string() && it->get<std::string>() == "1.0")) {
      return fail("unknown tokenizer version {}", it->dump());
    }
    auto impl = std::make_shared<Impl>();
    if (auto it = j.find("normalizer"); it != j.end() && !it->is_null()) {
      auto n = tok::parse_normalizer(*it);
      if (!n) return std::unexpected(n.error());
      impl->normalizer = std::move(*n);
    }
    if (auto it = j.find("pre_tokenizer"); it != j.end() && !it->is_null()) {
      auto p = tok::parse_pre_tokenizer(*it);
      if (!p) return std::unexpected(p.error());
      impl->pre_tokenizer = std::move(*p);
    }
    auto model_it = j.find("model");
    if (model_it == j.end()) return fail("not valid tokenizer JSON: no \"model\"");
    auto model = parse_any_model(*model_it, parsed->tables);
    if (!model) return std::unexpected(model.error());
    impl->model = std::move(*model);
    if (auto it = j.find("post_processor"); it != j.end() && !it->is_null()) {
      auto p = tok::parse_post_processor(*it);
      if (!p) return std::unexpected(p.error());
      impl->post_processor = std::move(*p);
    }
    if (auto it = j.find("added_tokens"); it != j.end() && !it->is_null()) {
      if (auto r = impl->added.load(*it, *impl->model, impl->normalizer.get()); !r) return std::unexpected(r.error());
    }
    return Tokenizer(std::move(impl));
  } catch (const std::exception& e) {
    return fail("not valid tokenizer JSON: {}", e.what());
  }
}

Result<Encoding> Tokenizer::encode(std::string_view text, bool add_special_tokens) const {
  if (auto r = check_text(text); !r) return std::unexpected(r.error());
  auto encoding = impl_->encode_sequence(text, std::nullopt);
  if (!encoding) return encoding;
  return impl_->finish(std::move(*encoding), add_special_tokens, tok::OffsetSource{text, nullptr});
}

// Joins the words' encodings before finish runs, so the post-processor sees one sequence instead
// of one per word. Each word's index is passed down as its word id: {"a", "b"} with one token each
// gives word ids 0 and 1. An empty list still goes through finish.
Result<Encoding> Tokenizer::encode_words(const std::vector<std::string>& words, bool add_special_tokens) const {
  Encoding merged;
  for (size_t i = 0; i < words.size(); ++i) {
    if (auto r = check_text(words[i]); !r) return std::unexpected(r.error());
    auto e = impl_->encode_sequence(words[i], static_cast<uint32_t>(i));
    if (!e) return e;
    // Encoding's vectors are parallel, so a field added to it needs a line here as well as in
    // encode_sequence.
    auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    append(merged.ids, e->ids);
    append(merged.tokens, e->tokens);
    append(merged.offsets, e->offsets);
    append(merged.type_ids, e->type_ids);
    append(merged.special_tokens_mask, e->special_tokens_mask);
    append(merged.attention_mask, e->attention_mask);
    append(merged.word_ids, e->word_ids);
  }
  return impl_->finish(std::move(merged), add_special_tokens, tok::OffsetSource{{}, &words});
}

std::optional<uint32_t> Tokenizer::token_to_id(std::string_view token) const {
  return impl_->added.token_to_id(token, *impl_->model);
}

// Added tokens are asked first, so they win over a model entry with the same id.
std::optional<std::string> Tokenizer::id_to_token(uint32_t id) const {
  if (auto t = impl_->added.id_to_token(id)) return t;
  return impl_->model->id_to_token(id);
}

}  // namespace nuvrel

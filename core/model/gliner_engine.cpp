/*
 * Turns texts and labels into one padded batch of model inputs, runs the ONNX session on it and
 * maps the logits back to byte ranges in each text. Decoding walks the logits by row, start word
 * and span width, the same order in which the span tensors are filled, so those two loops must
 * change together. A batch has to be decoded with the logits that came from running it. Loading
 * builds the session, splitter and tokenizer once into a constant state that copies of the engine
 * share. Errors come back as results, and each step stops at the first one.
 */
#include "core/model/gliner_engine.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <unordered_set>

#include "core/base/unicode_regex.h"
#include "core/base/utf8.h"
#include "core/tokenizer/tokenizer.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

// "a-b_c" is one word, while "a--b" gives four: "a", "-", "-" and "b", since a joining hyphen must
// be followed directly by a word character.
constexpr const char* kWordPattern = R"(\w+(?:[-_]\w+)*|\S)";
constexpr const char* kEntityToken = "<<ENT>>";
constexpr const char* kSeparatorToken = "<<SEP>>";
constexpr int kIntraOpThreads = 4;
constexpr int kAllGraphOptimizations = 99;

// `prepare` picks these names by position, 0 to 5, so a change of order here would put a name on
// the wrong tensor.
const std::vector<std::string> kInputNames = {"input_ids",    "attention_mask", "words_mask",
                                              "text_lengths", "span_idx",       "span_mask"};
constexpr const char* kOutputName = "logits";

// A logit of 0 gives 0.5; at the default threshold of 0.3, logits from about -0.85 upwards pass.
float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// No token of a usual vocabulary spans more bytes than this.
constexpr size_t kMaxTokenBytes = 32;

// A word is tokenized only as far as the model can take it: an over-long
// word forms an input of its own that keeps only its first `max_tokens`
// tokens, which lie within its first `max_tokens` x kMaxTokenBytes bytes.
// Tokenizing the rest would cost hundreds of bytes of memory per byte of a
// word megabytes long (a file that is one word), for nothing. The cut falls
// on a character boundary; the word's own range in the text stays whole.
std::string_view word_to_tokenize(std::string_view word, size_t max_tokens) {
  // The division comes first because `max_tokens` is SIZE_MAX when no limit is set, and the
  // product would then overflow. With 512 tokens, words of up to 16384 bytes pass whole.
  if (max_tokens > SIZE_MAX / kMaxTokenBytes || word.size() <= max_tokens * kMaxTokenBytes) return word;
  size_t cut = max_tokens * kMaxTokenBytes;
  while (cut > 0 && !is_char_boundary(word, cut)) --cut;
  return word.substr(0, cut);
}

// One model input before padding.
struct RowTokens {
  // Both vectors keep the same length. The mask holds a word's number within the row, counted from
  // 1, at that word's first token, and 0 at the prompt, the special tokens and a word's later
  // tokens.
  std::vector<int64_t> ids;
  std::vector<int64_t> words_mask;
};

// A span that passed the threshold, in words of its text.
struct Candidate {
  // Counted over all words of the text, not from the start of a row, so that candidates from
  // different rows can be compared.
  size_t first = 0;
  size_t last = 0;  // inclusive
  size_t label = 0;
  float probability = 0;
};

// The prompt as words of their own: each label after an entity token, then
// the separator. The tokenizer's pre-tokenizer cuts each label further.
std::vector<std::string> prompt_words(const std::vector<std::string>& labels) {
  // Two labels "person" and "city" give five words: <<ENT>>, person, <<ENT>>, city, <<SEP>>.
  // `prepare` relies on the size of this list to tell prompt words from text words.
  std::vector<std::string> prompt;
  for (const std::string& label : labels) {
    prompt.push_back(kEntityToken);
    prompt.push_back(label);
  }
  prompt.push_back(kSeparatorToken);
  return prompt;
}

// Words are tokenized this many at a time when only their counts are
// wanted, so that counting a text of millions of words takes little memory.
constexpr size_t kCountingChunk = 4096;

}  // namespace

struct WordSplitter::Impl {
  UnicodeRegex regex;
};

Result<WordSplitter> WordSplitter::create() {
  auto regex = UnicodeRegex::compile(kWordPattern);
  if (!regex) return std::unexpected(std::move(regex.error()));
  return WordSplitter(std::make_shared<const Impl>(Impl{std::move(*regex)}));
}

std::vector<std::pair<size_t, size_t>> WordSplitter::split(std::string_view text) const {
  std::vector<std::pair<size_t, size_t>> words;
  // Both branches of the pattern take at least one character, so no range is empty, and a text of
  // white space alone gives an empty list.
  for (RegexMatches m(impl_->regex, text); m.next();) words.emplace_back(m.start(), m.end());
  return words;
}

struct GlinerEngine::Impl {
  GlinerParams params;
  OnnxSession session;
  WordSplitter splitter;
  Tokenizer tokenizer;
};

const GlinerParams& GlinerEngine::params() const { return impl_->params; }

Result<GlinerEngine> load_gliner_engine(const fs::path& folder) {
  const fs::path tokenizer_path = folder / "tokenizer.json";
  const fs::path model_path = folder / "model_quint8.onnx";
  // Checked before anything is loaded, so that a missing file is reported by its path and without
  // the "GLiNER load" prefix.
  for (const fs::path& file : {tokenizer_path, model_path}) {
    std::error_code ec;  // attributes that cannot be read count as missing
    if (!fs::is_regular_file(file, ec)) return fail("model file missing: {}", path_display(file));
  }
  auto load_failed = [](CoreError cause) {
    // The text must be made before `cause` is moved into the new error on the next line.
    std::string text = "GLiNER load: " + error_text(cause);
    return std::unexpected(error_with_context(std::move(cause), std::move(text)));
  };
  SessionConfig config;
  config.intra_op_threads = kIntraOpThreads;
  config.graph_optimization_level = kAllGraphOptimizations;
  auto session = OnnxSession::create(model_path, config);
  if (!session) return load_failed(std::move(session.error()));
  auto splitter = WordSplitter::create();
  if (!splitter) return load_failed(std::move(splitter.error()));
  auto tokenizer = Tokenizer::from_file(tokenizer_path);
  if (!tokenizer) return load_failed(std::move(tokenizer.error()));
  return GlinerEngine(std::make_shared<const GlinerEngine::Impl>(
      GlinerEngine::Impl{GlinerParams{}, std::move(*session), std::move(*splitter), std::move(*tokenizer)}));
}

// Tokenizes each text once behind the prompt, finds which tokens belong to which word, and cuts
// the words into runs that fit the model. Each run becomes a row with its own copy of the prompt
// and the closing special tokens; at the end all rows are padded to one length and the span
// tensors are filled.
Result<SpanBatch> GlinerEngine::prepare(const std::vector<std::string>& texts,
                                        const std::vector<std::string>& labels) const {
  const GlinerParams& params = impl_->params;
  if (texts.empty()) return fail("no input text");
  if (labels.empty()) return fail("no label");

  SpanBatch batch;
  if (params.duplicate_labels) {
    batch.labels = labels;
  } else {
    // Holds views into the caller's strings, which outlive it. The first of equal labels stays, so
    // {a, b, a} becomes {a, b}, and label positions in the logits refer to that shortened list.
    std::unordered_set<std::string_view> seen;
    for (const std::string& label : labels) {
      if (seen.insert(label).second) batch.labels.push_back(label);
    }
  }
  const std::vector<std::string> prompt = prompt_words(batch.labels);
  // From here on the name means this count, two per label plus one, and hides the function of the
  // same name.
  const size_t prompt_words = prompt.size();
  const size_t max_tokens = params.max_tokens.value_or(SIZE_MAX);

  std::vector<RowTokens> row_tokens;
  // One entry per text, even for a text without words: `decode` sizes its result by this list, so
  // answers stay lined up with the input texts.
  batch.words.resize(texts.size());
  for (size_t t = 0; t < texts.size(); ++t) {
    const std::string& text = texts[t];
    auto& words = batch.words[t];
    words = impl_->splitter.split(text);
    if (words.empty()) continue;

    // In the encoding, word ids below `prompt_words` belong to the prompt, and id `prompt_words` +
    // w is word w of the text.
    std::vector<std::string> sequence = prompt;
    sequence.reserve(prompt_words + words.size());
    for (const auto& [start, end] : words) {
      sequence.emplace_back(word_to_tokenize(std::string_view(text).substr(start, end - start), max_tokens));
    }
    auto encoded = impl_->tokenizer.encode_words(sequence, true);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    const Encoding& enc = *encoded;

    // Tokens of each text word; the tokens before the first word and after
    // the last are the tokenizer's own special tokens.
    const size_t n_tokens = enc.ids.size();
    // SIZE_MAX as the start marks a word for which no token has been seen yet.
    std::vector<std::pair<size_t, size_t>> word_tokens(words.size(), {SIZE_MAX, 0});
    // Example: one special token, <<ENT>>, person, <<SEP>>, two one-token words and a closing
    // special token make 7 tokens. Then `lead_end` is 1, `prompt_end` 4 and `trail_begin` 6, so 4
    // + 1 = 5 tokens are fixed, and a limit of 512 leaves 507 for text.
    size_t lead_end = n_tokens, trail_begin = 0, prompt_end = SIZE_MAX;
    for (size_t i = 0; i < n_tokens; ++i) {
      if (!enc.word_ids[i]) continue;
      const size_t w = *enc.word_ids[i];
      lead_end = std::min(lead_end, i);
      trail_begin = i + 1;
      if (w < prompt_words) continue;
      prompt_end = std::min(prompt_end, i);
      auto& range = word_tokens[w - prompt_words];
      range.first = std::min(range.first, i);
      range.second = i + 1;
    }
    if (lead_end == n_tokens) return fail("the tokenizer gave no token for the prompt");
    // None of the text's words gave a token, so the prompt runs up to the closing special tokens.
    if (prompt_end == SIZE_MAX) prompt_end = trail_begin;
    size_t at = prompt_end;  // words without tokens get an empty range in place
    for (auto& range : word_tokens) {
      if (range.first == SIZE_MAX) range = {at, at};
      at = range.second;
    }

    const size_t fixed = prompt_end + (n_tokens - trail_begin);
    // Must come before the subtraction below: the values are unsigned, so a larger `fixed` would
    // wrap round to a huge budget.
    if (fixed >= max_tokens) {
      return fail("the prompt of {} labels takes {} tokens, leaving none of the model's {} for the text",
                  batch.labels.size(), fixed, max_tokens);
    }
    const size_t budget = max_tokens - fixed;

    // Cut the words into runs that fit the budget. A word longer than the
    // whole budget forms a run of its own and keeps only its first tokens.
    size_t first = 0;
    while (first < words.size()) {
      size_t last = first, used = 0;
      while (last < words.size()) {
        const size_t cost = word_tokens[last].second - word_tokens[last].first;
        // With a budget of 10 and words costing 4, 5 and 3, the run stops at 9 and the third word
        // opens the next row. The `last > first` test lets the first word in whatever it costs;
        // without it an over-long word would leave the run empty and the outer loop would not
        // advance.
        if (last > first && used + cost > budget) break;
        used += cost;
        ++last;
      }
      RowTokens row;
      auto append = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) row.ids.push_back(enc.ids[i]);
        // New places in the mask start as 0; the caller then marks the first token of a word.
        row.words_mask.resize(row.ids.size(), 0);
      };
      append(0, prompt_end);
      for (size_t w = first; w < last; ++w) {
        const auto [from, to] = word_tokens[w];
        // `fixed` + `budget` is the token limit, so this is what remains after the tokens already
        // in the row and the closing ones still to come. For the first word it equals the budget:
        // a word of 600 tokens with 507 free keeps 507.
        const size_t room = fixed + budget - (n_tokens - trail_begin) - row.ids.size();
        const size_t take = std::min(to - from, room);
        // A word without tokens gets no mark but still counts in the row's `word_count`, so the
        // numbers of later words do not shift.
        if (take == 0) continue;
        const size_t mark = row.ids.size();
        append(from, from + take);
        // Counted from 1 because 0 means that no word starts here. In a row that begins at word
        // 40, word 42 gets 3.
        row.words_mask[mark] = static_cast<int64_t>(w - first + 1);
      }
      append(trail_begin, n_tokens);
      batch.rows.push_back({t, first, last - first});
      batch.max_words = std::max(batch.max_words, last - first);
      row_tokens.push_back(std::move(row));
      first = last;
    }
  }
  // No text had a word. The tensors stay empty, and `run` and `decode` both test for this case
  // first.
  if (batch.rows.empty()) return batch;

  const auto rows = static_cast<int64_t>(batch.rows.size());
  size_t longest = 0;
  for (const RowTokens& r : row_tokens) longest = std::max(longest, r.ids.size());
  const auto seq = static_cast<int64_t>(longest);
  const size_t widths = params.max_span_words;
  // Each start word has one place per width, whether or not the span fits: 20 words and 12 widths
  // make 240 spans.
  const auto spans = static_cast<int64_t>(batch.max_words * widths);

  Tensor ids{kInputNames[0], TensorType::kInt64, {rows, seq}, {}, {}, {}};
  Tensor attention{kInputNames[1], TensorType::kInt64, {rows, seq}, {}, {}, {}};
  Tensor words_mask{kInputNames[2], TensorType::kInt64, {rows, seq}, {}, {}, {}};
  Tensor lengths{kInputNames[3], TensorType::kInt64, {rows, 1}, {}, {}, {}};
  Tensor span_idx{kInputNames[4], TensorType::kInt64, {rows, spans, 2}, {}, {}, {}};
  Tensor span_mask{kInputNames[5], TensorType::kBool, {rows, spans}, {}, {}, {}};
  ids.ints.reserve(rows * seq);
  attention.ints.reserve(rows * seq);
  words_mask.ints.reserve(rows * seq);
  span_idx.ints.reserve(rows * spans * 2);
  span_mask.bools.reserve(rows * spans);
  for (size_t r = 0; r < batch.rows.size(); ++r) {
    const RowTokens& row = row_tokens[r];
    const size_t pad = longest - row.ids.size();
    ids.ints.insert(ids.ints.end(), row.ids.begin(), row.ids.end());
    // Rows are padded at the end with id 0, and the attention mask is 0 there, so real tokens keep
    // their positions.
    ids.ints.insert(ids.ints.end(), pad, 0);
    attention.ints.insert(attention.ints.end(), row.ids.size(), 1);
    attention.ints.insert(attention.ints.end(), pad, 0);
    words_mask.ints.insert(words_mask.ints.end(), row.words_mask.begin(), row.words_mask.end());
    words_mask.ints.insert(words_mask.ints.end(), pad, 0);
    const size_t n = batch.rows[r].word_count;
    lengths.ints.push_back(static_cast<int64_t>(n));
    // Runs to the batch's longest row, not to this row's own `n`, because the tensor needs the
    // same number of spans in every row.
    for (size_t i = 0; i < batch.max_words; ++i) {
      for (size_t k = 0; k < widths; ++k) {
        // Spans past the row's words point at word 0, so that a model that
        // gathers word vectors by these indices stays inside its input.
        const bool inside = i + k < n;
        span_idx.ints.push_back(inside ? static_cast<int64_t>(i) : 0);
        span_idx.ints.push_back(inside ? static_cast<int64_t>(i + k) : 0);
        // In a row of 3 words, start word 1 gives the spans (1, 1) and (1, 2); its further widths
        // become (0, 0) with mask 0.
        span_mask.bools.push_back(inside ? 1 : 0);
      }
    }
  }
  batch.tensors = {std::move(ids),    std::move(attention), std::move(words_mask),
                   std::move(lengths), std::move(span_idx),  std::move(span_mask)};
  return batch;
}

Result<Tensor> GlinerEngine::run(const SpanBatch& batch) const {
  if (batch.rows.empty()) {
    // Such a batch has no tensors to feed, so the session is left out.
    return Tensor{kOutputName, TensorType::kFloat, {0, 0, static_cast<int64_t>(impl_->params.max_span_words),
                                                    static_cast<int64_t>(batch.labels.size())}, {}, {}, {}};
  }
  auto outputs = impl_->session.run(batch.tensors, {kOutputName});
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  if (outputs->size() != 1) return fail("the model answered {} outputs for one", outputs->size());
  return std::move(outputs->front());
}

// Collects the spans that reach the threshold, row by row, into one list per text, settles clashes
// within each text, and turns the remaining word positions into byte ranges.
Result<SpanPredictions> GlinerEngine::decode(const SpanBatch& batch, const Tensor& logits) const {
  const GlinerParams& params = impl_->params;
  SpanPredictions result(batch.words.size());
  if (batch.rows.empty()) return result;

  const size_t widths = params.max_span_words;
  const size_t n_labels = batch.labels.size();
  const std::vector<int64_t> expected = {static_cast<int64_t>(batch.rows.size()),
                                         static_cast<int64_t>(batch.max_words), static_cast<int64_t>(widths),
                                         static_cast<int64_t>(n_labels)};
  // The scores are read below through a raw pointer, so the shape and the number of values must
  // both match first; otherwise the reads could leave the buffer.
  if (logits.type != TensorType::kFloat || logits.shape != expected || logits.floats.size() != logits.element_count()) {
    return fail("the model answered logits of shape [{}] where [{}] was expected", fmt::join(logits.shape, ", "),
                fmt::join(expected, ", "));
  }

  std::vector<std::vector<Candidate>> candidates(batch.words.size());
  for (size_t r = 0; r < batch.rows.size(); ++r) {
    const SpanBatch::Row& row = batch.rows[r];
    for (size_t i = 0; i < row.word_count; ++i) {
      // Spans that run past the row's last word are skipped; they are the ones `prepare` masked
      // out.
      for (size_t k = 0; k < widths && i + k < row.word_count; ++k) {
        // With 20 words, 12 widths and 3 labels, row 1, start word 2 and k = 1 give ((1 x 20 + 2)
        // x 12 + 1) x 3 = 795, the place of the span's first label.
        const float* scores = logits.floats.data() + ((r * batch.max_words + i) * widths + k) * n_labels;
        auto add = [&](size_t c) {
          const float p = sigmoid(scores[c]);
          // A NaN fails this comparison, so it cannot get into the sort below, whose ordering it
          // would break.
          if (p >= params.threshold) {
            // Adding `first_word` turns positions in the row into positions in the text: in a row
            // that begins at word 40, i = 2 and k = 1 mean words 42 to 43.
            candidates[row.text].push_back({row.first_word + i, row.first_word + i + k, c, p});
          }
        };
        if (params.multiple_labels) {
          for (size_t c = 0; c < n_labels; ++c) add(c);
        } else {
          // One label per span: the best one, the earlier label on a tie.
          add(static_cast<size_t>(std::max_element(scores, scores + n_labels) - scores));
        }
      }
    }
  }

  for (size_t t = 0; t < candidates.size(); ++t) {
    auto& found = candidates[t];
    // The later comparisons break ties by position and label, so equal probabilities give the same
    // order, and thus the same spans kept, on every run.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
      if (a.probability != b.probability) return a.probability > b.probability;
      if (a.first != b.first) return a.first < b.first;
      if (a.last != b.last) return a.last < b.last;
      return a.label < b.label;
    });
    // Greedy by falling probability: a span is kept unless it clashes with
    // one kept before. Flat output allows no overlap at all; otherwise only
    // partial overlaps clash, and the same span under a second label clashes
    // unless several labels per span are allowed.
    auto clashes = [&](const Candidate& a, const Candidate& b) {
      // Tested before the flat rule, so where several labels are allowed, one span can stay under
      // two labels even in flat output.
      if (a.first == b.first && a.last == b.last) return !params.multiple_labels;
      // Both ends are inclusive: words 3 to 5 and 5 to 6 overlap at word 5. Without flat output, 4
      // to 4 may stay beside 3 to 5 because it is nested, while 4 to 6 may not.
      const bool overlap = a.first <= b.last && b.first <= a.last;
      if (!overlap) return false;
      if (params.flat_entities) return true;
      const bool nested = (a.first <= b.first && b.last <= a.last) || (b.first <= a.first && a.last <= b.last);
      return !nested;
    };
    std::vector<Candidate> kept;
    for (const Candidate& c : found) {
      if (std::none_of(kept.begin(), kept.end(), [&](const Candidate& k) { return clashes(c, k); })) {
        kept.push_back(c);
      }
    }
    // The kept spans are still in order of probability; callers are promised order by start.
    std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
      return a.first != b.first ? a.first < b.first : a.last < b.last;
    });
    const auto& words = batch.words[t];
    for (const Candidate& c : kept) {
      // `last` is inclusive, so the range ends where that word ends and takes in the space between
      // words: words at 0-4 and 5-10 give 0-10.
      result[t].push_back({words[c.first].first, words[c.last].second, batch.labels[c.label], c.probability});
    }
  }
  return result;
}

// Encodes the prompt alone, with labels reduced and special tokens added as in `prepare`; the
// limit less that count is what remains for text.
Result<size_t> GlinerEngine::text_token_budget(const std::vector<std::string>& labels) const {
  const size_t max_tokens = impl_->params.max_tokens.value_or(SIZE_MAX);
  if (labels.empty()) return fail("no label");
  std::vector<std::string> unique;
  std::unordered_set<std::string_view> seen;
  for (const std::string& label : labels) {
    if (impl_->params.duplicate_labels || seen.insert(label).second) unique.push_back(label);
  }
  auto encoded = impl_->tokenizer.encode_words(prompt_words(unique), true);
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  const size_t fixed = encoded->ids.size();
  if (fixed >= max_tokens) {
    return fail("the prompt of {} labels takes {} tokens, leaving none of the model's {} for the text",
                unique.size(), fixed, max_tokens);
  }
  return max_tokens - fixed;
}

// Special tokens are left out here, as they belong to the input and not to a word. An over-long
// word is counted only over the part that `prepare` would tokenize, and that count may still
// exceed the budget.
Result<std::vector<size_t>> GlinerEngine::token_counts(std::string_view text,
                                                       const std::vector<std::pair<size_t, size_t>>& words) const {
  const size_t max_tokens = impl_->params.max_tokens.value_or(SIZE_MAX);
  std::vector<size_t> counts(words.size(), 0);
  std::vector<std::string> chunk;
  for (size_t first = 0; first < words.size(); first += kCountingChunk) {
    const size_t last = std::min(words.size(), first + kCountingChunk);
    chunk.clear();
    for (size_t w = first; w < last; ++w) {
      chunk.emplace_back(word_to_tokenize(text.substr(words[w].first, words[w].second - words[w].first), max_tokens));
    }
    auto encoded = impl_->tokenizer.encode_words(chunk, false);
    if (!encoded) return std::unexpected(std::move(encoded.error()));
    for (const auto& word : encoded->word_ids) {
      // Word ids start again at 0 in each chunk, so id 5 in the second chunk is word 4096 + 5 =
      // 4101. A word without tokens keeps its count of 0.
      if (word && *word < last - first) ++counts[first + *word];
    }
  }
  return counts;
}

std::vector<std::pair<size_t, size_t>> GlinerEngine::split_words(std::string_view text) const {
  return impl_->splitter.split(text);
}

// The batch is kept until the end because `decode` needs its rows, words and labels to place the
// logits in the texts.
Result<SpanPredictions> GlinerEngine::infer(const std::vector<std::string>& texts,
                                            const std::vector<std::string>& labels) const {
  auto batch = prepare(texts, labels);
  if (!batch) return std::unexpected(std::move(batch.error()));
  auto logits = run(*batch);
  if (!logits) return std::unexpected(std::move(logits.error()));
  return decode(*batch, *logits);
}

}  // namespace nuvrel

#include "core/detect/detection.h"

#include <algorithm>
#include <array>
#include <optional>

#include <utf8proc.h>

#include "core/base/unicode_regex.h"
#include "core/base/utf8.h"
#include "core/detect/rule_scanner.h"
#include "platform/unicode_text.h"

namespace nuvrel {
namespace {

constexpr size_t kWindowWords = 300;
constexpr size_t kWindowStep = 270;
constexpr size_t kBatchWindows = 4;
constexpr size_t kMinTermChars = 2;
constexpr float kTermConfidence = 1.0f;
constexpr const char* kTermLabel = "term";

bool is_white_space(utf8proc_int32_t c) { return c >= 0 && platform::is_unicode_white_space(static_cast<char32_t>(c)); }

// The character at `at` and its length in bytes; an ill-formed byte counts
// as a one-byte character that is no letter and no space.
std::pair<utf8proc_int32_t, size_t> char_at(std::string_view text, size_t at) {
  utf8proc_int32_t c = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                  static_cast<utf8proc_ssize_t>(text.size() - at), &c);
  if (n <= 0) return {-1, 1};
  return {c, static_cast<size_t>(n)};
}

std::vector<std::pair<size_t, size_t>> white_space_words(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> words;
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t start = kNone;
  for (size_t at = 0; at < text.size();) {
    const auto [c, len] = char_at(text, at);
    if (is_white_space(c)) {
      if (start != kNone) words.emplace_back(start, at);
      start = kNone;
    } else if (start == kNone) {
      start = at;
    }
    at += len;
  }
  if (start != kNone) words.emplace_back(start, text.size());
  return words;
}

// A piece of text that windows hold whole, with the tokens it takes.
struct WindowUnit {
  size_t start = 0;
  size_t end = 0;
  size_t tokens = 0;
};

// Cuts text[start, end) into pieces of at most `bytes` bytes, on character
// boundaries.
void cut_into_pieces(std::string_view text, size_t start, size_t end, size_t bytes,
                     std::vector<std::pair<size_t, size_t>>& out) {
  while (start < end) {
    size_t cut = std::min(end, start + bytes);
    while (cut > start + 1 && !is_char_boundary(text, cut)) --cut;
    while (!is_char_boundary(text, cut)) ++cut;  // a character longer than `bytes`
    out.emplace_back(start, cut);
    start = cut;
  }
}

// The white-space words of the text, each with the tokens its model words
// take; a word taking more than `budget` is replaced by its model words, and
// a model word taking more by pieces small enough for one input (no token
// stands for less than a byte, and a word adds at most one token of its own).
Result<std::vector<WindowUnit>> window_units(const GlinerEngine& engine, std::string_view text, size_t budget) {
  const auto words = white_space_words(text);
  std::vector<std::pair<size_t, size_t>> model_words;
  std::vector<size_t> first_of(words.size() + 1, 0);  // index of each white-space word's first model word
  for (size_t w = 0; w < words.size(); ++w) {
    first_of[w] = model_words.size();
    const auto [start, end] = words[w];
    for (auto [a, b] : engine.split_words(text.substr(start, end - start))) model_words.emplace_back(start + a, start + b);
  }
  first_of[words.size()] = model_words.size();
  auto counts = engine.token_counts(text, model_words);
  if (!counts) return std::unexpected(std::move(counts.error()));

  std::vector<WindowUnit> units;
  std::vector<std::pair<size_t, size_t>> pieces;
  for (size_t w = 0; w < words.size(); ++w) {
    size_t tokens = 0;
    for (size_t m = first_of[w]; m < first_of[w + 1]; ++m) tokens += (*counts)[m];
    if (tokens <= budget) {
      units.push_back({words[w].first, words[w].second, tokens});
      continue;
    }
    // Characters outside every model word (none, with the splitter's
    // pattern) go with the model word before them.
    size_t at = words[w].first;
    for (size_t m = first_of[w]; m < first_of[w + 1]; ++m) {
      const size_t end = m + 1 < first_of[w + 1] ? model_words[m + 1].first : words[w].second;
      if ((*counts)[m] <= budget) {
        units.push_back({at, end, (*counts)[m]});
      } else {
        pieces.clear();
        cut_into_pieces(text, at, end, std::max<size_t>(1, budget - 1), pieces);
        for (const auto& [a, b] : pieces) {
          // A piece may cut a model word in two: count it as the model will
          // see it, split into words again.
          std::vector<std::pair<size_t, size_t>> piece_words;
          for (auto [pa, pb] : engine.split_words(text.substr(a, b - a))) piece_words.emplace_back(a + pa, a + pb);
          auto piece_counts = engine.token_counts(text, piece_words);
          if (!piece_counts) return std::unexpected(std::move(piece_counts.error()));
          size_t piece_tokens = 0;
          for (size_t c : *piece_counts) piece_tokens += c;
          units.push_back({a, b, piece_tokens});
        }
      }
      at = end;
    }
  }
  return units;
}

// A letter or digit in ASCII, or any character above U+007F that is
// Alphabetic or Numeric; not the underscore.
bool is_alphanumeric(std::string_view character) {
  static const auto pattern = UnicodeRegex::compile(R"([A-Za-z0-9]|(?=[^\x00-\x7F])[\p{Alphabetic}\p{N}])");
  if (!pattern || character.empty()) return false;
  RegexMatches m(*pattern, character);
  return m.next() && m.start() == 0 && m.end() == character.size();
}

// The literal pattern of one always-redact term, nullopt when the term is to
// be skipped.
std::optional<std::string> term_pattern(std::string_view raw_term) {
  const std::string_view term = platform::trim_unicode_white_space(raw_term);
  std::vector<std::pair<size_t, size_t>> chars;  // offset and length of each character
  for (size_t at = 0; at < term.size();) {
    const size_t len = char_at(term, at).second;
    chars.emplace_back(at, len);
    at += len;
  }
  if (chars.size() < kMinTermChars) return std::nullopt;

  std::string pattern;
  const auto first = term.substr(chars.front().first, chars.front().second);
  const auto last = term.substr(chars.back().first, chars.back().second);
  if (is_alphanumeric(first)) pattern += R"(\b)";
  for (const auto& [at, len] : chars) {
    const unsigned char b = static_cast<unsigned char>(term[at]);
    // A backslash before any ASCII character other than a letter or digit
    // makes it literal, whatever it would have meant.
    const bool ascii_alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (len == 1 && b > 0x20 && b < 0x7F && !ascii_alnum) pattern += '\\';
    pattern.append(term.substr(at, len));
  }
  if (is_alphanumeric(last)) pattern += R"(\b)";
  return pattern;
}

void add_term_entities(std::vector<Entity>& found, std::string_view text, const std::vector<std::string>& terms) {
  for (const std::string& term : terms) {
    const auto pattern = term_pattern(term);
    if (!pattern) continue;
    auto regex = UnicodeRegex::compile(*pattern, /*caseless=*/true);
    if (!regex) continue;
    for (RegexMatches m(*regex, text); m.next();) {
      add_rule_span(found, text, m.start(), m.end(), kTermLabel, CategoryKey::custom, kTermConfidence);
    }
  }
}

// Runs the model over the windows, in batches, appending its entities.
// Answers an error, or nothing (also when told to stop).
std::optional<CoreError> add_model_entities(std::vector<Entity>& found, const GlinerEngine& engine,
                                            std::string_view text, const std::vector<std::string>& labels,
                                            const DetectProgress& progress) {
  auto fitted = model_windows(engine, text, labels);
  if (!fitted) return error_with_context(fitted.error(), "GLiNER input: " + error_text(fitted.error()));
  const auto& windows = *fitted;
  const size_t total = windows.size();
  for (size_t done = 0; done < total;) {
    const size_t count = std::min(kBatchWindows, total - done);
    std::vector<std::string> texts;
    for (size_t i = done; i < done + count; ++i) {
      texts.emplace_back(text.substr(windows[i].first, windows[i].second - windows[i].first));
    }
    auto batch = engine.prepare(texts, labels);
    if (!batch) return error_with_context(batch.error(), "GLiNER input: " + error_text(batch.error()));
    auto logits = engine.run(*batch);
    if (!logits) return error_with_context(logits.error(), "GLiNER inference: " + error_text(logits.error()));
    auto spans = engine.decode(*batch, *logits);
    if (!spans) return error_with_context(spans.error(), "GLiNER inference: " + error_text(spans.error()));
    for (size_t i = 0; i < count && i < spans->size(); ++i) {
      const auto [window_start, window_end] = windows[done + i];
      for (const SpanPrediction& span : (*spans)[i]) {
        const auto category = category_of_label(span.label);
        if (!category) return error_from_message("model returned unknown label");
        if (span.start >= span.end || span.end > window_end - window_start) {
          return error_from_message("GLiNER inference: a span lies outside its window");
        }
        found.push_back(Entity::make(text, window_start + span.start, window_start + span.end, span.label, *category,
                                     span.probability, EntitySource::Ml));
      }
    }
    done += count;
    if (progress && !progress(done, total)) break;
  }
  return std::nullopt;
}

}  // namespace

std::vector<Entity> merge_entities(std::vector<Entity> found, std::string_view text) {
  std::stable_sort(found.begin(), found.end(), [](const Entity& a, const Entity& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
  std::vector<Entity> merged;
  std::array<std::optional<size_t>, kCategoryCount> last_of{};
  for (Entity& e : found) {
    auto& last = last_of[static_cast<size_t>(e.category)];
    if (last && e.start < merged[*last].end) {
      Entity& k = merged[*last];
      if (e.end > k.end) {
        k.end = e.end;
        k.text = std::string(text.substr(k.start, k.end - k.start));
      }
      k.confidence = std::max(k.confidence, e.confidence);
      if (e.source == EntitySource::Rule && k.source == EntitySource::Ml) {
        k.source = EntitySource::Rule;
        k.label = e.label;
      }
      continue;
    }
    merged.push_back(std::move(e));
    last = merged.size() - 1;
  }
  return merged;
}

std::vector<std::pair<size_t, size_t>> detection_windows(std::string_view text) {
  const auto words = white_space_words(text);
  std::vector<std::pair<size_t, size_t>> windows;
  const size_t n = words.size();
  if (n == 0) return windows;
  for (size_t off = 0;; off += kWindowStep) {
    const size_t last = std::min(off + kWindowWords, n) - 1;
    windows.emplace_back(words[off].first, words[last].second);
    if (off + kWindowWords >= n) break;
  }
  return windows;
}

Result<std::vector<std::pair<size_t, size_t>>> model_windows(const GlinerEngine& engine, std::string_view text,
                                                             const std::vector<std::string>& labels) {
  auto budget = engine.text_token_budget(labels);
  if (!budget) return std::unexpected(std::move(budget.error()));
  auto units = window_units(engine, text, *budget);
  if (!units) return std::unexpected(std::move(units.error()));

  std::vector<std::pair<size_t, size_t>> windows;
  const size_t n = units->size();
  for (size_t off = 0; off < n;) {
    size_t end = off, tokens = 0;
    while (end < n && end - off < kWindowWords && (end == off || tokens + (*units)[end].tokens <= *budget)) {
      tokens += (*units)[end].tokens;
      ++end;
    }
    windows.emplace_back((*units)[off].start, (*units)[end - 1].end);
    if (end == n) break;
    // A full window steps on by 270 of its 300 words; a shorter one keeps
    // the same share of overlap.
    const size_t taken = end - off;
    off += std::max<size_t>(1, taken - taken * (kWindowWords - kWindowStep) / kWindowWords);
  }
  return windows;
}

Result<std::vector<Entity>> detect_entities(const GlinerEngine& engine, std::string_view text,
                                            const DetectOptions& options) {
  const std::vector<std::string> labels = labels_for_categories(options.categories);
  std::vector<Entity> found = scan_rules(text, options.categories);
  add_term_entities(found, text, options.terms);
  if (!labels.empty()) {
    if (auto error = add_model_entities(found, engine, text, labels, options.progress)) {
      return std::unexpected(std::move(*error));
    }
  }
  return merge_entities(std::move(found), text);
}

}  // namespace nuvrel

/*
 * Compiles patterns with Oniguruma and turns its searches into a list of pieces that covers the
 * text in order. Every compile goes through one mutex, which also guards the library's one-time
 * setup; searching takes no lock. The compiled pattern sits behind a shared pointer, so copies of
 * an OnigRegex use the same one.
 */
#include "core/tokenizer/onig_regex.h"

// Oniguruma's UChar clashes with other Unicode libraries' names.
#define ONIG_ESCAPE_UCHAR_COLLISION
#include <oniguruma.h>

#include <mutex>

#include "core/tokenizer/unicode_text.h"

namespace nuvrel::tok {

namespace {

std::mutex& onig_mutex() {
  static std::mutex m;
  return m;
}

const OnigUChar* bytes(std::string_view s) { return reinterpret_cast<const OnigUChar*>(s.data()); }

}  // namespace

// Owns the Oniguruma pattern and frees it when the last OnigRegex sharing it goes away.
struct OnigRegex::Compiled {
  regex_t* regex = nullptr;
  ~Compiled() {
    if (regex != nullptr) onig_free(regex);
  }
};

Result<OnigRegex> OnigRegex::compile(std::string_view pattern) {
  auto compiled = std::make_shared<Compiled>();
  OnigErrorInfo info{};
  int rc;
  {
    std::lock_guard lock(onig_mutex());
    static bool initialized = [] {
      OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
      onig_initialize(encodings, 1);
      return true;
    }();
    (void)initialized;
    rc = onig_new(&compiled->regex, bytes(pattern), bytes(pattern) + pattern.size(), ONIG_OPTION_NONE,
                  ONIG_ENCODING_UTF8, ONIG_SYNTAX_DEFAULT, &info);
  }
  if (rc != ONIG_NORMAL) {
    OnigUChar message[ONIG_MAX_ERROR_MESSAGE_LEN];
    onig_error_code_to_str(message, rc, &info);
    // Keeps the destructor from freeing a pattern that was never built.
    compiled->regex = nullptr;
    return fail("invalid regular expression {:?}: {}", std::string(pattern), reinterpret_cast<const char*>(message));
  }
  return OnigRegex(std::move(compiled));
}

Result<OnigRegex> OnigRegex::compile_literal(std::string_view literal) {
  std::string escaped;
  escaped.reserve(literal.size() * 2);
  for (char ch : literal) {
    auto b = static_cast<unsigned char>(ch);
    bool alnum = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    // Letters and digits stay bare because a backslash would give some a meaning, as in \d. Bytes
    // from 0x80 up are parts of longer characters and must not be split. "a.b" becomes "a\.b".
    if (b < 0x80 && !alnum && b > 0x20) escaped.push_back('\\');
    escaped.push_back(ch);
  }
  return compile(escaped);
}

Matches OnigRegex::find_matches(std::string_view text) const {
  Matches out;
  if (text.empty()) {
    out.push_back({{0, 0}, false});
    return out;
  }
  OnigRegion* region = onig_region_new();
  const OnigUChar* str = bytes(text);
  const OnigUChar* end = str + text.size();
  size_t last_end = 0;
  bool have_last_match = false;
  size_t last_match_end = 0;
  size_t prev = 0;
  while (last_end <= text.size()) {
    // The search moves its start but keeps `str` as the beginning, so look-behind and \A still see
    // the whole text. For a* on "baa" the pieces are [0,0) matched, [0,1) unmatched and [1,3)
    // matched.
    int r = onig_search(compiled_->regex, str, end, str + last_end, end, region, ONIG_OPTION_NONE);
    if (r < 0) break;
    auto s = static_cast<size_t>(region->beg[0]);
    auto e = static_cast<size_t>(region->end[0]);
    if (s == e && have_last_match && last_match_end == e) {
      // An empty match right after the previous one: step over a character.
      if (last_end >= text.size()) {
        // Moves past the end, which stops the loop.
        last_end += 1;
      } else {
        last_end += char_len_from_lead(static_cast<unsigned char>(text[last_end]));
      }
      continue;
    }
    last_end = e;
    last_match_end = e;
    have_last_match = true;
    if (prev != s) out.push_back({{prev, s}, false});
    out.push_back({{s, e}, true});
    prev = e;
  }
  onig_region_free(region, 1);
  if (prev != text.size()) out.push_back({{prev, text.size()}, false});
  return out;
}

bool is_regex_word_char(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static const auto word = OnigRegex::compile("\\A[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\p{Join_Control}]");
  if (!word) return false;
  std::string s;
  append_utf8(s, c);
  auto m = word->find_matches(s);
  // Without a match the front piece is the unmatched text, so its flag must be checked.
  return !m.empty() && m.front().second && m.front().first.first == 0;
}

}  // namespace nuvrel::tok

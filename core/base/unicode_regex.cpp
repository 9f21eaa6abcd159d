#include "core/base/unicode_regex.h"

#include <algorithm>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace nuvrel {

namespace {

// Unicode's word character (the compatibility property \w of Unicode regular
// expressions). PCRE2's own \w under UCP is letters, numbers and '_' only: it
// misses combining marks and other connectors, and wrongly takes in numbers
// such as '²' that are not decimal digits.
constexpr std::string_view kWordSet = kUnicodeWordClass.substr(1, kUnicodeWordClass.size() - 2);

// The JIT's own stack (32 KiB on the machine stack) is enough for ordinary
// text; a pattern that backtracks deeply over a long run gets this much.
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 8 * 1024 * 1024;

std::string compile_error_text(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "unknown error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

size_t next_char_start(std::string_view text, size_t pos) {
  ++pos;
  while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  return pos;
}

}  // namespace

std::string with_unicode_word_classes(std::string_view pattern) {
  const std::string word = "[" + std::string(kWordSet) + "]";
  const std::string non_word = "[^" + std::string(kWordSet) + "]";
  const std::string boundary = "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
  const std::string non_boundary = "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";

  std::string out;
  out.reserve(pattern.size());
  bool in_class = false;
  bool in_quote = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (in_quote) {
      if (c == '\\' && i + 1 < pattern.size() && pattern[i + 1] == 'E') {
        in_quote = false;
        out += "\\E";
        ++i;
      } else {
        out += c;
      }
      continue;
    }
    if (c == '\\' && i + 1 < pattern.size()) {
      const char e = pattern[i + 1];
      ++i;
      if (e == 'Q') {
        in_quote = true;
        out += "\\Q";
      } else if (!in_class && e == 'w') {
        out += word;
      } else if (!in_class && e == 'W') {
        out += non_word;
      } else if (!in_class && e == 'b') {
        out += boundary;
      } else if (!in_class && e == 'B') {
        out += non_boundary;
      } else {
        out += c;
        out += e;
        // \cX takes the next character as its own, whatever it is.
        if (e == 'c' && i + 1 < pattern.size()) out += pattern[++i];
      }
      continue;
    }
    if (in_class) {
      if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
        const size_t close = pattern.find(":]", i + 2);
        if (close != std::string_view::npos) {
          out.append(pattern.substr(i, close + 2 - i));
          i = close + 1;
          continue;
        }
      }
      if (c == ']') in_class = false;
      out += c;
      continue;
    }
    if (c == '[') {
      in_class = true;
      out += c;
      // A ']' right after the opening (or after '^') is a literal.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') out += pattern[++i];
      continue;
    }
    if (c == '(' && pattern.substr(i, 3) == "(?#") {
      const size_t close = pattern.find(')', i);
      const size_t stop = close == std::string_view::npos ? pattern.size() : close + 1;
      out.append(pattern.substr(i, stop - i));
      i = stop - 1;
      continue;
    }
    out += c;
  }
  return out;
}

struct UnicodeRegex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

UnicodeRegex::UnicodeRegex(std::unique_ptr<Code> code) : code_(std::move(code)) {}
UnicodeRegex::UnicodeRegex(UnicodeRegex&&) noexcept = default;
UnicodeRegex& UnicodeRegex::operator=(UnicodeRegex&&) noexcept = default;
UnicodeRegex::~UnicodeRegex() = default;

Result<UnicodeRegex> UnicodeRegex::compile(std::string_view pattern, bool caseless) {
  const std::string translated = with_unicode_word_classes(pattern);
  // MATCH_INVALID_UTF makes ill-formed input safe to match without a
  // validity check on every call (which would make repeated matching over a
  // large text quadratic).
  uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  if (caseless) options |= PCRE2_CASELESS;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options,
                                   &error, &error_offset, nullptr);
  if (code == nullptr) return std::unexpected(error_from_cause("pcre2", compile_error_text(error)));
  auto owned = std::make_unique<Code>();
  owned->code = code;
  // Without JIT support matching falls back to the interpreter: slower, same results.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return UnicodeRegex(std::move(owned));
}

size_t UnicodeRegex::group_count() const {
  uint32_t count = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
  return count;
}

struct RegexMatches::State {
  const pcre2_code* code;
  std::string_view full_text;
  std::string_view text;  // the part of full_text searched
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  size_t position = 0;
  bool done = false;

  ~State() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    pcre2_jit_stack_free(jit_stack);
  }

  int run(uint32_t options) {
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), position, options, data,
                       context);
  }

  // One search from `position`, falling back to a larger JIT stack and then
  // to the interpreter when a search runs out of room.
  int search() {
    int rc = run(0);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      if (context == nullptr) context = pcre2_match_context_create(nullptr);
      if (jit_stack == nullptr) jit_stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
      if (context != nullptr && jit_stack != nullptr) {
        pcre2_jit_stack_assign(context, nullptr, jit_stack);
        rc = run(0);
      }
    }
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) rc = run(PCRE2_NO_JIT);
    return rc;
  }
};

RegexMatches::RegexMatches(const UnicodeRegex& regex, std::string_view text) : state_(std::make_unique<State>()) {
  state_->code = regex.code_->code;
  state_->full_text = text;
  state_->text = text;
  state_->data = pcre2_match_data_create_from_pattern(state_->code, nullptr);
  state_->done = state_->data == nullptr;
}

RegexMatches::~RegexMatches() = default;

bool RegexMatches::next() {
  State& s = *state_;
  while (!s.done && s.position <= s.text.size()) {
    const int rc = s.search();
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      // Even the interpreter hit its limits: no decision is possible here,
      // so searching goes on from the next character rather than failing.
      s.position = next_char_start(s.text, s.position);
      continue;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(s.data);
    // An empty match must not be found again at the same place.
    s.position = ov[1] > ov[0] ? ov[1] : next_char_start(s.text, ov[1]);
    return true;
  }
  s.done = true;
  return false;
}

void RegexMatches::restart(size_t from, size_t to) {
  State& s = *state_;
  s.text = s.full_text.substr(0, std::min(to, s.full_text.size()));
  s.position = from;
  s.done = s.data == nullptr;
}

size_t RegexMatches::start(size_t group) const {
  if (group >= pcre2_get_ovector_count(state_->data)) return npos;
  const PCRE2_SIZE v = pcre2_get_ovector_pointer(state_->data)[2 * group];
  return v == PCRE2_UNSET ? npos : v;
}

size_t RegexMatches::end(size_t group) const {
  if (group >= pcre2_get_ovector_count(state_->data)) return npos;
  const PCRE2_SIZE v = pcre2_get_ovector_pointer(state_->data)[2 * group + 1];
  return v == PCRE2_UNSET ? npos : v;
}

std::string_view RegexMatches::group(size_t group) const {
  const size_t s = start(group);
  if (s == npos) return {};
  return state_->full_text.substr(s, end(group) - s);
}

}  // namespace nuvrel

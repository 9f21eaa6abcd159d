/*
 * Removes home folders and account names from a text, cuts texts to a byte limit and measures
 * UTF-8 characters, all inside the caller's memory. scrub_in_place makes a Pattern of each usable
 * value, and replace_all compacts the buffer with it, each pass handing its new length to the
 * next. Homes go before names, because a name pass would break up the very paths the home passes
 * look for.
 */
#include "telemetry/crash_text.h"

#include "telemetry/crash_report.h"

namespace nuvrel::telemetry {
namespace {

bool is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t length = utf8_char_length(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// What one replacement looks for: `value` between an optional leading and
// trailing separator, with each backslash of `value` read as a forward
// slash when `as_slashes` is set.
struct Pattern {
  char lead = 0;
  std::string_view value;
  bool as_slashes = false;
  char trail = 0;

  size_t size() const { return value.size() + (lead != 0) + (trail != 0); }

  bool matches(const char* at) const {
    size_t i = 0;
    if (lead != 0 && at[i++] != lead) return false;
    for (char c : value) {
      if (as_slashes && c == '\\') c = '/';
      if (at[i++] != c) return false;
    }
    return trail == 0 || at[i] == trail;
  }
};

// Replaces every occurrence, left to right without overlaps; `replacement`
// is never longer than the pattern, so the text only shrinks.
size_t replace_all(char* text, size_t length, const Pattern& pattern, std::string_view replacement) {
  // `need` must not be 0, or a match would never advance `read`; the minimum lengths in
  // scrub_in_place see to that. `write` never passes `read`, so no unread byte is overwritten:
  // with home "/home/ann", "/home/ann/x" shrinks from 11 bytes to the 3 of "~/x".
  size_t need = pattern.size();
  size_t read = 0;
  size_t write = 0;
  while (read < length) {
    if (length - read >= need && pattern.matches(text + read)) {
      for (char c : replacement) text[write++] = c;
      read += need;
    } else {
      text[write++] = text[read++];
    }
  }
  return write;
}

// A value that begins or ends inside a character could match part of one in the text and leave
// broken UTF-8 behind.
bool usable(std::string_view value, size_t minimum) { return value.size() >= minimum && is_utf8(value); }

}  // namespace

size_t utf8_char_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  size_t length;
  // Only the second byte's range depends on the lead: E0 80 would be overlong, ED A0 a surrogate,
  // F0 80 overlong and F4 90 beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  if (at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

size_t scrub_in_place(char* text, size_t length, const ScrubValues& values) {
  for (std::string_view home : {values.user_profile, values.home}) {
    if (!usable(home, 4)) continue;
    length = replace_all(text, length, {.value = home}, "~");
    length = replace_all(text, length, {.value = home, .as_slashes = true}, "~");
  }
  for (std::string_view name : {values.user_name, values.user}) {
    if (!usable(name, 3)) continue;
    // The separators keep "ann" from matching inside "planning".
    length = replace_all(text, length, {.lead = '\\', .value = name, .trail = '\\'}, "\\~\\");
    length = replace_all(text, length, {.lead = '/', .value = name, .trail = '/'}, "/~/");
  }
  return length;
}

std::string_view cut_at_char_boundary(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // text[limit] exists, as the text is longer than the limit. Bytes 61 C3 A9 with limit 2 step
  // back from A9 to C3 and keep only 61.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace nuvrel::telemetry

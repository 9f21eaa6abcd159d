/*
 * Decodes UTF-8 into characters, classifies and lowercases them, finds grapheme boundaries and
 * brings text into the four Unicode normal forms. normalize_with_changes runs decompose and, for
 * the composed forms, recompose, which looks up pairs in a CompositionTable built on first use.
 * Each output character carries a change that ties it to the source: 0 stands in for one source
 * character, +1 is an extra one, and a negative value counts source characters absorbed.
 */
#include "core/tokenizer/unicode_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace nuvrel::tok {

std::vector<char32_t> decode_chars(std::string_view s) {
  std::vector<char32_t> out;
  // A character takes at least one byte, so the byte count is enough room.
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) out.push_back(next_char(s, pos));
  return out;
}

namespace {

utf8proc_category_t category(char32_t c) {
  return static_cast<utf8proc_category_t>(utf8proc_category(static_cast<utf8proc_int32_t>(c)));
}

int combining_class(char32_t c) {
  // No character below U+0300 has a combining class other than 0, so the lookup is skipped.
  if (c < 0x300) return 0;
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(c))->combining_class;
}

// Hangul syllable arithmetic (composition of L+V and LV+T jamo).
constexpr char32_t kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
// This makes 21 * 28 = 588 syllables for each leading consonant and 19 * 588 = 11172 in all.
// kTBase lies one before the first trailing consonant, so index 0 means that there is none.
constexpr int kLCount = 19, kVCount = 21, kTCount = 28, kNCount = kVCount * kTCount, kSCount = kLCount * kNCount;

std::string utf8_of(const std::vector<char32_t>& cs) {
  std::string s;
  for (char32_t c : cs) append_utf8(s, c);
  return s;
}

// The primary composite of a pair, as canonical composition defines it. Built
// once from the decomposition data: a composite belongs in the table when
// composing its own full decomposition gives it back, which leaves out
// singletons, non-starter decompositions and composition exclusions.
class CompositionTable {
 public:
  CompositionTable() {
    for (char32_t cp = 0xC0; cp < 0x30000; ++cp) {
      // compose() works Hangul out by arithmetic, so these syllables need no entries.
      if (cp >= kSBase && cp < kSBase + kSCount) continue;
      const auto* prop = utf8proc_get_property(static_cast<utf8proc_int32_t>(cp));
      // Skips characters without a decomposition and those whose decomposition is only a
      // compatibility one, which composition must not undo.
      if (prop->decomp_seqindex == UINT16_MAX || prop->decomp_type != 0) continue;
      utf8proc_int32_t buf[8];
      int last = 0;
      auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buf, 8, UTF8PROC_DECOMPOSE, &last);
      if (n < 2 || n > 8) continue;
      std::vector<char32_t> full(buf, buf + n);
      if (nfc_single(full) != cp) continue;
      // The table holds pairs, but a full decomposition can be longer. U+1EA5 decomposes to U+0061
      // U+0302 U+0301; the head composes to U+00E2, so the pair stored is (U+00E2, U+0301).
      // recompose gets there the same way, one mark at a time.
      std::vector<char32_t> head(full.begin(), full.end() - 1);
      char32_t first = head.size() == 1 ? head[0] : nfc_single(head);
      if (first == 0) continue;
      pairs_.emplace(key(first, full.back()), cp);
    }
  }

  // Returns 0 when the pair has no composite. U+1112 and U+1161 give 0xAC00 + (18 * 21 + 0) * 28 =
  // U+D558; adding U+11AB, which is 4 past kTBase, gives U+D55C. The remainder test admits only
  // syllables that have no trailing consonant yet.
  char32_t compose(char32_t a, char32_t b) const {
    if (a >= kLBase && a < kLBase + kLCount && b >= kVBase && b < kVBase + kVCount) {
      return kSBase + ((a - kLBase) * kVCount + (b - kVBase)) * kTCount;
    }
    if (a >= kSBase && a < kSBase + kSCount && (a - kSBase) % kTCount == 0 && b > kTBase &&
        b < kTBase + kTCount) {
      return a + (b - kTBase);
    }
    auto it = pairs_.find(key(a, b));
    return it == pairs_.end() ? 0 : it->second;
  }

 private:
  static uint64_t key(char32_t a, char32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

  // The composed form of `cs` when it is one character, else 0.
  static char32_t nfc_single(const std::vector<char32_t>& cs) {
    std::string s = utf8_of(cs);
    // utf8proc returns a buffer from malloc, or null on failure, so it is released with std::free
    // once the character has been read.
    auto* out = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(s.c_str()));
    if (out == nullptr) return 0;
    std::string_view r(reinterpret_cast<const char*>(out));
    char32_t result = 0;
    if (!r.empty()) {
      size_t pos = 0;
      char32_t c = next_char(r, pos);
      if (pos == r.size()) result = c;
    }
    std::free(out);
    return result;
  }

  std::unordered_map<uint64_t, char32_t> pairs_;
};

// The local static is built on the first call, and C++ makes that safe when threads arrive
// together. Decomposed forms never pay for it.
const CompositionTable& composition_table() {
  static const CompositionTable table;
  return table;
}

struct Pending {
  int ccc;
  char32_t c;
  int64_t change;
};

// Canonical or compatibility decomposition, each character marked 0 when it
// is the first of its source character's decomposition and +1 otherwise,
// then put in canonical order (a stable sort of each run of non-starters).
std::vector<CharChange> decompose(std::string_view text, bool compat) {
  std::vector<Pending> buf;
  buf.reserve(text.size());
  size_t run_start = 0;
  // Sorts the marks gathered since the last starter. The sort must be stable, because marks of
  // equal class have to keep their order.
  auto sort_run = [&] {
    std::stable_sort(buf.begin() + static_cast<std::ptrdiff_t>(run_start), buf.end(),
                     [](const Pending& a, const Pending& b) { return a.ccc < b.ccc; });
    run_start = buf.size();
  };
  auto push = [&](char32_t d, bool first) {
    int ccc = combining_class(d);
    // The finished run is sorted before the starter is added. The starter then opens the next run,
    // where its class 0 keeps it in front: "a", U+0301 (230), U+0323 (220) becomes "a", U+0323,
    // U+0301.
    if (ccc == 0) sort_run();
    buf.push_back({ccc, d, first ? 0 : 1});
  };
  const utf8proc_option_t options =
      static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | (compat ? UTF8PROC_COMPAT : 0));
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = next_char(text, pos);
    // Nothing below U+00A0 has a decomposition, so such characters skip the library call.
    if (c < 0xA0) {
      push(c, true);
      continue;
    }
    utf8proc_int32_t out[32];
    int last = 0;
    auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), out, 32, options, &last);
    // An error or a result longer than the buffer leaves the character as it is.
    if (n <= 0 || n > 32) {
      push(c, true);
      continue;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) push(static_cast<char32_t>(out[i]), i == 0);
  }
  // The last run has no starter after it to trigger its sort.
  sort_run();
  std::vector<CharChange> result;
  result.reserve(buf.size());
  for (const auto& p : buf) result.push_back({p.c, p.change});
  return result;
}

// Canonical composition over a decomposed stream. A composed character
// carries the changes of both parts, less the one character it absorbs.
std::vector<CharChange> recompose(const std::vector<CharChange>& in) {
  const auto& table = composition_table();
  std::vector<CharChange> out;
  out.reserve(in.size());
  // Holds the marks after the current starter, the composee, that did not combine with it. They
  // are written after it, because the starter may still change. last_ccc is the class of the last
  // one held.
  std::vector<CharChange> buffer;
  bool has_composee = false;
  CharChange composee{0, 0};
  bool has_last_ccc = false;
  int last_ccc = 0;
  auto flush_buffer = [&] {
    out.insert(out.end(), buffer.begin(), buffer.end());
    buffer.clear();
  };
  for (const auto& item : in) {
    int ch_class = combining_class(item.c);
    if (!has_composee) {
      // Marks before the first starter have nothing to combine with and go straight to the output.
      if (ch_class != 0) {
        out.push_back(item);
        continue;
      }
      composee = item;
      has_composee = true;
      continue;
    }
    if (!has_last_ccc) {
      // Nothing stands between the composee and this character, so even two starters may combine,
      // as Hangul jamo do.
      char32_t r = table.compose(composee.c, item.c);
      if (r != 0) {
        // For "e" and U+0301 split from one source character the changes are 0 and 1, giving 0 + 1
        // - 1 = 0. If they were two characters in the source, 0 + 0 - 1 = -1 records the one that
        // was absorbed.
        composee = {r, composee.change + item.change - 1};
        continue;
      }
      if (ch_class == 0) {
        out.push_back(composee);
        composee = item;
        continue;
      }
      buffer.push_back(item);
      has_last_ccc = true;
      last_ccc = ch_class;
    } else {
      // A held mark of the same or a higher class blocks this one from the composee. A starter is
      // blocked by any held mark, so it ends the sequence and becomes the new composee.
      if (last_ccc >= ch_class) {
        if (ch_class == 0) {
          out.push_back(composee);
          flush_buffer();
          composee = item;
          has_last_ccc = false;
          continue;
        }
        buffer.push_back(item);
        last_ccc = ch_class;
        continue;
      }
      // A higher class than the last held mark is not blocked. In "e", U+0324 (220), U+0301 (230)
      // the first mark is held and the second still combines, giving U+00E9, U+0324. last_ccc
      // stays at 220, as the combined mark is not held.
      char32_t r = table.compose(composee.c, item.c);
      if (r != 0) {
        composee = {r, composee.change + item.change - 1};
        continue;
      }
      buffer.push_back(item);
      last_ccc = ch_class;
    }
  }
  if (has_composee) out.push_back(composee);
  flush_buffer();
  return out;
}

}  // namespace

bool is_whitespace(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  auto cat = category(c);
  return cat == UTF8PROC_CATEGORY_ND || cat == UTF8PROC_CATEGORY_NL || cat == UTF8PROC_CATEGORY_NO;
}

// The ASCII ranges also take in symbols such as "$" and "+", which Unicode does not class as
// punctuation. Beyond ASCII only the punctuation categories count, so "$" passes and the euro sign
// does not.
bool is_punctuation(char32_t c) {
  if (c < 0x80) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
  }
  auto cat = category(c);
  // Relies on utf8proc numbering its punctuation categories in one unbroken range from PC to PO.
  return cat >= UTF8PROC_CATEGORY_PC && cat <= UTF8PROC_CATEGORY_PO;
}

bool is_mark(char32_t c) {
  if (c < 0x300) return false;
  auto cat = category(c);
  return cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_MC || cat == UTF8PROC_CATEGORY_ME;
}

bool is_mark_nonspacing(char32_t c) { return c >= 0x300 && category(c) == UTF8PROC_CATEGORY_MN; }

// Tab and newline are control characters, so they satisfy both this and is_whitespace; where the
// two are used together, the order of the tests matters.
bool is_other(char32_t c) {
  auto cat = category(c);
  return cat == UTF8PROC_CATEGORY_CC || cat == UTF8PROC_CATEGORY_CF || cat == UTF8PROC_CATEGORY_CS ||
         cat == UTF8PROC_CATEGORY_CO || cat == UTF8PROC_CATEGORY_CN;
}

void append_lowercase(char32_t c, std::vector<CharChange>& out) {
  if (c < 0x80) {
    out.push_back({(c >= 'A' && c <= 'Z') ? c + 32 : c, 0});
    return;
  }
  // The one unconditional lowercase mapping to more than one character.
  if (c == 0x130) {
    out.push_back({U'i', 0});
    out.push_back({0x307, 1});
    return;
  }
  out.push_back({static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))), 0});
}

std::vector<CharChange> normalize_with_changes(std::string_view text, NormalForm form) {
  switch (form) {
    case NormalForm::kNFD:
      return decompose(text, false);
    case NormalForm::kNFKD:
      return decompose(text, true);
    case NormalForm::kNFC:
      return recompose(decompose(text, false));
    case NormalForm::kNFKC:
      return recompose(decompose(text, true));
  }
  return {};
}

// Returns byte offsets in rising order, the last being the text's size; empty text gives none. For
// "e", U+0301, "x" there is no break before the mark and one before "x", so the ends are 3 and 4.
std::vector<size_t> grapheme_ends(std::string_view text) {
  std::vector<size_t> ends;
  size_t pos = 0;
  // Carried from pair to pair, because some breaks depend on more than two characters, such as
  // those between flag emoji.
  utf8proc_int32_t state = 0;
  bool have_prev = false;
  char32_t prev = 0;
  while (pos < text.size()) {
    size_t start = pos;
    char32_t c = next_char(text, pos);
    if (have_prev &&
        utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev), static_cast<utf8proc_int32_t>(c),
                                         &state)) {
      ends.push_back(start);
    }
    prev = c;
    have_prev = true;
  }
  if (!text.empty()) ends.push_back(text.size());
  return ends;
}

}  // namespace nuvrel::tok

#include "core/ocr/skipped_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"
#include "core/ocr/unread_glyphs.h"

namespace nuvrel::ocr {
namespace {

// A skipped glyph is read as a character when it differs from the page's
// glyphs of it in at most kClearMatches of the cells, and lies at least
// 1 / kFarCloser times as far from those of every other character, and
// kFarther further (by its cells and its height, see apart). A scan's blur
// moves a few cells at the edges; glyphs of two characters that differ by
// a serif or a pixel of height lie a few hundredths apart or more. A glyph
// read is shown to be its character by the nearest alone, with no rival
// kept off, and must match closer, in at most kMatches of the cells: an m
// a scan broke in two, one part read "m", showed so, let the other part be
// read as an n ("example.conm" in Noto Serif at 23 pixels). The skipped 4
// of "ruiz47" in Liberation Sans at 25 pixels, scanned at 300 dpi, differs
// from the page's 28 other 4's in 0.082 of the cells and from every other
// character's glyphs in a third of them or more.
constexpr float kMatches = 0.08f;
constexpr float kClearMatches = 0.1f;
constexpr float kFarCloser = 0.4f;
constexpr float kFarther = 0.03f;
constexpr size_t kRareRival = 10;

// A scan's blur can move every glyph around a skipped one further from the
// page's glyphs of its character than kMatches. The skipped glyph then
// stands on its own evidence where the page prints its character in at
// least this many glyphs of its size: a part of a glyph a scan broke off
// can look like a small letter, but few of the page's glyphs share its
// size. Over 30 scanned sets, the skipped glyphs that were a lost letter
// matched 22 to 75 such glyphs, the parts of broken glyphs 2 to 16.
constexpr size_t kManyLikes = 20;

// A glyph nothing was read for, skipped between glyphs read or left out of
// a stretch of runs, is read as a character only where at least this share
// of the page's glyphs of it are of its size: a part of a glyph can stand
// in a run of its own, and where the recognizer read such parts as a
// character elsewhere on the page, they join its glyphs at a size of their
// own (the last stroke of an italic m read "i": 2 of the page's 16 i's).
constexpr float kUsualSize = 0.5f;

// A run read as one character is split where a column near its middle
// (within this share of its width from it) holds ink in at most this other
// share of its rows: the bar of a 4 reaching the next 4, the serifs of
// two l's. The strokes of one glyph cross its middle thicker.
constexpr float kJoinNearMiddle = 0.15f;
constexpr float kThinJoin = 0.25f;

// A letter with an ascender read in a run that rises less than this share
// of the skipped run beside it above that run's foot was read in a part of
// its glyph (an h's arch 11 pixels high beside its stem of 17): read
// whole, it rises as high as the ascenders, capitals and digits beside it,
// and small letters about two thirds as high.
constexpr float kBrokenStem = 0.8f;

bool alike_in_size(const InkGlyph& a, const InkGlyph& b) { return glyphs_alike(a.width, a.height, b.width, b.height); }

// The page's glyphs of one character, of one size and build.
struct Likes {
  CellMean cells;
  float heights = 0;  // summed
};

using ByCharacter = std::map<std::string_view, Likes>;

// The glyphs of the page read as one character each, taken together by
// character for each size and build a glyph is compared at. Worked out once
// a size: a page holds thousands of glyphs, most of them of a few sizes.
class PageGlyphs {
 public:
  void add(std::string_view text, const InkGlyph& g) {
    read_.emplace_back(text, &g);
    ++counts_[text];
  }

  // How many of the page's glyphs were read as `text`, of every size.
  size_t count(std::string_view text) const {
    const auto at = counts_.find(text);
    return at == counts_.end() ? 0 : at->second;
  }

  // The page's glyphs of the size and build of `g`, by character.
  const ByCharacter& alike(const InkGlyph& g) {
    auto [at, added] = by_size_.try_emplace({g.width, g.height});
    if (added) {
      for (const auto& [text, p] : read_) {
        if (!alike_in_size(*p, g)) continue;
        Likes& likes = at->second[text];
        likes.cells.add(p->cells);
        likes.heights += static_cast<float>(p->height);
      }
    }
    return at->second;
  }

 private:
  std::vector<std::pair<std::string_view, const InkGlyph*>> read_;
  std::map<std::pair<uint32_t, uint32_t>, ByCharacter> by_size_;
  std::map<std::string_view, size_t> counts_;
};

// How far `g` lies from `likes`: the share of the cells it differs in, and
// its height's difference from theirs as a share of its own. Cells alone
// cannot tell glyphs that differ in height alone apart: a sans face prints
// its capital I and its l as one stroke, the l a pixel or two taller.
float apart(const InkGlyph& g, const Likes& likes) {
  const float height = likes.heights / static_cast<float>(likes.cells.count());
  return likes.cells.distance(g.cells) + std::fabs(static_cast<float>(g.height) - height) / static_cast<float>(g.height);
}

// Whether at least kUsualSize of the page's glyphs of `text` are of the
// size and build of `g`.
bool printed_mostly_at(PageGlyphs& page, const InkGlyph& g, std::string_view text) {
  const ByCharacter& alike = page.alike(g);
  const auto likes = alike.find(text);
  return likes != alike.end() &&
         static_cast<float>(likes->second.cells.count()) >= kUsualSize * static_cast<float>(page.count(text));
}

// How near the page's glyphs of a character a glyph must lie to be shown
// to be it: nearest of all characters, matching their ink in kMatches of
// the cells (kNearest) or in kClearMatches, as far as a scan's blur moves
// a glyph (kNearestBlurred), or however far (kNearestOfAll); or in
// kClearMatches with no other character's lying nearly as near (kClearly).
enum class Match { kNearest, kNearestBlurred, kNearestOfAll, kClearly };

// The character the page's read glyphs show `g` to be, by `match`. Where
// `g` was itself read as `own`, it is left out of the glyphs of `own`.
std::optional<std::string_view> reading_of(const InkGlyph& g, PageGlyphs& page, Match match,
                                           std::optional<std::string_view> own = std::nullopt) {
  struct Candidate {
    std::string_view text;
    const Likes* likes;
    float apart;
  };
  std::vector<Candidate> candidates;
  Likes others;  // the glyphs of `own` but `g`
  for (const auto& [text, all] : page.alike(g)) {
    const Likes* likes = &all;
    if (text == own) {
      others = all;
      others.cells.remove(g.cells);
      others.heights -= static_cast<float>(g.height);
      likes = &others;
    }
    if (likes->cells.count() >= kLeastLikeGlyphs) candidates.push_back({text, likes, apart(g, *likes)});
  }
  // A character the page holds a tenth as many such glyphs of as another
  // lying as near is that one misread ("g" read twice for an l placed a
  // glyph off): it is no reading of `g` nor a rival to the other.
  auto misread = [&](const Candidate& c) {
    return std::ranges::any_of(candidates, [&](const Candidate& o) {
      return o.likes->cells.count() >= kRareRival * c.likes->cells.count() && o.apart - c.apart < kFarther;
    });
  };
  const Candidate* best = nullptr;
  float next = std::numeric_limits<float>::max();
  for (const Candidate& c : candidates) {
    if (misread(c)) continue;
    if (best == nullptr || c.apart < best->apart) {
      if (best != nullptr) next = best->apart;
      best = &c;
    } else {
      next = std::min(next, c.apart);
    }
  }
  const float bound = match == Match::kNearest        ? kMatches
                      : match == Match::kNearestOfAll ? std::numeric_limits<float>::max()
                                                      : kClearMatches;
  if (best == nullptr || best->likes->cells.distance(g.cells) > bound) return std::nullopt;
  if (match == Match::kClearly && (best->apart > kFarCloser * next || next - best->apart < kFarther)) {
    return std::nullopt;
  }
  return best->text;
}

// What the page shows the glyph `at` of `r` to be, against what was read
// there. The glyphs beside a skipped one, and the ones beyond them, must
// not be shown to be other than read, and one beside it at least must be
// shown to be what was read, or the characters may have been read a glyph
// off their own and the one that seems skipped was read after all. Shown
// means the nearest of all characters, not clearly so: beside a skipped
// "I" stands its twin, and an "I" and an "l" can differ by one serif.
// Nothing is shown against a reading the page holds too few other glyphs
// of: the twin of a skipped glyph may be the page's only other glyph of
// its character. A glyph nearer the page's glyphs of its reading than
// those of every other character, but not within kMatches (a scan's blur),
// is shown so only loosely.
enum class Shown { kAsRead, kLooselyAsRead, kUnknown, kOther };

// What the page shows `g`, read as `text`, to be; `among_page` where `g`
// is one of the page's glyphs of `text` (a glyph read one to a run), and
// so among its own character's glyphs, being alike in size to itself.
Shown shown_as(const InkGlyph& g, std::string_view text, PageGlyphs& page, bool among_page) {
  const ByCharacter& alike = page.alike(g);
  const auto own = alike.find(text);
  const std::optional<std::string_view> self = among_page ? std::optional(text) : std::nullopt;
  if (own == alike.end() || own->second.cells.count() < kLeastLikeGlyphs + (among_page ? 1 : 0)) {
    return Shown::kUnknown;
  }
  const std::optional<std::string_view> nearest = reading_of(g, page, Match::kNearest, self);
  if (nearest) return *nearest == text ? Shown::kAsRead : Shown::kOther;
  return reading_of(g, page, Match::kNearestOfAll, self) == text ? Shown::kLooselyAsRead : Shown::kUnknown;
}

Shown shown(const Reading& r, std::optional<size_t> at, PageGlyphs& page) {
  if (!at) return Shown::kUnknown;
  const InkGlyph& g = r.ink_glyphs[*at];
  return shown_as(g, r.path.chars[g.index].text, page, true);
}

// Whether the glyphs beside the skipped glyph `g`, read as `text`, are
// placed as read (see Shown). Where neither is shown so within kMatches, as
// on a scan that blurred them all, each measured one must be shown so
// loosely, and the page must print `text` in kManyLikes glyphs of the size
// of `g` ("exam le" in a scan of Noto Sans at 33 pixels, 300 dpi: its p
// 0.082 from the page's 34 p's, the m and the l beside it 0.138 and 0.222
// from theirs). The part of a glyph a scan broke in two that was read as
// the whole lies nearer another character: in Noto Serif Italic at 29
// pixels, 200 dpi, the left stroke of an n stood alone, like the page's
// 16 r's of its size, and the rest, read "n", nearer the page's m's.
bool placed_as_read(const Reading& r, const InkGlyph& g, std::string_view text, PageGlyphs& page) {
  const Shown left = shown(r, g.left, page);
  const Shown right = shown(r, g.right, page);
  if (left == Shown::kOther || right == Shown::kOther || shown(r, g.further_left, page) == Shown::kOther ||
      shown(r, g.further_right, page) == Shown::kOther) {
    return false;
  }
  if (left == Shown::kAsRead || right == Shown::kAsRead) return true;
  const ByCharacter& alike = page.alike(g);
  const auto likes = alike.find(text);
  return (g.left || g.right) && (!g.left || left == Shown::kLooselyAsRead) &&
         (!g.right || right == Shown::kLooselyAsRead) && likes != alike.end() &&
         likes->second.cells.count() >= kManyLikes;
}

// Whether `text` read for the skipped glyph `g` of `r` doubles a character
// read beside it whose glyph is not its like, or too low to tell. A glyph
// that breaks into two runs where a hairline joins its strokes (the arch
// of an "n" in a serif face at a low resolution, the bowl and the stem of
// a "d" in Liberation Mono at 21 pixels) leaves half of it unread beside
// the character, and that half can look like the same half of the page's
// others; two like glyphs are what the recognizer merges. Two like glyphs
// a scan blurred differ from each other as one differs from the page's
// others of its character (kClearMatches): the last two 2's of "4222" in
// DejaVu Sans at 31 pixels, 300 dpi, in 0.085 of their cells.
bool doubles_unlike(const Reading& r, const InkGlyph& g, std::string_view text) {
  if (g.unmeasured_left == text || g.unmeasured_right == text) return true;
  for (const std::optional<size_t> at : {g.left, g.right}) {
    if (!at) continue;
    const InkGlyph& beside = r.ink_glyphs[*at];
    if (r.path.chars[beside.index].text != text) continue;
    CellMean mean;
    mean.add(beside.cells);
    if (!alike_in_size(beside, g) || mean.distance(g.cells) > kClearMatches) return true;
  }
  return false;
}

// Whether `text`, read for the skipped glyph `g` of `r`, doubles the
// character read in the glyph beside it, each glyph beside it read so
// being of the size of `g` and shown by the page to be that character
// within a scan's blur of its glyphs (Match::kNearestBlurred), and no
// glyph beside or beyond shown to be other than read. The recognizer
// merges two like glyphs into one character, and a scan's blur moves each
// further from the page's glyphs of it, and from each other, than the
// neighbours of other skipped glyphs must lie: the 7's of "618-777-9309"
// in a scan of Noto Sans Mono at 25 pixels, 200 dpi, lie 0.073 and 0.087
// from the page's 7's and 0.105 from each other, and a quarter or more
// from every other character's glyphs. A glyph broken in two leaves a part
// unlike the page's glyphs of the character read in the other.
bool doubles_like(const Reading& r, const InkGlyph& g, std::string_view text, PageGlyphs& page) {
  if (g.crowded_left || g.crowded_right || g.unmeasured_left == text || g.unmeasured_right == text) return false;
  for (const std::optional<size_t> at : {g.left, g.right, g.further_left, g.further_right}) {
    if (shown(r, at, page) == Shown::kOther) return false;
  }
  bool doubles = false;
  for (const std::optional<size_t> at : {g.left, g.right}) {
    if (!at) continue;
    const InkGlyph& beside = r.ink_glyphs[*at];
    if (r.path.chars[beside.index].text != text) continue;
    if (!alike_in_size(beside, g) || reading_of(beside, page, Match::kNearestBlurred, text) != text) return false;
    doubles = true;
  }
  return doubles;
}

// The recognizer now and then reads a character a glyph off its own: the
// second 7 of "(477)" read where the ")" stands, nothing read in the 7's
// own glyph. Where the page shows the skipped glyph `g` clearly to be
// `text`, read in the glyph beside it, and that glyph clearly to be another
// character, while the glyph on the other side is shown to be as read and
// none beyond is shown to be other: the index of the character read beside
// and what its glyph is. Glyphs beyond on the other side may touch ("(4"
// in a serif face): the neighbour there vouches for the place.
std::optional<std::pair<size_t, std::string_view>> read_a_glyph_off(const Reading& r, const InkGlyph& g,
                                                                    std::string_view text, PageGlyphs& page) {
  for (const bool right : {true, false}) {
    // Of two glyphs skipped side by side, each has one glyph beside it.
    if (g.of_two == (right ? 1 : 2)) continue;
    const std::optional<size_t> at = right ? g.right : g.left;
    const std::optional<size_t> other = right ? g.left : g.right;
    if (!at || (right ? g.crowded_right : g.crowded_left) || r.path.chars[r.ink_glyphs[*at].index].text != text) {
      continue;
    }
    const std::optional<std::string_view> shown_as = reading_of(r.ink_glyphs[*at], page, Match::kClearly, text);
    // Where the character read beyond is the one the glyph shows, the
    // characters were placed a glyph off, not read so ("within" read right
    // but placed "w", "it", "h" in the glyphs of w, i and t).
    const size_t k = r.ink_glyphs[*at].index;
    const bool shifted = right ? k + 1 < r.path.chars.size() && r.path.chars[k + 1].text == shown_as
                               : k > 0 && r.path.chars[k - 1].text == shown_as;
    if (!shown_as || *shown_as == text || shifted || shown(r, other, page) != Shown::kAsRead ||
        shown(r, g.further_left, page) == Shown::kOther || shown(r, g.further_right, page) == Shown::kOther) {
      continue;
    }
    InkGlyph other_side = g;  // the skipped glyph with only the other neighbour
    (right ? other_side.right : other_side.left).reset();
    (right ? other_side.unmeasured_right : other_side.unmeasured_left) = {};
    if (doubles_unlike(r, other_side, text)) continue;
    return std::pair{r.ink_glyphs[*at].index, *shown_as};
  }
  return std::nullopt;
}

// The glyph of `s` nothing was read for, with the place it goes into the
// path of `r`, and what the page shows it to be. The glyphs beside the
// stretch must be shown to be what was read there, holding the stretch's
// ends. Left out, the glyph must let each character read in the stretch
// stand on a glyph the page does not show to be another, and those read
// beside it on glyphs the page shows to be what was read; then it must be
// clearly one character, a letter or a digit (see below for which glyphs
// and what size).
// Where the page lets more than one glyph be the one left out, each must
// make the stretch read alike (two l's side by side, either of which can
// be the one skipped), else the page cannot tell.
std::optional<std::pair<InkGlyph, std::string_view>> left_out_of(const Reading& r, const GlyphStretch& s,
                                                                 PageGlyphs& page) {
  const size_t n = s.glyphs.size() - 1;  // characters read there
  const std::vector<PathChar>& chars = r.path.chars;
  if (n == 0 || s.first_char + n >= chars.size()) return std::nullopt;
  // Characters read over their own glyphs around a skipped one are the
  // skipped glyphs' to read, by their checks, which refuse a part of a
  // glyph a scan broke off ("example" read "exarmple" in a scan of DejaVu
  // Serif Bold at 25 pixels without this, a part of the m read "r"): a
  // stretch is read only where a character stands on a glyph the page shows
  // to be another, the characters read a glyph off.
  if (std::ranges::none_of(s.placed, [&](const InkGlyph& g) {
        if (g.index >= chars.size()) return false;
        const std::string_view text = chars[g.index].text;
        const std::optional<std::string_view> shown_as = reading_of(g, page, Match::kNearest, text);
        return shown_as && *shown_as != text;
      })) {
    return std::nullopt;
  }
  for (const std::optional<InkGlyph>* beside : {&s.before, &s.after}) {
    if (!*beside) continue;
    if ((*beside)->index >= chars.size()) return std::nullopt;
    const std::string_view text = chars[(*beside)->index].text;
    if (shown_as(**beside, text, page, true) != Shown::kAsRead) return std::nullopt;
  }
  std::optional<std::pair<InkGlyph, std::string_view>> found;
  for (size_t u = 0; u <= n; ++u) {
    bool fits = true;
    for (size_t i = 0; i < n && fits; ++i) {
      const InkGlyph& g = s.glyphs[i < u ? i : i + 1];
      const std::string_view text = chars[s.first_char + i].text;
      const Shown sh = shown_as(g, text, page, false);
      fits = sh != Shown::kOther && ((i + 1 != u && i != u) || sh == Shown::kAsRead);
    }
    if (!fits) continue;
    // A glyph that shares its run with one read may be a part of it: only a
    // run nothing was read in is left out, and it must be of the size the
    // page mostly prints its character at (kUsualSize: the skipped l of
    // "keller" in Noto Sans Italic at 32 pixels, 19 of the page's 22 l's;
    // "and" read "anhd" in a scan of Liberation Mono at 22 pixels without
    // it, a part of the d apart from the rest read "h", 4 of the page's 24
    // h's).
    const std::optional<std::string_view> text = reading_of(s.glyphs[u], page, Match::kClearly);
    if (!s.glyphs[u].skipped || !text || !is_letter_or_digit(*text) || !printed_mostly_at(page, s.glyphs[u], *text)) {
      return std::nullopt;
    }
    InkGlyph g = s.glyphs[u];
    g.index = s.first_char + u;
    // Within the steps of the characters it goes between.
    g.step = std::clamp(g.step, chars[g.index - 1].step, chars[g.index].step);
    if (found) {
      // Alike where the character it goes in beside is its own.
      const size_t from = std::min(found->first.index, g.index);
      const size_t to = std::max(found->first.index, g.index);
      for (size_t i = from; i < to; ++i) {
        if (chars[i].text != *text) return std::nullopt;
      }
      if (found->second != *text) return std::nullopt;
      continue;
    }
    found = std::pair{g, *text};
  }
  return found;
}

// Puts `text` into `path` where `g` stands; the word gaps the recognizer
// left out keep to their side of it.
void insert(GreedyPath& path, const InkGlyph& g, std::string_view text) {
  insert_char(path, g.index, g.step, text, g.space_before);
}

// Takes character `index` out of `path`; the word gaps after it move with
// the characters.
void erase(GreedyPath& path, size_t index) {
  path.chars.erase(path.chars.begin() + static_cast<std::ptrdiff_t>(index));
  for (GapCandidate& gap : path.gaps) {
    if (gap.before > index) --gap.before;
  }
}

// Whether `run` holds two strokes side by side: paper between two pieces of
// ink in at least half its rows. One stroke's glyph holds one piece a row
// but where a one's flag or a serif stands apart from its stem.
bool strokes_side_by_side(const InkRun& run, const InkColumns& ink) {
  const size_t columns = ink.ink.size();
  uint32_t two = 0;
  for (uint32_t y = run.top; y <= run.bottom; ++y) {
    const uint8_t* row = &ink.mask[size_t{y} * columns];
    uint32_t pieces = 0;
    for (int64_t x = run.first; x <= run.last; ++x) {
      if (row[x] != 0 && (x == run.first || row[x - 1] == 0)) ++pieces;
    }
    if (pieces >= 2) ++two;
  }
  return 2 * two >= run.height();
}

// The two parts of `run` on either side of its thinnest column near the
// middle, where that column is a thin join and both parts are tall enough to
// measure; none otherwise.
std::optional<std::pair<InkRun, InkRun>> split_at_join(const InkRun& run, const InkColumns& ink) {
  const size_t columns = ink.ink.size();
  const float middle = run.middle();
  const auto from = static_cast<int64_t>(std::ceil(middle - kJoinNearMiddle * static_cast<float>(run.width())));
  const auto to = static_cast<int64_t>(std::floor(middle + kJoinNearMiddle * static_cast<float>(run.width())));
  auto inked = [&](int64_t x) {
    size_t n = 0;
    for (uint32_t y = run.top; y <= run.bottom; ++y) n += ink.mask[size_t{y} * columns + static_cast<size_t>(x)];
    return n;
  };
  std::optional<int64_t> join;
  size_t least = std::numeric_limits<size_t>::max();
  for (int64_t x = std::max(from, run.first + 1); x <= std::min(to, run.last - 1); ++x) {
    if (const size_t n = inked(x); n < least) {
      least = n;
      join = x;
    }
  }
  if (!join || static_cast<float>(least) > kThinJoin * static_cast<float>(run.height())) return std::nullopt;
  // The join may run over several columns (the bar of a 4 between its stem
  // and the next 4): the parts meet at its middle. A join one column wide
  // belongs to both.
  int64_t join_first = *join;
  int64_t join_last = *join;
  while (join_first - 1 > run.first && inked(join_first - 1) == least) --join_first;
  while (join_last + 1 < run.last && inked(join_last + 1) == least) ++join_last;
  const int64_t left_last = (join_first + join_last) / 2;
  const int64_t right_first = join_first == join_last ? join_first : left_last + 1;
  const InkRun left = run_over(ink, run.first, left_last);
  const InkRun right = run_over(ink, right_first, run.last);
  if (left.height() < kLeastGlyphHeight || right.height() < kLeastGlyphHeight) return std::nullopt;
  return std::pair{left, right};
}

}  // namespace

std::vector<InkGlyph> measure_ink_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  std::vector<InkGlyph> glyphs;
  if (ink.mask.empty() || ink.ink.empty() || path.steps == 0) return glyphs;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return glyphs;
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  // How many characters were read in each run, and the last of them.
  std::vector<size_t> count(runs.size(), 0);
  std::vector<size_t> which(runs.size(), 0);
  for (size_t i = 0; i < run_of.size(); ++i) {
    if (!run_of[i]) continue;
    ++count[*run_of[i]];
    which[*run_of[i]] = i;
  }
  const size_t rows = ink.mask.size() / ink.ink.size();
  auto measurable = [&](const InkRun& run) { return run.height() >= kLeastGlyphHeight && run.bottom < rows; };
  auto measured = [&](const InkRun& run) { return measured_glyph(run, ink); };
  // The glyphs read as one character each first; the index of each run's.
  std::vector<std::optional<size_t>> glyph_of(runs.size());
  for (size_t r = 0; r < runs.size(); ++r) {
    if (count[r] != 1 || !measurable(runs[r])) continue;
    InkGlyph g = measured(runs[r]);
    g.index = which[r];
    g.step = path.chars[g.index].step;
    glyph_of[r] = glyphs.size();
    glyphs.push_back(g);
  }
  // Glyphs read as one character that are too low to measure: the small
  // letters of small type, and marks.
  auto unmeasured_one = [&](size_t r) { return count[r] == 1 && !measurable(runs[r]); };
  auto read_as_mark = [&](size_t r) {
    if (!unmeasured_one(r)) return false;
    const std::string_view c = path.chars[which[r]].text;
    return c == "." || c == "," || c == "-";
  };
  // The two parts of the runs read as one character that a thin join
  // splits: the second part's character goes after the one read, before
  // the next. Where a run beside or beyond holds two characters, the
  // second may have been read and placed a glyph or two off: "office" in
  // Liberation Serif, its "ff" one run, placed its second f in the i's
  // glyph and the i in the c's.
  auto crowded = [&](size_t r, int64_t off) {
    const int64_t k = static_cast<int64_t>(r) + off;
    return k >= 0 && k < static_cast<int64_t>(runs.size()) && count[static_cast<size_t>(k)] > 1;
  };
  for (size_t r = 0; r < runs.size(); ++r) {
    if (!glyph_of[r] || crowded(r, -2) || crowded(r, -1) || crowded(r, 1) || crowded(r, 2)) continue;
    const std::optional<std::pair<InkRun, InkRun>> parts = split_at_join(runs[r], ink);
    if (!parts) continue;
    InkGlyph& whole = glyphs[*glyph_of[r]];
    InkGlyph second = measured(parts->second);
    second.index = whole.index + 1;
    second.step = std::max(step_at(path, box, ink, parts->second), whole.step);
    if (second.index < path.chars.size()) second.step = std::min(second.step, path.chars[second.index].step);
    whole.halves = {measured(parts->first), second};
    if (r > 0) whole.left = glyph_of[r - 1];
    if (r + 1 < runs.size()) whole.right = glyph_of[r + 1];
  }
  // Two strokes read in one glyph ("ruiz11@" read "ruizl1l@" in a serif
  // face, a one and an l read in the second one's glyph): where the page
  // shows the glyph clearly to be one of the two, the other is a stroke
  // the recognizer saw twice. Not where the run holds two strokes side by
  // side: a slanted face leans two l's into one run of columns ("Hill" in
  // Noto Sans Italic, the two apart; in Liberation Sans Italic at 26
  // pixels 2 or 3 pixels apart, near enough to be taken for the pieces of
  // one glyph), and where the recognizer read such a pair once elsewhere
  // on the page, the page's l's hold the pair.
  for (size_t r = 0; r < runs.size(); ++r) {
    if (count[r] != 2 || !measurable(runs[r]) || which[r] == 0 || run_of[which[r] - 1] != r ||
        !is_stroke(path.chars[which[r] - 1].text) || !is_stroke(path.chars[which[r]].text) ||
        strokes_side_by_side(runs[r], ink)) {
      continue;
    }
    InkGlyph g = measured(runs[r]);
    g.read_twice = true;
    g.index = which[r] - 1;
    g.step = path.chars[g.index].step;
    if (r > 0) g.left = glyph_of[r - 1];
    if (r + 1 < runs.size()) g.right = glyph_of[r + 1];
    glyphs.push_back(g);
  }
  // Glyphs nothing was read for beside their like, read as one character
  // for both.
  for (InkGlyph& twin : measure_twin_glyphs(path, box, ink, runs, run_of)) glyphs.push_back(std::move(twin));
  auto unread = [&](size_t r) { return count[r] == 0 && measurable(runs[r]); };
  for (size_t r = 0; r < runs.size(); ++r) {
    if (!unread(r)) continue;
    // Nothing read here, or here and in the glyph after it ("(335)" read
    // "35)", the first 3 read where the "(" stands and neither 3 in its
    // own glyph): the glyphs beside the stretch [r, last] must each have
    // been read as one character, with nothing but spaces read between
    // the two, for it to have a place in the line; and the glyphs beyond
    // them read as one character each: two read in one glyph there mean
    // the characters may have been read off their own glyphs (or that
    // glyphs touch there, and too little is known). A neighbour too low to
    // measure cannot show what it is, so the other must (placed_as_read):
    // small type has few glyphs tall enough ("omar.silva" in a sans face at
    // 21 pixels, its l skipped between an i and a v 11 pixels high). A full
    // stop, a comma or a hyphen read beside it holds the place even beyond:
    // nothing read further on can have moved across it ("li.ivanova" in a
    // serif face, whose l and i join, has its second i skipped).
    const size_t last = r + 1 < runs.size() && unread(r + 1) ? r + 1 : r;
    const bool has_left = r > 0;
    const bool has_right = last + 1 < runs.size();
    if ((has_left && !glyph_of[r - 1] && !unmeasured_one(r - 1)) ||
        (has_right && !glyph_of[last + 1] && !unmeasured_one(last + 1))) {
      continue;
    }
    const bool mark_left = has_left && read_as_mark(r - 1);
    const bool mark_right = has_right && read_as_mark(last + 1);
    const bool crowded_left = r > 1 && !mark_left && count[r - 2] > 1;
    const bool crowded_right = last + 2 < runs.size() && !mark_right && count[last + 2] > 1;
    if ((r > 1 && !mark_left && count[r - 2] == 0) || (last + 2 < runs.size() && !mark_right && count[last + 2] == 0) ||
        (crowded_left && crowded_right)) {
      continue;
    }
    // A hairline can break a stem off its arch or bowl, and the stem then
    // stands in a run of its own beside the part the character was read in
    // ("shown" in a serif face at 150 dpi: the stem of its h 17 pixels
    // high, the arch, read "h", 11, a column of paper between). Where the
    // character read beside is a small letter with an ascender whose run
    // does not rise as high above the skipped run's foot, and the two stand
    // closer than the line's letters, the skipped run is that letter's own
    // stem. Further off, the letter may have been read a glyph off ("file"
    // read "fil", its l read in the e's glyph). So too below the baseline:
    // where the character read beside is a small letter with a descender
    // whose run does not reach as low below the skipped run's top, the
    // skipped run is its stem where they stand as close, or where it is no
    // wider than the run read: a whole glyph read a glyph off is as wide as
    // the letters, a stem alone no wider than the bowl it broke off
    // ("updated" in a scan of Liberation Serif Bold at 27 pixels, its p's
    // stem 3 columns from the bowl, as far as the letters stand, read
    // "ulpdated").
    auto stem_of = [&](size_t k, size_t q) {
      if (count[k] != 1) return false;
      const std::string_view letter = path.chars[which[k]].text;
      const float stem = kBrokenStem * static_cast<float>(runs[q].height());
      const auto gap = static_cast<float>(k > q ? runs[k].first - runs[q].last - 1 : runs[q].first - runs[k].last - 1);
      const bool close = gap < ink.letter_gap;
      const auto rise = static_cast<float>(runs[q].bottom) - static_cast<float>(runs[k].top) + 1.0f;
      const auto drop = static_cast<float>(runs[k].bottom) - static_cast<float>(runs[q].top) + 1.0f;
      return (has_ascender(letter) && rise < stem && close) ||
             (has_descender(letter) && drop < stem && (close || runs[q].width() <= runs[k].width()));
    };
    if ((has_left && stem_of(r - 1, r)) || (has_right && stem_of(last + 1, last))) continue;
    const size_t from = has_left ? which[r - 1] + 1 : 0;
    const size_t to = has_right ? which[last + 1] : path.chars.size();
    if (from > to || !std::all_of(path.chars.begin() + static_cast<std::ptrdiff_t>(from),
                                  path.chars.begin() + static_cast<std::ptrdiff_t>(to),
                                  [](const PathChar& c) { return c.text == " "; })) {
      continue;
    }
    // A space read between the glyphs beside goes into the widest gap.
    std::vector<int64_t> gaps{has_left ? runs[r].first - runs[r - 1].last : std::numeric_limits<int64_t>::max()};
    if (last > r) gaps.push_back(runs[last].first - runs[r].last);
    gaps.push_back(has_right ? runs[last + 1].first - runs[last].last : std::numeric_limits<int64_t>::max());
    const size_t widest = static_cast<size_t>(std::ranges::max_element(gaps) - gaps.begin());
    for (size_t q = r; q <= last; ++q) {
      InkGlyph g = measured(runs[q]);
      g.skipped = true;
      g.of_two = last == r ? 0 : static_cast<uint8_t>(q - r + 1);
      g.crowded_left = crowded_left;
      g.crowded_right = crowded_right;
      if (has_left) g.left = glyph_of[r - 1];
      if (has_right) g.right = glyph_of[last + 1];
      if (has_left && !g.left) g.unmeasured_left = path.chars[which[r - 1]].text;
      if (has_right && !g.right) g.unmeasured_right = path.chars[which[last + 1]].text;
      if (r > 1 && !mark_left) g.further_left = glyph_of[r - 2];
      if (last + 2 < runs.size() && !mark_right) g.further_right = glyph_of[last + 2];
      g.space_before = widest <= q - r;
      g.index = g.space_before ? to : from;
      size_t at = step_at(path, box, ink, runs[q]);
      if (g.index > 0) at = std::max(at, path.chars[g.index - 1].step);
      if (g.index < path.chars.size()) at = std::min(at, path.chars[g.index].step);
      g.step = at;
      glyphs.push_back(g);
    }
    r = last;
  }
  return glyphs;
}

std::vector<size_t> read_skipped_glyphs(std::span<Reading* const> page) {
  PageGlyphs glyphs;
  for (const Reading* r : page) {
    for (const InkGlyph& g : r->ink_glyphs) {
      if (!g.skipped && !g.read_twice && !g.twin_of && g.index < r->path.chars.size()) {
        glyphs.add(r->path.chars[g.index].text, g);
      }
    }
  }
  std::vector<size_t> changed;
  for (size_t k = 0; k < page.size(); ++k) {
    Reading& r = *page[k];
    std::vector<std::pair<const InkGlyph*, std::string_view>> found;
    std::vector<std::pair<size_t, std::string_view>> read_off;  // characters read a glyph off, and their glyphs
    std::vector<size_t> dropped;  // strokes read twice
    for (const InkGlyph& g : r.ink_glyphs) {
      if (!g.read_twice || g.index + 1 >= r.path.chars.size() || shown(r, g.left, glyphs) == Shown::kOther ||
          shown(r, g.right, glyphs) == Shown::kOther) {
        continue;
      }
      const std::optional<std::string_view> text = reading_of(g, glyphs, Match::kClearly);
      if (text == r.path.chars[g.index].text) {
        dropped.push_back(g.index + 1);
      } else if (text == r.path.chars[g.index + 1].text) {
        dropped.push_back(g.index);
      }
    }
    for (size_t j = 0; j < r.ink_glyphs.size(); ++j) {
      const InkGlyph& g = r.ink_glyphs[j];
      if (!g.skipped || g.index > r.path.chars.size() || g.of_two == 2) continue;
      // Two glyphs skipped side by side are read together or not at all,
      // and the second goes in by the first's checks.
      const InkGlyph* second = g.of_two == 1 && j + 1 < r.ink_glyphs.size() ? &r.ink_glyphs[j + 1] : nullptr;
      if (g.of_two == 1 && (second == nullptr || second->of_two != 2)) continue;
      const std::optional<std::string_view> text = reading_of(g, glyphs, Match::kClearly);
      const std::optional<std::string_view> second_text =
          second != nullptr ? reading_of(*second, glyphs, Match::kClearly) : std::nullopt;
      if (!text || (second != nullptr && !second_text)) continue;
      if (!printed_mostly_at(glyphs, g, *text) ||
          (second != nullptr && !printed_mostly_at(glyphs, *second, *second_text))) {
        continue;
      }
      // A reading that doubles the unlike glyph beside it may be that
      // glyph's character, read a glyph off: the "(" of "(335)" measures
      // like none of the page's 3's, so it is not shown to be other than
      // the 3 read there, but the page shows it clearly a "(".
      const bool placed = (!g.crowded_left && !g.crowded_right && placed_as_read(r, g, *text, glyphs) &&
                           (second == nullptr || placed_as_read(r, *second, *second_text, glyphs)) &&
                           !doubles_unlike(r, g, *text) &&
                           (second == nullptr || !doubles_unlike(r, *second, *second_text))) ||
                          (second == nullptr && doubles_like(r, g, *text, glyphs));
      if (!placed) {
        std::optional<std::pair<size_t, std::string_view>> off = read_a_glyph_off(r, g, *text, glyphs);
        if (!off && second != nullptr) off = read_a_glyph_off(r, *second, *second_text, glyphs);
        if (!off) continue;
        read_off.push_back(*off);
      }
      // At one place, the second goes in first: each goes before what is
      // there.
      if (second != nullptr) found.emplace_back(second, *second_text);
      found.emplace_back(&g, *text);
    }
    for (const InkGlyph& g : r.ink_glyphs) {
      if (g.twin_of && *g.twin_of < r.path.chars.size()) found.emplace_back(&g, r.path.chars[*g.twin_of].text);
    }
    for (const auto& [index, text] : read_off) r.path.chars[index].text = text;
    // A character read once in two glyphs that touch, each clearly its
    // like by the page's glyphs of it ("4440" read "440" in a serif face
    // whose 4's bar reaches the next 4), is read twice; not where the page
    // shows the whole to be one glyph of it: a scan thins the middle of a
    // serif 3 to a join, and each part, a little narrower, can look like
    // the whole ("2013000" read "20133000" in DejaVu Serif at 26 pixels).
    for (const InkGlyph& g : r.ink_glyphs) {
      if (g.skipped || g.halves.size() != 2 || g.index >= r.path.chars.size() ||
          shown(r, g.left, glyphs) == Shown::kOther || shown(r, g.right, glyphs) == Shown::kOther) {
        continue;
      }
      const std::string_view text = r.path.chars[g.index].text;
      if (reading_of(g, glyphs, Match::kNearest, text) == text) continue;
      auto clearly_text = [&](const InkGlyph& h) { return reading_of(h, glyphs, Match::kClearly) == text; };
      if (std::ranges::all_of(g.halves, clearly_text)) {
        found.emplace_back(&g.halves[1], text);
      }
    }
    // A glyph left out of a stretch of runs shared with glyphs read goes in
    // where nothing else has been found or changed.
    std::vector<InkGlyph> left_out;
    left_out.reserve(r.glyph_stretches.size());
    for (const GlyphStretch& s : r.glyph_stretches) {
      const size_t from = s.first_char;
      const size_t to = s.first_char + s.glyphs.size() - 1;  // the stretch's last place
      auto inside = [&](size_t i) { return i >= from && i <= to; };
      if (std::ranges::any_of(found, [&](const auto& f) { return inside(f.first->index); }) ||
          std::ranges::any_of(read_off, [&](const auto& o) { return inside(o.first); }) ||
          std::ranges::any_of(dropped, inside)) {
        continue;
      }
      if (std::optional<std::pair<InkGlyph, std::string_view>> g = left_out_of(r, s, glyphs)) {
        found.emplace_back(&left_out.emplace_back(std::move(g->first)), g->second);
      }
    }
    if (found.empty() && dropped.empty()) continue;
    // From the right, so that the places of those further left still hold;
    // at one place, a glyph's second half before a skipped glyph after it,
    // and a stroke read twice dropped before anything goes in before it.
    std::ranges::stable_sort(found, [](const auto& a, const auto& b) { return a.first->index > b.first->index; });
    std::ranges::sort(dropped, std::greater{});
    auto in = found.begin();
    for (const size_t d : dropped) {
      for (; in != found.end() && in->first->index > d; ++in) insert(r.path, *in->first, in->second);
      erase(r.path, d);
    }
    for (; in != found.end(); ++in) insert(r.path, *in->first, in->second);
    changed.push_back(k);
  }
  return changed;
}

}  // namespace nuvrel::ocr

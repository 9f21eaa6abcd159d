#include "core/ocr/one_or_letter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ocr/ink_runs.h"
#include "core/ocr/path_characters.h"

namespace nuvrel::ocr {
namespace {

// A glyph takes a new reading when it differs from the page's glyphs of
// that reading in at most kMatches of the cells, and from those of its own
// reading in at least kDiffers and at least 1 / kFarCloser times as much.
// A flag, a foot or a tail covers a tenth of the grid or more; a scan's
// blur moves a few cells at the edges. (Measured on clean print in DejaVu
// Sans Mono at 38 px: an "l" read for a printed "1" differs from the
// page's ones in none of the cells and from its l's in 0.23 of them.)
constexpr float kMatches = 0.08f;
constexpr float kDiffers = 0.10f;
constexpr float kFarCloser = 0.4f;
// Where the page holds none of the new reading's glyphs, a glyph is none of
// its own reading's when it lies further from the page's glyphs of it than
// kOutside times the furthest of those lies from the rest. A clean page
// prints its ones alike to the pixel or nearly so; a scan's spread, and on
// scans ones read beside capitals were measured up to 1.4 times as far from
// the page's as the furthest of those where the recognizer scored an I
// next (3.2 times where it did not).
constexpr float kOutside = 3.0f;

bool is_no_letter(std::string_view c) { return !is_letter(c); }

// The character beside the strokes (ones, l's and I's) around character
// `i` of `path` in its word, on the side `step` (-1 or +1) points to (see
// StrokeGlyph::beyond_before).
char beyond_strokes(const GreedyPath& path, const std::vector<uint8_t>& spaced, size_t i, int step) {
  const size_t count = path.chars.size();
  for (size_t j = i;;) {
    // A space put back lies before the character it is kept with.
    if (step < 0 ? (j == 0 || spaced[j]) : (j + 1 >= count || spaced[j + 1])) return 0;
    j = step < 0 ? j - 1 : j + 1;
    const std::string_view c = path.chars[j].text;
    if (c == " ") return 0;
    if (!is_stroke(c)) return c.size() == 1 ? c[0] : '?';
  }
}

bool capital(char c) { return c >= 'A' && c <= 'Z'; }
bool small_letter(char c) { return c >= 'a' && c <= 'z'; }
bool letter(char c) { return capital(c) || small_letter(c); }

// Whether the strokes around `g` stand between capitals only, one at least.
bool capitals_beyond(const StrokeGlyph& g) {
  return (g.beyond_before != 0 || g.beyond_after != 0) && (g.beyond_before == 0 || capital(g.beyond_before)) &&
         (g.beyond_after == 0 || capital(g.beyond_after));
}

// Whether the strokes around `g` end a run of small letters: one stands on
// one side, and something other than a letter on the other.
bool ends_small_letters(const StrokeGlyph& g) {
  auto no_letter = [](char c) { return c != 0 && !letter(c); };
  return (small_letter(g.beyond_before) && no_letter(g.beyond_after)) ||
         (no_letter(g.beyond_before) && small_letter(g.beyond_after));
}

// The reading `g` may take instead of its own, by its neighbours; 0 for none.
char candidate_reading(const StrokeGlyph& g) {
  if ((g.read == 'l' || g.read == 'I') && g.among_no_letter) return '1';
  if ((g.read == '1' || g.read == 'l') && (g.among_capitals || capitals_beyond(g))) return 'I';
  if (g.read == '1' && g.among_small) return 'l';
  if (g.read == 'l' && ends_small_letters(g)) return '1';
  return 0;
}

// Whether `g` shows how the page prints `read`: read so among its like.
// Not the l's of "all." or "ruizll@": which of them are ones is in doubt.
// The ones of "ON11" still count, though they may be the I's of "ONII":
// the check digits of "GB11" are read alike, and a page's many ones
// outweigh the few.
bool shows(const StrokeGlyph& g, char read) {
  if (g.read != read) return false;
  if (read == '1') return g.among_digits;
  if (read == 'l') return g.among_small && !ends_small_letters(g);
  return g.among_capitals;
}

// The page's glyphs that show `read` and are of the size and build of `g`.
std::vector<const StrokeGlyph*> like(const StrokeGlyph& g, char read, const std::vector<const StrokeGlyph*>& page) {
  std::vector<const StrokeGlyph*> found;
  for (const StrokeGlyph* p : page) {
    if (shows(*p, read) && glyphs_alike(p->width, p->height, g.width, g.height)) found.push_back(p);
  }
  return found;
}

CellMean mean_of(const std::vector<const StrokeGlyph*>& glyphs) {
  CellMean mean;
  for (const StrokeGlyph* p : glyphs) mean.add(p->cells);
  return mean;
}

// The mean share of the cells in which `g` differs from `glyphs` (the
// page's glyphs of one reading, of its size and build); none when too few
// are.
std::optional<float> distance(const StrokeGlyph& g, const std::vector<const StrokeGlyph*>& glyphs) {
  if (glyphs.size() < kLeastLikeGlyphs) return std::nullopt;
  return mean_of(glyphs).distance(g.cells);
}

// How far the furthest of `glyphs` lies from the rest of them: how much the
// page's print of one reading varies. None where too few are to show it.
std::optional<float> spread(const std::vector<const StrokeGlyph*>& glyphs) {
  if (glyphs.size() < kLeastLikeGlyphs + 1) return std::nullopt;
  const CellMean all = mean_of(glyphs);
  float furthest = 0;
  for (const StrokeGlyph* p : glyphs) {
    CellMean rest = all;
    rest.remove(p->cells);
    furthest = std::max(furthest, rest.distance(p->cells));
  }
  return furthest;
}

// The page's l's stand taller than the capitals where at least this many
// times as many do as do not: the top of an l a pixel above the capitals
// is a partly covered row, which some lines of a page lose to the ink
// threshold (5 of 37 on a page of DejaVu Sans at 26 px).
constexpr size_t kMostlyTaller = 3;

// Whether `g`, an "l" read among capitals (or with the strokes beside it
// between capitals only), is a sans face's I: one bar as the l is, told
// apart by height alone. The l reaches above the capitals in most sizes of
// the common sans faces and stands level with them in a few, so `g` must
// stand no taller than the capitals of its line while the page's l's of
// its height (in prose, whose lines hold few capitals; a pixel of width is
// a third of a thin bar's, so widths are not compared) mostly stand taller
// than those; and the recognizer must itself have scored an I next there.
bool stands_as_an_eye(const StrokeGlyph& g, const std::vector<const StrokeGlyph*>& page) {
  if (g.read != 'l' || !(g.among_capitals || capitals_beyond(g)) || g.runner_up != 'I' || g.capitals_height == 0 ||
      g.height > g.capitals_height) {
    return false;
  }
  size_t taller = 0, level = 0;
  for (const StrokeGlyph* p : page) {
    if (!shows(*p, 'l') || !heights_alike(p->height, g.height)) continue;
    ++(p->height > g.capitals_height ? taller : level);
  }
  return taller >= kLeastLikeGlyphs && taller >= kMostlyTaller * level;
}

// Whether `g`, an "l" or a "1" read between capitals, is the twin of
// `eye`, a stroke of its line read "I" between capitals or taken for one:
// a glyph of the same height and width and the same ink, in the same run
// of strokes ("HYll", "HYIl" and "HYI1" for the bank code "HYII"). The
// recognizer scores an I next for one glyph of a pair, or reads it so, and
// not always the other, though their ink is the same.
bool twin_of_an_eye(const StrokeGlyph& g, const StrokeGlyph& eye, const GreedyPath& path) {
  if ((g.read != 'l' && g.read != '1') || !(g.among_capitals || capitals_beyond(g))) return false;
  if (g.height != eye.height || g.width != eye.width) return false;
  CellMean mean;
  mean.add(eye.cells);
  if (mean.distance(g.cells) > kMatches) return false;
  const auto [from, to] = std::minmax(g.index, eye.index);
  if (to >= path.chars.size()) return false;
  for (size_t i = from; i <= to; ++i) {
    if (!is_stroke(path.chars[i].text)) return false;
  }
  return true;
}

// A glyph whose build is unlike its reading's on the page: of the page's
// glyphs of that reading and its height, at least this many times as many
// are of another build as of its own, and too few of its own to compare
// it with. An l is a bar at every size of a face, a one of DejaVu Sans
// is four times as wide with its foot.
constexpr size_t kMostlyUnlike = 5;

bool unlike_its_reading(const StrokeGlyph& g, size_t alike, const std::vector<const StrokeGlyph*>& page) {
  if (alike >= kLeastLikeGlyphs) return false;
  const auto of_height = static_cast<size_t>(std::ranges::count_if(
      page, [&](const StrokeGlyph* p) { return shows(*p, g.read) && heights_alike(p->height, g.height); }));
  return of_height >= kLeastLikeGlyphs && of_height - alike >= kMostlyUnlike * std::max<size_t>(alike, 1);
}

// Whether `g` takes the reading `to` instead of its own: its ink differs
// from the page's glyphs of its own reading, or its build from all but a
// few of theirs, and matches those of `to` far better; where the page
// prints no glyph of `to` at its size, it lies well outside the page's
// print of its own reading and the recognizer scored `to` next there.
bool takes_reading(const StrokeGlyph& g, char to, const std::vector<const StrokeGlyph*>& page) {
  const std::vector<const StrokeGlyph*> mine = like(g, g.read, page);
  std::optional<float> own = distance(g, mine);
  if (!own && unlike_its_reading(g, mine.size(), page)) own = 1.0f;
  if (!own || *own < kDiffers) return false;
  if (const std::optional<float> near = distance(g, like(g, to, page))) {
    return *near <= kMatches && *near <= kFarCloser * *own;
  }
  const std::optional<float> varies = spread(mine);
  return g.runner_up == to && varies && *own > kOutside * *varies;
}

// The capitals that stand flat on the baseline and at the cap height: round
// ones overshoot both by a pixel, and J and Q reach below the line in some
// faces.
constexpr std::string_view kFlatCapitals = "ABDEFHIKLMNPRTUVWXYZ";

}  // namespace

std::vector<StrokeGlyph> measure_stroke_glyphs(const GreedyPath& path, const TextBox& box, const InkColumns& ink) {
  std::vector<StrokeGlyph> glyphs;
  if (ink.mask.empty() || ink.ink.empty()) return glyphs;
  const std::vector<InkRun> runs = ink_runs(ink);
  if (runs.empty()) return glyphs;
  const std::vector<std::optional<size_t>> run_of = runs_read_in(path, box, runs, ink);
  const std::vector<uint8_t> spaced = spaces_put_back(path, box);
  const size_t columns = ink.ink.size();
  const size_t rows = ink.mask.size() / columns;
  const uint32_t capitals_height = median_height_of(path, kFlatCapitals, runs, run_of);
  for (size_t i = 0; i < path.chars.size(); ++i) {
    const std::string_view text = path.chars[i].text;
    const std::optional<size_t> own = own_run(run_of, i);
    if (!is_stroke(text) || !own) continue;
    const InkRun& run = runs[*own];
    if (run.height() < kLeastGlyphHeight || run.bottom >= rows) continue;
    StrokeGlyph g;
    g.index = i;
    g.read = text[0];
    g.among_digits = neighbours_are(path, spaced, i, is_digit);
    g.among_small = neighbours_are(path, spaced, i, is_small_letter);
    g.among_capitals = neighbours_are(path, spaced, i, is_capital);
    g.among_no_letter = neighbours_are(path, spaced, i, is_no_letter);
    g.beyond_before = beyond_strokes(path, spaced, i, -1);
    g.beyond_after = beyond_strokes(path, spaced, i, +1);
    const std::string_view next = path.chars[i].runner_up;
    if (is_stroke(next)) g.runner_up = next[0];
    g.capitals_height = capitals_height;
    g.width = run.width();
    g.height = run.height();
    g.cells = glyph_cells(run, ink);
    glyphs.push_back(g);
  }
  return glyphs;
}

std::vector<size_t> read_one_or_letter_by_shape(std::span<Reading* const> page) {
  std::vector<const StrokeGlyph*> all;
  for (const Reading* r : page) {
    for (const StrokeGlyph& g : r->stroke_glyphs) all.push_back(&g);
  }
  std::vector<size_t> changed;
  for (size_t k = 0; k < page.size(); ++k) {
    Reading& r = *page[k];
    bool any = false;
    std::vector<const StrokeGlyph*> eyes;
    for (const StrokeGlyph& g : r.stroke_glyphs) {
      const bool between_capitals = g.among_capitals || capitals_beyond(g);
      if (g.read == 'I' && between_capitals) eyes.push_back(&g);
      const char to = candidate_reading(g);
      if (to == 0 || g.index >= r.path.chars.size()) continue;
      const bool eye = to == 'I' && stands_as_an_eye(g, all);
      if (!eye && !takes_reading(g, to, all)) continue;
      r.path.chars[g.index].text = to == '1' ? "1" : to == 'l' ? "l" : "I";
      if (to == 'I') eyes.push_back(&g);
      any = true;
    }
    for (const StrokeGlyph& g : r.stroke_glyphs) {
      if (g.index >= r.path.chars.size() || r.path.chars[g.index].text != std::string_view(&g.read, 1)) continue;
      if (std::ranges::any_of(eyes, [&](const StrokeGlyph* e) {
            return e->index < r.path.chars.size() && r.path.chars[e->index].text == "I" &&
                   twin_of_an_eye(g, *e, r.path);
          })) {
        r.path.chars[g.index].text = "I";
        any = true;
      }
    }
    if (any) changed.push_back(k);
  }
  return changed;
}

}  // namespace nuvrel::ocr

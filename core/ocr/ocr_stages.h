// The stages of the OCR pipeline, one function each, so that what the
// pipeline makes of model outputs can be checked with tensors made by hand.
// ocr_image (core/ocr/ocr_pipeline.h) chains them; nothing else should need them.
#ifndef NUVREL_CORE_OCR_OCR_STAGES_H_
#define NUVREL_CORE_OCR_OCR_STAGES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/core_error.h"
#include "core/base/raster.h"
#include "core/model/ocr_engine.h"
#include "core/model/onnx_runtime.h"
#include "core/ocr/ocr_pipeline.h"

namespace nuvrel::ocr {

inline constexpr uint32_t kRecognitionHeight = 48;

// A detected text box in raster pixels, origin at the top left.
struct TextBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// How a raster of width × height is handed to the detector: drawn at
// `drawn` (the longer side brought down to 2400 at most, each side then
// rounded down to a multiple of 32, at least 32), on white paper of
// `input`. Where rounding down would shrink a side by more than an eighth,
// the side keeps its length and the paper reaches on to the next multiple
// of 32: a small picture squeezed to the multiple below loses its text (a
// line of 20-pixel type in a picture 60 pixels high, drawn 32 high, is found
// at its ends only).
struct DetectorFrame {
  Size drawn;
  Size input;
  friend bool operator==(const DetectorFrame&, const DetectorFrame&) = default;
};
DetectorFrame detector_frame(uint32_t width, uint32_t height);

// The detector input "x" [1, 3, H, W] of a raster already at detector size.
Tensor detector_input(const RgbRaster& resized);

// The part of a probability map [1, 1, H', W'] of the detector's `frame`
// that covers the drawn picture, not the paper beyond it.
Tensor drawn_part(Tensor map, const DetectorFrame& frame);

// The text boxes of a probability map [1, 1, H', W'] for a raster of
// width × height, in the order their regions were found.
Result<std::vector<TextBox>> find_text_boxes(const Tensor& map, uint32_t width, uint32_t height);

// How far the crop handed to recognition reaches above and below its
// detection box: `fraction` of the box's height less `less` pixels on each
// side, never less than nothing.
struct CropMargin {
  float fraction = 0;
  float less = 0;
};

// The margin ocr_image uses. A detection box hugs the ink so closely that
// the recognizer, given that alone, loses many gaps between words and reads
// some digits as letters; a strip of the page above and below restores
// both. The box of small type already carries a few pixels of slack of its
// own, and more blurs it, so the margin grows with the box's height from
// nothing at 12 pixels. Chosen by measurement on blocks of four faces from
// 8 to 16 points at 150 to 300 dpi, dense and loose, and on letter pages.
inline constexpr CropMargin kRecognitionMargin{0.25f, 3.0f};

// The area recognised for a box: the box grown by `margin` above and below,
// within a raster of `height` pixels.
TextBox crop_area(const TextBox& box, uint32_t height, CropMargin margin);

// The box's pixels copied from `raster`; nullopt when the crop would be
// narrower or lower than 4 pixels.
std::optional<RgbRaster> crop_box(const RgbRaster& raster, const TextBox& box);

// The recognizer's input width for a crop (its height is always 48): the
// crop's own proportions, its width then multiplied by `stretch`.
uint32_t recognition_width(uint32_t crop_width, uint32_t crop_height, float stretch = 1.0f);

// The recognizer input "x" [1, 3, 48, W] of a crop already at that size.
Tensor recognizer_input(const RgbRaster& resized);

// Which columns of a box's picture hold ink, for telling the gap between
// two words from the narrow one between two letters.
struct InkColumns {
  uint32_t left = 0;         // raster column of ink[0]
  std::vector<uint8_t> ink;  // 1 where the column holds ink, one per column of the box
  // The line's own letter spacing: the median width of the runs of
  // ink-free columns with ink on both sides (most of them lie between the
  // letters of a word); 0 when there are none.
  float letter_gap = 0;
  // For each column, the first and the last row (counted from the box's
  // top) that hold ink; 0 in a column without. Empty when the box's shades
  // are too close to tell ink from paper.
  std::vector<uint32_t> top;
  std::vector<uint32_t> bottom;
  // Which pixels are ink, row by row from the box's top, ink.size() to a
  // row; empty when top is.
  std::vector<uint8_t> mask;
  // 1 where the column holds ink above the line's baseline: in the rows
  // down to the last that holds at least half as much ink as the fullest
  // row (the foot of the small letters, or of the capitals and digits in a
  // line of them), without the descenders and hooks below it. Empty when
  // mask is.
  std::vector<uint8_t> body;
};

// The ink columns of `box` in `raster`: a pixel is ink when it lies further
// from the paper's shade than halfway to the ink's. Without two clearly
// different shades in the box (nothing but paper, or too faint to tell),
// every column counts as ink, so that no gap is found.
InkColumns ink_columns(const RgbRaster& raster, const TextBox& box);

// A detection box is its region of the detector's map grown on each side
// by 0.8 of the region's height, so each row the region gains adds 2.6 to
// the box, and the margin grows with the box: the crops of lines printed in
// one size on one page differ by a fifth. The recognizer scales each crop
// to its 48 pixels: in a tall one it sees the glyphs smaller, with fewer
// steps to each, and loses characters it reads in a shorter one
// ("tomas.ruiz23@" read "tomas.uiz23@", the r's arm joined to the u, from a
// crop 1.94 times the line's ink). A crop more than `most`
// times the height of its line's ink (from the top of its highest glyph to
// the foot of its lowest) is cut to `height` times it, centred on the ink.
// Chosen by measurement on pages of nine faces of three families, 20 to 40
// pixels, at 200 and 300 dpi, clean and scanned.
struct InkCrop {
  float most = 0;
  float height = 0;
};
inline constexpr InkCrop kInkCrop{1.90f, 1.65f};

// `area`, a crop of `box`, cut by `rule` to the ink of `box` that `ink`
// measured, within a raster of `height` pixels; `area` itself where the ink
// is unmeasured or the crop not too tall for it.
TextBox fit_crop_to_ink(const TextBox& area, const TextBox& box, const InkColumns& ink, uint32_t height,
                        InkCrop rule = kInkCrop);

// When a space the recognizer left out between two characters is put back:
// its own score for the space somewhere between them reaches
// `space_score`, and the box's picture has a run of ink-free columns
// between them at least `gap_fraction` of the box's height wide and at
// least `letter_gaps` times the line's letter spacing, or `enough_fraction`
// of the box's height where that is less. The score alone puts spaces
// where there are none around "@" in serif type; a gap judged by the
// height alone, after a narrow glyph such as "1" and beside the wide side
// bearings of "@" and "." in faces that space their letters widely, where
// a gap judged against the line's own letters does not. Yet a line of
// widely spaced letters or digits (DejaVu Sans, a card number) has word
// gaps little over twice its letter gaps, and a gap of a third of the
// line's height with the recognizer's doubt is a word gap however the
// letters are spaced.
//
// Small type scanned at a low resolution blurs into its gaps: a word gap
// measures under twice the letter spacing, and the recognizer, unsure of
// so narrow a gap, leaves the space out of its best reading while scoring
// it well. So where its score reaches `sure_score`, a gap of
// `sure_letter_gaps` times the letter spacing (and `gap_fraction` of the
// height) is enough, except beside a full stop, a hyphen or a one: narrow
// glyphs between wide side bearings, whose gaps within a word ("li.keller",
// "mail-box", "K1M") are as wide as that, and not inside an e-mail
// address's host name, after its "@": on clean print a gap of 1.5 letter
// gaps can lie between two letters of a word ("exa mple" in DejaVu Sans at
// 18 pixels, 5 columns against its letters' 3), and a host name holds no
// space.
//
// A third way, with the same exceptions: where the recognizer gave the
// space at least `own_gap_score` and the gap is a word gap by the first
// way's width and as wide as the line's own word gaps (GreedyPath::
// word_gap): "155-10-7857keep" in Noto Serif at 23 pixels, a gap of 7
// columns like the line's other six, the space scored 0.02. Where the
// recognizer read fewer than two spaces, the line's word gaps are those of
// the spaces it read and of the gaps the first way puts a space back in,
// if they are two or more (this way and the fourth only). Where the
// space scores `space_score`, a gap as wide as the line's own word gaps
// needs only the second way's width: the letter spacing measures wide in
// some faces and lines ("442-5917the" in Noto Sans at 20 pixels, 300 dpi:
// its letter gaps 3 columns, its word gaps 7, this one 7, scored 0.043).
//
// A fourth way, with the same exceptions, whatever the space scored: the
// two characters were read in neighbouring runs of ink, each the only
// character read in its run and read within half a step of it, and the
// columns between those runs are a word gap by the first way's width and
// at least `run_gap_share` of the line's own word gaps. The recognizer now
// and then scores a plain word gap nothing: "number4493" in Liberation
// Serif at 26 pixels, 300 dpi, a gap of 8 columns on a line whose word
// gaps measure 8, the space scored 0.001; or reads the two characters in
// neighbouring steps, no step between to score a space in ("Tel:(444)" in
// Liberation Sans at 21 pixels). The other ways cannot go by the ink
// alone: the window they search reaches a step past each character and
// can take in the gap beyond it (the first 4 of "4493", read at its
// glyph's left edge, takes in the gap before it); the gap between the two
// characters' own runs cannot. A word gap varies with the bearings of the
// glyphs beside it, and the line's own word gaps are their middle: the
// share is below one ("Mobile (965)" in Noto Sans, 9 columns on a line of
// 10), while the gaps inside words stay far under it (at most 0.63 of the
// line's word gaps over the sweep's pages, but before a colon, which sits
// between wide bearings: "SSN:" at 0.83, so never before one). Beside a
// one, whose narrow stroke stands on a digit's full width, the gaps inside
// a number reach the line's word gaps in sans faces ("1162" in Noto Sans):
// there the runs must lie `one_run_gap_share` of the word gaps apart
// ("6411 10" in Noto Serif at 24 pixels, 10 columns against 8); beside a
// full stop or a hyphen never. Between two ones, both glyphs' bearings lie
// in the gap, and inside a number it can measure wider than the line's
// word gaps ("111-69-1468" in Noto Sans Italic at 28 pixels: 8 columns
// against 7, the space scored 0.000): there the recognizer must have
// given the space at least `own_gap_score` (the spaced gaps between ones
// over the sets and lines of ones in eighteen faces scored 0.025 and more,
// those inside numbers at most 0.005).
//
// A fifth way, with the same exceptions: where the recognizer scored the
// space at least `word_gap_score`, a gap of `word_gap_share` of the line's
// own word gaps and `sure_letter_gaps` times its letter spacing is enough,
// whatever the box's height. The gaps are measured on upright columns,
// and a slanted face leans each glyph's foot into the gap before it and
// its top into the gap after: "FR90 7277 3779 3670" in a scan of
// Liberation Serif Italic at 31 pixels, 200 dpi, gaps of 6 and 7 columns
// on a line whose word gaps measure 8 (the first way's height share), the
// spaces scored 0.26 and 0.50; its gaps inside the numbers measure 0 to 4;
// "Card number4228" in a scan of DejaVu Serif Italic at 29 pixels, 300
// dpi, 8 columns against 11, the space scored 0.34. The share stands just
// above the gaps inside words (at most 0.63 of the line's word gaps, see
// the fourth way). A scan's blur narrows the word gaps of upright faces
// the same way ("1465 8287" in Liberation Serif at 21 pixels, 200 dpi).
//
// After a number's plus sign, before a figure, no space is put back: the
// sign binds to the figure, and a serif italic face sets the two as far
// apart as its word gaps ("+1 (227)" in scans of Liberation Serif Italic
// at 29 to 39 pixels: 7 to 10 columns on lines whose word gaps measure 7
// to 12, the space scored 0.007 to 0.09). A plus that follows a figure is
// a sum's, and its spaces are put back as any other.
//
// Where the recognizer scored the space at least `sure_score`, the first
// way measures the gap above the baseline (InkColumns::body, or the whole
// columns' gap where that is wider): a slanted face's descenders and hooks
// reach under the glyph before and close the gap below it ("GB50 JZTA" in
// Noto Sans Italic at 29 pixels, 300 dpi: 4 columns under the J's hook on
// a line whose word gaps measure 10, the space scored 0.47; "wrong your",
// "every for" in the italic faces). Not above the small letters' height as
// well: the bar of a 7 or the flag of an l stands over paper there, and
// the gap below it inside a word is as wide as a word gap ("dubois7@" in
// a serif face at 38 pixels). And the other ways, which ask narrower gaps,
// take the whole columns' gap: on a scan a foot or a tail below the
// baseline leaves as much paper above it inside a word.
//
// A sixth way, inside a number read with no space: its figures are set
// one width apart, so the gaps between their runs of ink stay alike, and a
// gap as wide as the fifth way asks (`word_gap_share` of the line's word
// gaps, `sure_letter_gaps` times its letter spacing) and `group_gap_times`
// as wide as the middle of the number's gaps narrower than that parts two
// groups. The recognizer now and then scores such a gap under the first
// way's score on a scan: "2764 4187" in Noto Sans at 25 pixels, 200 dpi,
// 7 columns between the 4's runs, 1 or 2 between the others, the space
// scored 0.026, on a line whose word gaps measure 9; "6374 7534" on the
// same page, 7 columns, the others 1 to 4 (beside the foot of a 7), 2 in
// their middle. Gaps beside a one do not count, its narrow stroke standing
// on a figure's full width (4 and 6 columns in the same number). It takes
// at least kLeastFigureGaps of the narrower gaps measured between the runs
// of figures, none of them ones, to know the number's spacing, and a space
// scored at least `own_gap_score`. Not in a host name, after "@".
//
// A space the recognizer read beside "@" or after a full stop is kept only
// where its gap is at least `own_gap_share` of the line's own word gaps
// (see joins_words).
struct WordGapRule {
  float space_score = 0;
  float gap_fraction = 0;
  float letter_gaps = 0;
  float enough_fraction = 0;  // 0: no bound
  float sure_score = 0;       // 0: no such second way
  float sure_letter_gaps = 0;
  float own_gap_share = 0;    // 0: spaces read are not judged against the line's word gaps
  float own_gap_score = 0;    // 0: no third way
  float run_gap_share = 0;    // 0: no fourth way
  float one_run_gap_share = 0;  // 0: the fourth way never beside a one
  float word_gap_score = 0;     // 0: no fifth way
  float word_gap_share = 0;
  float group_gap_times = 0;    // 0: no sixth way
};

inline constexpr size_t kLeastFigureGaps = 3;

// The rule ocr_image uses, chosen by a sweep (bench/ocr_gap_sweep.py) over
// pages in serif, sans and mono faces of three families at 20 to 40
// pixels, clean and as scanned, at 200 and 300 dpi, lines of e-mail
// addresses in every face from 20 to 40 pixels, and the committed letter
// pages and blocks of four faces: of the rules tried it reads the most
// personal strings apart from their neighbours on the pages, and on the
// address lines it puts a space inside 6 addresses of 594 where the rule
// by the height alone put one inside 29. The second way for a surer score
// was chosen on those sets and on blocks of codes, numbers and names in
// nine faces at 20 to 40 pixels printed at 150 dpi, clean and scanned, and
// dense pages of 8 to 16 point type: of the spaces the recognizer left out
// of scans it puts back all but 134 of 5,012 (680 before), and no more
// where there are none (2 on scans, 1 on clean pages). The fifth way was
// tried over the sweep's pages (eighteen sets), the same pages in twelve
// bold and italic faces (six sets) and six sets held out, 13,902 personal
// strings: at a score of 0.15 and 0.08 with 3/4 of the word gaps, and at
// 0.08 with 0.65 of them. None put a space where the print has none; on
// the first two groups they read 6, 7 and 9 personal strings more than
// without the fifth way, and 0.65 four more than 3/4 over all sets.
inline constexpr WordGapRule kWordGapRule{0.04f, 0.12f, 2.5f, 0.35f, 0.08f, 1.5f,
                                          0.75f, 0.01f, 0.8f, 1.1f, 0.08f, 0.65f, 2.0f};

// One character of the greedy path through a line's scores.
struct PathChar {
  size_t step = 0;        // the step where it was read
  std::string_view text;  // its ASCII form where it has one (ascii_form); " " for a space
  // For a space read between two glyphs, with ink to measure: the widest
  // run of ink-free columns between them.
  std::optional<uint32_t> ink_gap;
  // What the recognizer scored next at that step, where it was a character
  // (its ASCII form): the reading it found second likeliest there.
  std::string_view runner_up;
};

// A place between two characters of the path where it read no space:
// where a space may be missing. Where the two were read in neighbouring
// steps, no step between scores a space: `step` is the second's, and
// `space_score` and `ink_gap` are 0 (only the fourth way can put a space
// there).
struct GapCandidate {
  size_t before = 0;       // index into the path's chars of the second character
  size_t step = 0;         // the step between the two where the space scores highest
  float space_score = 0;   // the space's score there
  uint32_t ink_gap = 0;    // the widest run of ink-free columns between the two
  // Where the two were read in neighbouring runs of ink, each the only
  // character read in its run and read on it: the ink-free columns between
  // those runs (measure_run_gaps).
  std::optional<uint32_t> run_gap;
  // Where the line's first read read the same characters and a space here
  // (carry_first_read_spaces).
  bool spaced_in_first_read = false;
  // The widest run of columns between the two without ink above the
  // line's baseline (InkColumns::body); 0 where it is not measured.
  uint32_t body_gap = 0;
};

struct GreedyPath {
  std::vector<PathChar> chars;
  std::vector<GapCandidate> gaps;  // by `before`, ascending
  size_t steps = 0;
  float letter_gap = 0;  // the line's letter spacing (InkColumns)
  // The line's own word spacing: the lower middle of the ink gaps of the
  // spaces the recognizer read between two glyphs, none of them beside
  // "@" or after "." (see joins_words); 0 where it read fewer than two.
  float word_gap = 0;
};

// The greedy CTC path through the scores [1, T, C] of `box`: the best class
// of each step, repeats and blanks dropped. With `ink`, also the places
// where a space may be missing, their ink gaps searched a step beyond each
// character's centre since a character can be read a little off its
// middle, the case of letters whose two cases share one shape read from
// their height (read_case_by_height), and full stops and hyphens it read
// over put back (put_back_left_out_marks). The texts view `charset` or
// static storage.
Result<GreedyPath> greedy_path(const Tensor& scores, const std::vector<std::string>& charset, const TextBox& box,
                               const InkColumns* ink = nullptr);

// The narrowest run of ink-free columns that `rule` takes for a word gap in
// a box `box_height` high whose letters are `letter_gap` apart.
float word_gap_width(float box_height, float letter_gap, WordGapRule rule);

// Whether `rule` puts a space back at `gap`, between the characters
// `before` and `after`, in a box `box_height` high whose letters are
// `letter_gap` apart and whose words `word_gap` (0: unknown); `in_host`
// where the gap lies in an e-mail address's host name (the first way
// only), and `after_sign` where `before` is a plus sign that follows no
// figure, a number's sign ("Tel: +1") rather than a sum's ("5 + 3").
bool puts_space(const GapCandidate& gap, std::string_view before, std::string_view after, float box_height,
                float letter_gap, WordGapRule rule, bool in_host = false, float word_gap = 0, bool after_sign = false);

// Whether a space between the characters `before` and `after` is likely.
// Print seldom sets one beside "@" or before a full stop, yet both sit
// between wide side bearings in many faces (the "@" of a serif face, a
// "." after a round letter), and a space there splits an e-mail address
// or a host name that the rules then miss. So no space left out there is
// put back, and one the recognizer read there is kept only where the ink
// leaves a word gap by `rule`, by the line's letters and by its own word
// gaps ("silva@ mail-box" in Liberation Sans at 25 pixels: 5 columns, 2.5
// letter gaps, against word gaps of 7 to 9), beside a one as wide as the
// fourth way asks there. One read or put back after a
// full stop must be as wide as the line's word gaps make a word gap
// ("omar. silva" in DejaVu Serif at 19 pixels: 4 columns against 6 to 9;
// "nadia. silva" in a scanned monospaced face, whose full stop stands in
// a whole cell: 9 columns against 18); its letters alone do not tell a
// full stop's bearings from the narrow gap after an abbreviation
// ("no. 8381325").
bool joins_words(std::string_view before, std::string_view after);

// For each character of `path`, 1 where `rule` puts back a space the
// recognizer left out right before it (see joins_words), or where the
// line's first read read one there and the gap is at least
// `rule.own_gap_share` of the line's own word gaps (the first way's width
// where those are unknown): a space the first read kept in a gap a little
// narrower ("YRGP 9001" in DejaVu Serif at 20 pixels, 7 columns on a line
// whose word gaps measure 8) is a word gap, yet the first read also sets
// a space in a word now and then ("contac t", 3 columns against 6).
std::vector<uint8_t> spaces_put_back(const GreedyPath& path, const TextBox& box, WordGapRule rule = kWordGapRule);

// The line of a path, with the spaces `rule` puts back (see joins_words), each placed like a
// decoded one at the step where its score was highest; nullopt when the
// line holds nothing but white space.
std::optional<OcrLine> line_from_path(const GreedyPath& path, const TextBox& box, WordGapRule rule = kWordGapRule);

// A line the recognizer reads with less assurance than this (the mean of
// its best scores where it read a character) is read again from a crop
// without the margin, and the more assured reading is kept. The margin that
// makes clean print read best makes the blurred, noisy print of a scan
// lose many of its characters, which the tighter crop, its print larger in
// the recognizer's 48 pixels, keeps.
inline constexpr float kRereadBelow = 0.93f;
inline constexpr CropMargin kRereadMargin{0.0f, 0.0f};

// The second read also widens its crop by this much. The recognizer reads
// one step per 8 columns of its input, and a line of blurred print at its
// own proportions gets about one and a half steps a glyph: too few to keep
// the blank between doubled letters ("ss") or a thin glyph whose score is
// split over two steps (an "o" after a dot, a hyphen). Stretched, each
// glyph gets more steps. Measured on degraded pages of three faces: every
// setting from 1.1 to 1.5 reads more personal strings exactly than none,
// 1.3 to 1.5 the most, 1.3 the widest that loses none on any page set.
// Stretching the first read as well loses more than it gains.
inline constexpr float kRereadStretch = 1.3f;

// Greedy CTC decoding of the scores [1, T, C] of one box: greedy_path, then
// line_from_path with `gaps`.
Result<std::optional<OcrLine>> decode_line(const Tensor& scores, const std::vector<std::string>& charset,
                                           const TextBox& box, const InkColumns* ink = nullptr,
                                           WordGapRule gaps = kWordGapRule);

// How sure the recognizer was of a line: the mean of its best score over
// the steps where it read something other than the blank; 1 when it read
// nothing.
float reading_confidence(const Tensor& scores);

// A character read as "0", "O" or "o", as its ink shows it (core/ocr/zero_or_o.h).
struct RoundGlyph {
  enum class Middle { kEmpty, kMarked, kUnclear };
  size_t index = 0;              // into GreedyPath::chars
  char read = '0';               // '0', 'O' or 'o'
  bool among_digits = false;     // read beside digits only
  bool among_capitals = false;   // read beside capital letters only
  bool among_capitals_or_digits = false;  // read beside capitals or digits only
  // Beside a letter (or an apostrophe before one), and beside no digit (an
  // "o" may stand beside a zero: the first of two read as a letter).
  bool among_letters = false;
  bool beside_digit = false;     // a digit stands next to it in its word
  char runner_up = 0;            // what the recognizer scored next, if a 0, O or o
  uint32_t width = 0;            // of its ink, in pixels
  uint32_t height = 0;
  // The median height of the small letters of its line that stand at the
  // x-height (a c e m n o r s u v w x z); 0 where fewer than two could be
  // measured.
  uint32_t x_height = 0;
  Middle middle = Middle::kUnclear;  // whether ink crosses its middle
};

// A glyph's ink stretched over a grid of kGlyphColumns × kGlyphRows cells,
// row by row: 1 where the pixel at a cell's middle is ink. Glyphs of one
// size and build are compared cell by cell (core/ocr/ink_runs.h).
inline constexpr size_t kGlyphColumns = 10;
inline constexpr size_t kGlyphRows = 20;
using GlyphCells = std::array<uint8_t, kGlyphColumns * kGlyphRows>;

// A character read as "1", "l" or "I", as its ink shows it
// (core/ocr/one_or_letter.h).
struct StrokeGlyph {
  size_t index = 0;  // into GreedyPath::chars
  char read = 0;     // '1', 'l' or 'I'
  // What its neighbours in the word are: digits only, small letters only,
  // capitals only, or no letter at all (digits and marks).
  bool among_digits = false;
  bool among_small = false;
  bool among_capitals = false;
  bool among_no_letter = false;
  // Past the ones, l's and I's beside it in its word, the characters on
  // either side; 0 where the word ends first, '?' for one not ASCII. Strokes
  // side by side are read alike: "ON11" for the bank code "ONII", "ruizll@"
  // for the address "ruiz11@".
  char beyond_before = 0;
  char beyond_after = 0;
  char runner_up = 0;  // '1', 'l' or 'I' where the recognizer scored one of them next (PathChar)
  // The median height of the capitals of its line that stand flat on the
  // baseline and at the cap height, in pixels; 0 where fewer than two
  // could be measured.
  uint32_t capitals_height = 0;
  uint32_t width = 0;  // of its ink, in pixels
  uint32_t height = 0;
  GlyphCells cells{};
};

// A glyph standing in a run of ink of its own, as its ink shows it, with
// what the recognizer read there or nothing (core/ocr/skipped_glyphs.h).
struct InkGlyph {
  bool skipped = false;  // the recognizer read nothing there
  // Into GreedyPath::chars: the character read there; where nothing was,
  // the place a character read there goes, before the character now there.
  size_t index = 0;
  size_t step = 0;  // the recognizer's step at the run's middle
  // Where nothing was read and a space was, read or put back, between the
  // glyphs on either side: whether it belongs before this one, the gap on
  // its left being the wider.
  bool space_before = false;
  // Where nothing was read: the glyphs on either side (indices into
  // Reading::ink_glyphs), none at the line's ends, and the ones beyond
  // them where measured. Where `halves` are, the glyphs on either side.
  std::optional<size_t> left;
  std::optional<size_t> right;
  std::optional<size_t> further_left;
  std::optional<size_t> further_right;
  // Where nothing was read: whether the glyph beyond the left (right)
  // neighbour holds two characters or more (glyphs that touch, or
  // characters read off their own).
  bool crowded_left = false;
  bool crowded_right = false;
  // Where nothing was read in this glyph and the one beside it either: 1 for
  // the first of the two, 2 for the second (the next in
  // Reading::ink_glyphs), whose `left` and `right` are both the glyphs
  // beside the two; 0 for a glyph skipped alone.
  uint8_t of_two = 0;
  // Two ones, l's or I's read in this glyph: `index` is the first's, and
  // `left` and `right` the glyphs beside it.
  bool read_twice = false;
  // Nothing was read for this glyph, the like of the glyph beside it whose
  // character was read once for both (the two stand apart only above the
  // baseline): that character, into GreedyPath::chars.
  std::optional<size_t> twin_of;
  // Where nothing was read: the characters read in the glyphs on either
  // side that are too low to measure ("" where measured, or none).
  std::string_view unmeasured_left;
  std::string_view unmeasured_right;
  uint32_t width = 0;  // of its ink, in pixels
  uint32_t height = 0;
  GlyphCells cells{};
  // Where one character was read in a run that a thin join near its middle
  // splits in two (two glyphs that touch): the two parts, measured as
  // glyphs of their own, the second with the place a character read there
  // goes (after the one read).
  std::vector<InkGlyph> halves;
};

// A stretch of neighbouring runs of ink, one at least holding nothing
// read, whose glyphs, as they stand above the baseline, number one more
// than the characters read in them: a glyph the recognizer skipped, the
// characters beside it perhaps read a glyph off their own
// (core/ocr/unread_glyphs.h). Which glyph was left out, the page's glyphs
// tell.
struct GlyphStretch {
  size_t first_char = 0;  // into GreedyPath::chars: the first read there
  // Left to right. Each glyph's `step` is the recognizer's step at its
  // middle, `space_before` says on which side of it a word gap left out
  // would stand, were it the glyph left out, and `skipped` whether it is a
  // run of its own that nothing was read in.
  std::vector<InkGlyph> glyphs;
  // The glyphs of the runs on either side, each read as one character
  // (`index` that character); none for a full stop, a comma or a hyphen,
  // too low to measure, which holds its place all the same.
  std::optional<InkGlyph> before;
  std::optional<InkGlyph> after;
  // The runs of the stretch that hold one character read, measured as
  // glyphs (`index` that character): where the page shows none of them to
  // be other than read, the characters stand where they were read.
  std::vector<InkGlyph> placed;
};

// One read of a line and how sure the recognizer was of it.
struct Reading {
  TextBox box;  // the box read: the detector's, or widened over a cut glyph
  std::optional<OcrLine> line;
  float confidence = 1.0f;
  GreedyPath path;  // what the line was made of
  // The zeros, O's and o's of the path that the ink can measure.
  std::vector<RoundGlyph> round_glyphs;
  // The ones, l's and I's of the path that the ink can measure.
  std::vector<StrokeGlyph> stroke_glyphs;
  // Every glyph in a run of ink of its own that the ink can measure, read
  // or not.
  std::vector<InkGlyph> ink_glyphs;
  // The stretches of runs that hold one glyph more than was read there.
  std::vector<GlyphStretch> glyph_stretches;
};

// Whether the second read of an unsure line replaces the first: only when
// it read something and was surer. A second read that found nothing, or
// whose crop could not be made, is sure of nothing and must not drop the
// line the first read found.
bool second_read_wins(const Reading& first, const Reading& second);

// Where the second read of a line, `second`, read the same characters as
// the first, `first` (spaces aside), marks the places of its path where
// the first read a space and it did not (GapCandidate::
// spaced_in_first_read), and says whether it marked any. The two reads
// then differ only in their spaces, and the stretch that makes the second
// surer of its characters spreads a gap over more steps and scores a
// space there lower: on clean print in DejaVu Sans at 32 pixels the first
// read "YRGP 9001 9008" with every space, the second "YRGP90019008",
// and the put-back rule, which asks more of a gap beside a one, put back
// all but the one after "9001" (15 columns against word gaps of 14, the
// space scored 0.022). spaces_put_back keeps a space so marked where the
// ink leaves a word gap by the line's own word gaps.
bool carry_first_read_spaces(const OcrLine& first, GreedyPath& second);

// The text boxes of `raster`: detection in its detector_frame, then
// find_text_boxes over the drawn part of the map.
Result<std::vector<TextBox>> detect_boxes(const OcrEngine& engine, const RgbRaster& raster);

// What one recognition thread keeps from box to box: the score buffer of
// a line is a few megabytes, taken once rather than once per line.
struct RecognitionScratch {
  std::vector<Tensor> input;
  std::vector<Tensor> scores;
};

// The reading ocr_image keeps of one box: the first read, with the
// recognition margin; for a line read with less assurance than
// kRereadBelow, the second read instead when second_read_wins; where the
// box cuts through a glyph at an end, the kept read made again from the
// box widened over it when reads_only_cut_glyphs_anew; for a crowded
// line, the letters it lost that a read stretched reads
// (put_in_lost_letters); with the zeros,
// O's, o's, ones, l's and I's of its path measured, and every glyph in a
// run of its own (measure_round_glyphs, measure_stroke_glyphs,
// measure_ink_glyphs).
Result<Reading> read_line(const OcrEngine& engine, const RgbRaster& raster, const TextBox& box,
                          RecognitionScratch& scratch);

// Puts lines into reading order: lines whose tops lie close together left to
// right, others top to bottom; ties keep their order.
void sort_reading_order(std::vector<OcrLine>& lines);

}  // namespace nuvrel::ocr

#endif  // NUVREL_CORE_OCR_OCR_STAGES_H_

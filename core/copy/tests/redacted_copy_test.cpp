/*
 * Checks how a redacted copy is produced: spans are validated against the document text, merged,
 * masked character by character and written to a destination file. The first tests cover masking
 * and merging alone, and the fixture tests then run the whole path through write_redacted_copy and
 * compare the file's bytes. Spans are half-open byte ranges into the original UTF-8 text, not
 * character counts. The failure tests also check that a refused or broken copy leaves existing
 * files as they were.
 */
#include "core/copy/redacted_copy.h"

#include <gtest/gtest.h>

#include "core/copy/redacted_writers.h"
#include "core/document.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;

// The same block twice: as the code point mask_text takes, and as the three bytes expected in its
// output. A masked ASCII letter therefore grows from one byte to three.
constexpr char32_t kBlock = U'\u2588';
const std::string B = "\xE2\x96\x88";  // U+2588 in UTF-8

// The text goes both into the document, where spans are checked, and into its plain content.
// Without a path there is no source file for a destination to collide with.
Document plain(std::string text, fs::path path = {}) { return Document{std::move(path), text, PlainText{text}}; }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Masking works on decoded characters, so each non-space character gives one mask whatever its
// byte length, and white space passes through byte for byte.
TEST(MaskTextTest, KeepsWhiteSpaceAndMasksEveryOtherCharacter) {
  struct Case {
    std::string input;
    std::string expected;
  } cases[] = {
      {"Jane Doe\tx", repeat(B, 4) + " " + repeat(B, 3) + "\t" + B},
      {"\xC3\xA9", B},                     // U+00E9: two bytes become three
      {"\xF0\x9F\x98\x80", B},             // a four-byte character is one character
      {"a\r\nb", B + "\r\n" + B},          // line ends stay
      {"1\xC2\xA0" "2", B + "\xC2\xA0" + B},  // no-break space stays
      {"\xE2\x80\x8B\xEF\xBB\xBF", B + B},  // U+200B and U+FEFF are not white space
      {"\xE3\x80\x80\xE2\x80\xA8\xC2\x85\x0B\x0C", "\xE3\x80\x80\xE2\x80\xA8\xC2\x85\x0B\x0C"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_text(c.input, kBlock), c.expected) << c.input;
  EXPECT_EQ(mask_text("ab c", U'*'), "** *");
}

TEST(MaskTextTest, AllTwentyFiveWhiteSpaceCharactersStay) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : white) {
    // Masking a single letter with c yields c in UTF-8, which saves a separate encoder. Masking
    // that again must change nothing, since c is white space.
    const std::string one = mask_text(std::string(1, 'x'), c);  // encodes c as the mask
    EXPECT_EQ(mask_text(one, kBlock), one) << std::hex << static_cast<uint32_t>(c);
  }
}

// Spans join when the next start is at or before the current end. The merged end is the larger of
// the two: 0..20 with 3..4 must stay 0..20, not shrink to 0..4.
TEST(MergeSpansTest, SortsAndMergesOverlappingAndTouchingSpans) {
  struct Case {
    std::vector<Span> spans;
    std::vector<std::pair<uint64_t, uint64_t>> merged;
  } cases[] = {
      {{{5, 10}, {10, 12}}, {{5, 12}}},          // touching spans merge
      {{{5, 10}, {11, 12}}, {{5, 10}, {11, 12}}},  // a gap keeps them apart
      {{{0, 20}, {3, 4}}, {{0, 20}}},            // contained
      {{{11, 12}, {5, 10}, {0, 2}}, {{0, 2}, {5, 10}, {11, 12}}},
      {{{3, 9}, {3, 5}, {1, 4}}, {{1, 9}}},
      {{{4, 6}}, {{4, 6}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint64_t, uint64_t>> got;
    for (const Span& s : merge_spans(c.spans)) got.emplace_back(s.start, s.end);
    EXPECT_EQ(got, c.merged);
  }
}

// Members initialize in declaration order, so dir_ has to stay above dest_, whose initializer
// calls dir_.path(). Googletest builds a new fixture for each test.
class RedactedCopyTest : public ::testing::Test {
 protected:
  TempDir dir_;
  fs::path dest_ = dir_.path() / "out.txt";
  CopyOptions options_;
};

TEST_F(RedactedCopyTest, PlainCopyMasksMergedSpansAndCountsThem) {
  const std::string text = "Call Jane Doe at 555-1234 today.";
  struct Case {
    std::vector<Span> spans;
    std::string expected;
    // Counts spans after merging: 5..9 and 9..13 touch and become 5..13, so the expected count is
    // 1, not 2.
    uint64_t spans_redacted;
  } cases[] = {
      {{}, text, 0},
      {{{5, 9}}, "Call " + repeat(B, 4) + " Doe at 555-1234 today.", 1},
      {{{5, 9}, {9, 13}}, "Call " + repeat(B, 4) + " " + repeat(B, 3) + " at 555-1234 today.", 1},
      {{{17, 25}, {5, 13}}, "Call " + repeat(B, 4) + " " + repeat(B, 3) + " at " + repeat(B, 8) + " today.", 2},
      {{{5, 13}, {17, 25}}, "Call " + repeat(B, 4) + " " + repeat(B, 3) + " at " + repeat(B, 8) + " today.", 2},
      {{{0, 32}, {3, 4}}, repeat(B, 4) + " " + repeat(B, 4) + " " + repeat(B, 3) + " " + repeat(B, 2) + " " +
                              repeat(B, 8) + " " + repeat(B, 6), 1},
  };
  for (const Case& c : cases) {
    // Every case writes to the same dest_, so from the second one on the copy also has to replace
    // an existing file completely.
    Result<CopyResult> result = write_redacted_copy(plain(text), c.spans, dest_, options_);
    ASSERT_TRUE(result) << error_text(result.error());
    EXPECT_EQ(read_bytes(dest_), c.expected);
    EXPECT_EQ(result->spans_redacted, c.spans_redacted);
    EXPECT_TRUE(result->pages_rasterized.empty());
    EXPECT_TRUE(result->warnings.empty());
  }
}

TEST_F(RedactedCopyTest, PlainCopyKeepsByteOrderMarkLineEndsAndOtherBytes) {
  // BOM, CRLF, a two-byte character inside a span and a four-byte one outside.
  const std::string text = "\xEF\xBB\xBFname: Ren\xC3\xA9\r\nid: 42\r\n\xF0\x9F\x98\x80";
  // The spans merge to 9..19. "Ren" plus the two-byte character gives four blocks, the line end at
  // 14..16 stays, and "id:" gives three.
  const std::string expected = "\xEF\xBB\xBFname: " + repeat(B, 4) + "\r\n" + repeat(B, 3) + " 42\r\n\xF0\x9F\x98\x80";
  // The second span covers the carriage return and line feed.
  Result<CopyResult> result = write_redacted_copy(plain(text), {{9, 14}, {14, 19}}, dest_, options_);
  ASSERT_TRUE(result) << error_text(result.error());
  EXPECT_EQ(read_bytes(dest_), expected);
}

// Spans are checked in the order passed, before any sorting: of 0..2, 9..9 and 4..6 the error
// names 9..9, though 4..6 starts earlier. Range errors and boundary errors have separate messages.
TEST_F(RedactedCopyTest, InvalidSpansAreReportedBeforeAnythingIsWritten) {
  const std::string text = "caf\xC3\xA9 au lait";  // U+00E9 at bytes 3..5, length 13
  struct Case {
    std::vector<Span> spans;
    std::string error;
  } cases[] = {
      {{{5, 5}}, "invalid span 5..5"},
      {{{6, 5}}, "invalid span 6..5"},
      {{{0, 14}}, "invalid span 0..14"},                     // one byte past the end
      {{{4, 6}}, "span 4..6 not on char boundaries"},        // starts inside U+00E9
      {{{0, 4}}, "span 0..4 not on char boundaries"},        // ends inside it
      {{{0, 2}, {9, 9}, {4, 6}}, "invalid span 9..9"},       // first failing span wins
      {{{4, 6}, {9, 9}}, "span 4..6 not on char boundaries"},
  };
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the loop runs.
  std::ofstream(dest_) << "untouched";
  for (const Case& c : cases) {
    Result<CopyResult> result = write_redacted_copy(plain(text), c.spans, dest_, options_);
    ASSERT_FALSE(result);
    EXPECT_EQ(error_text(result.error()), c.error);
  }
  EXPECT_EQ(read_bytes(dest_), "untouched");
  // A span ending exactly at the end of the text is valid.
  Result<CopyResult> result = write_redacted_copy(plain(text), {{3, 13}}, dest_, options_);
  ASSERT_TRUE(result) << error_text(result.error());
  EXPECT_EQ(read_bytes(dest_), "caf" + B + " " + repeat(B, 2) + " " + repeat(B, 4));
}

TEST_F(RedactedCopyTest, SpansAreValidatedWhateverTheDocumentKind) {
  // The text has three bytes, so 1..9 runs past its end. No in.pdf is ever created, so getting the
  // span error shows that the check does not depend on reading the source.
  const Document pdf{dir_.path() / "in.pdf", "abc", PdfContent{}};
  Result<CopyResult> result = write_redacted_copy(pdf, {{1, 9}}, dir_.path() / "out.pdf", options_);
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "invalid span 1..9");
}

TEST_F(RedactedCopyTest, WriteFailureNamesTheDestination) {
  // The parent folder does not exist, so the file cannot be created there; the empty span list
  // rules out a span error.
  const fs::path dest = dir_.path() / "no such folder" / "out.txt";
  Result<CopyResult> result = write_redacted_copy(plain("text"), {}, dest, options_);
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), "writing " + dest.string());
}

TEST_F(RedactedCopyTest, FailedCopyLeavesTheEarlierFileIntactAndNoPartialFile) {
  std::ofstream(dest_) << "an earlier copy";
  // The unmasked letters alone far exceed the 4096-byte limit, so writing fails partway. The space
  // is byte 100000, which puts "secret" at 100001..100007.
  const std::string text = std::string(100000, 'a') + " secret";
  // The callback reports through its return value: 0 for the expected error, 1 if the copy
  // succeeded, 2 for a different message.
  const int code = testing::run_with_file_size_limit(4096, [&] {
    Result<CopyResult> result = write_redacted_copy(plain(text), {{100001, 100007}}, dest_, options_);
    if (result) return 1;
    return error_text(result.error()) == "writing " + dest_.string() ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_bytes(dest_), "an earlier copy");
  // A leftover temporary file would show up here as a second name.
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"out.txt"});
}

// Comparing path strings would miss the links and the ".." route, and resolving paths would still
// miss the hard link, which is a second name for the same file. The refusal needs file identity.
TEST_F(RedactedCopyTest, DestinationThatIsTheSourceDocumentIsRefused) {
  const std::string original = "Jane Doe, 123-45-6789";
  const fs::path source = dir_.write("letter.txt", original);
  fs::create_symlink(source, dir_.path() / "link.txt");
  fs::create_hard_link(source, dir_.path() / "hard.txt");
  // Has to exist so that "sub/.." can be resolved on disk.
  fs::create_directory(dir_.path() / "sub");

  Result<Document> document = load_document(source, nullptr);
  ASSERT_TRUE(document) << error_text(document.error());
  // Built by hand around the same path with empty content, so the refusal must come before that
  // content matters.
  const Document docx{source, original, DocxContent{}};

  struct Case {
    const Document* document;
    fs::path destination;
  } cases[] = {
      {&*document, source},
      {&*document, dir_.path() / "link.txt"},
      {&*document, dir_.path() / "hard.txt"},
      {&*document, dir_.path() / "sub" / ".." / "letter.txt"},
      {&docx, source},  // every kind is covered, not just plain text
  };
  for (const Case& c : cases) {
    // 0..4 is a valid span covering "Jane", so the refusal can only come from the destination. The
    // message repeats the destination as passed, not its resolved form.
    Result<CopyResult> result = write_redacted_copy(*c.document, {{0, 4}}, c.destination, options_);
    ASSERT_FALSE(result) << c.destination;
    EXPECT_EQ(error_text(result.error()),
              "cannot write the redacted copy over its source document " + c.destination.string());
  }
  // Read after all the attempts, so truncating the source through any of its names would be
  // noticed.
  EXPECT_EQ(read_bytes(source), original);

  // Another file of the same folder is fine.
  Result<CopyResult> result = write_redacted_copy(*document, {{0, 4}}, dir_.path() / "copy.txt", options_);
  ASSERT_TRUE(result) << error_text(result.error());
  EXPECT_EQ(read_bytes(dir_.path() / "copy.txt"), repeat(B, 4) + " Doe, 123-45-6789");
}

}  // namespace
}  // namespace nuvrel

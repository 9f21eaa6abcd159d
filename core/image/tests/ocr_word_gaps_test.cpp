// Scans as they come: print blurred, turned a little, on grey noisy paper,
// saved as JPEG. The real PP-OCR models must keep the gaps between words
// there (without them the rules cannot tell where a number or an address
// starts), and a scanned PDF page must be read at its picture's own
// resolution.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/detect/rule_scanner.h"
#include "core/image/image_codec.h"
#include "core/image/image_document.h"
#include "core/ocr/ocr_stages.h"
#include "core/pdf/pdf_render.h"
#include "core/pdf/pdf_scan_resolution.h"
#include "core/pdf/pdf_text.h"
#include "core/tests/ocr_fixtures.h"

namespace nuvrel {
namespace {

using testing::TempDir;

class ScannedPrintTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    ASSERT_TRUE(testing::make_fixtures("make_ocr_images.py", {"gaps", dir_->path().string()}));
  }
  static void TearDownTestSuite() { delete dir_; }

  void SetUp() override {
    ASSERT_NE(testing::real_ocr_engine(), nullptr) << "run scripts/setup.sh to install the OCR models";
  }

  static std::filesystem::path fixture(const std::string& name) { return dir_->path() / name; }

  static TempDir* dir_;
};

TempDir* ScannedPrintTest::dir_ = nullptr;

std::string one_spaced(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return out;
}

// Opens `picture` as an image document and checks that each of `texts`
// stands in what it reads, runs of white space made one.
void expect_read(const std::filesystem::path& picture, const std::vector<const char*>& texts) {
  auto content = open_image_document(picture, *testing::real_ocr_engine());
  ASSERT_TRUE(content) << picture << ": " << content.error().root_text();
  for (const char* text : texts) {
    EXPECT_NE(one_spaced(content->text).find(text), std::string::npos) << picture << " read as: " << content->text;
  }
}

TEST_F(ScannedPrintTest, WordGapsOfDegradedLinesAreRead) {
  // The words on either side of each personal string must come apart from
  // it, as printed (tools/make_ocr_images.py, GAP_LINES).
  struct Case {
    const char* file;
    const char* must_read;
  };
  const Case cases[] = {
      {"gap0.jpg", "request 553-61-3208 today"},
      {"gap1.jpg", "to maria.novak@example.org now"},
      {"gap2.jpg", "file 4111 1111 1111 1111"},
      {"gap3.jpg", "Call (415) 555-2671 or"},
  };
  for (const Case& c : cases) expect_read(fixture(c.file), {c.must_read});
}

TEST_F(ScannedPrintTest, WordGapsOfSmallTypeScannedAreRead) {
  // 20-pixel type scanned (tools/make_ocr_images.py, SMALL_SCAN_BLOCKS):
  // its word gaps blur to under twice its letter gaps, and the recognizer
  // leaves their spaces out though it scores them.
  for (const char* file : {"small0.jpg", "small1.jpg", "small2.jpg"}) {
    expect_read(fixture(file), {"Card 4111 2211 1311 0017 for Bruno Leo", "or write to maria.novak@example.org",
                                "Bank GB29 NWBK 6016 1331 9268 19"});
  }
}

TEST_F(ScannedPrintTest, WordGapsOfTightlySetLinesAreNotFilledByTheirNeighbours) {
  // 8-point type at 150 dpi, lines 1.15 ems apart (tools/make_ocr_images.py,
  // DENSE_LINES): each line's box takes in the descenders above it and the
  // capitals below it.
  expect_read(fixture("dense.png"), {"detail our Ref 168608 date under", "with Customer no. 30972548 office",
                                     "Card on file: 4208 0486 1311 9115 copy"});
}

TEST_F(ScannedPrintTest, NoSpaceIsPutInsideAnAddressOnCleanPrint) {
  // The "@" and the "." of an address sit between wide side bearings in
  // several faces (tools/make_ocr_images.py, AT_BLOCKS); the gap is a fair
  // share of the line's height, and the recognizer gives a space some score
  // there, but it is no word gap of the face. Each block holds the same
  // addresses; the ones named here are the ones at stake in its face (the
  // others may lose a letter, which is not the word-gap rule's doing).
  struct Case {
    const char* file;
    std::vector<const char*> must_read;
  };
  const Case cases[] = {
      {"at0.png", {"to n.dubois7@mail-box.example.co.uk today"}},  // DejaVu Serif, 34 px
      {"at1.png", {"to n.dubois7@mail-box.example.co.uk today"}},  // DejaVu Serif, 38 px
      {"at2.png", {"to omar.berg@example.com today"}},             // DejaVu Sans, 24 px
      {"at3.png", {"to tom@example.com today", "to n.dubois7@mail-box.example.co.uk today"}},  // Liberation Sans, 22 px
      {"at4.png", {"to n.dubois7@mail-box.example.co.uk today", "to grace.silva@post.example.net today"}},  // 26 px
      {"at5.png", {"to n.dubois7@mail-box.example.co.uk today"}},  // DejaVu Sans Mono, 34 px
  };
  for (const Case& c : cases) expect_read(fixture(c.file), c.must_read);
}

TEST_F(ScannedPrintTest, AddressesAreReadWithTheirLettersAndNoSpaceInside) {
  // Clean print of addresses among numbers (tools/make_ocr_images.py,
  // PLACE_BLOCKS): each block once read a space inside an address or left
  // one of its letters out.
  for (const char* file : {"place0.png", "place1.png", "place2.png", "place3.png", "place4.png"}) {
    expect_read(fixture(file), {"SSN: 172-53-4786 on", "li.ivanova@mail-box.example.co.uk now",
                                "to omar.silva@mail-box.example.co.uk today", "to li.nguyen@example.com days"});
  }
}

TEST_F(ScannedPrintTest, CapitalsOfABankCodeAreReadAsPrinted) {
  // Blocks of IBANs whose bank codes hold capitals with a small form of the
  // same shape, among abbreviations with a small plural "s"
  // (tools/make_ocr_images.py, CASE_BLOCKS). The IBAN rule wants capitals:
  // a bank code read "wQTF" leaves the whole number unfound. The lines
  // named are the ones the recognizer reads with a small letter there.
  struct Case {
    const char* file;
    std::vector<const char*> must_read;
  };
  const Case cases[] = {
      {"case0.png", {"GB87 WQTF 0310 7099 5909 16", "URLs and IDs of the CPUs", "NGOs and CEOs"}},  // Liberation Mono 20 px
      {"case1.jpg", {"NL15 IOSN 9597 8174 48", "URLs and IDs of the CPUs"}},  // Liberation Mono 30 px, scanned
      {"case2.png", {"GB70 IUWF 5017 2749 0184 38", "URLs and IDs of the CPUs", "NGOs and CEOs"}},  // 39 px
      {"case3.png", {"GB87 WQTF 0310 7099 5909 16", "NL48 LVWA 0749 8303 96", "CPUs at 40 MHz"}},  // DejaVu Sans Mono
  };
  for (const Case& c : cases) expect_read(fixture(c.file), c.must_read);
}

TEST_F(ScannedPrintTest, LettersThatTouchAndDigitsBesideLettersAreReadAsPrinted) {
  // Blocks of the same lines (tools/make_ocr_images.py, TOUCH_BLOCKS); the
  // lines named are the ones each block read wrong before: "KUWj" (the hook
  // of the J under the W), "PQww" (monospaced W's that touch), "ferrari7o",
  // "ruizll" and "keller3l" (ones after letters).
  struct Case {
    const char* file;
    std::vector<const char*> must_read;
  };
  const Case cases[] = {
      {"touch0.png", {"GB28 KUWJ 7561 9862 2462 02", "omar.ruiz11@example.org"}},  // DejaVu Sans 22 px
      {"touch1.png", {"GB64 PQWW 7901 2388 4481 33", "omar.ruiz11@example.org or keller31@"}},  // DejaVu Sans Mono 22 px
      {"touch2.png", {"GB64 PQWW 7901 2388 4481 33", "grace.ferrari70@post.example.net"}},  // Liberation Mono 24 px
  };
  for (const Case& c : cases) expect_read(fixture(c.file), c.must_read);
}

TEST_F(ScannedPrintTest, AZeroAndAnOAreReadByTheirInk) {
  // Monospaced faces whose O differs from their zero only by the zero's
  // dot (tools/make_ocr_images.py, ZERO_BLOCKS): the recognizer reads every
  // one of these bank codes with a zero, and the IBAN rule then misses the
  // number, and the zero of the postcode, beside capitals, as an O. The
  // line of "IOSN" has no zero of its own to measure against; the page's
  // zeros tell.
  const std::vector<const char*> codes = {"GB72 XOLH 4316 4410 2005 61", "NL15 IOSN 9597 8174 48",
                                          "NL34 OVYZ 7858 6406 86", "GB20 PRIO 6174 3060 5274 71",
                                          "GB62 JODF 2215 4190 7649 23"};
  auto with = [&](const char* line) {
    std::vector<const char*> all = codes;
    all.push_back(line);
    return all;
  };
  expect_read(fixture("zero0.png"), with("0AA by 10 May"));       // DejaVu Sans Mono 36 px
  expect_read(fixture("zero1.png"), with("SW1A 0AA by 10 May"));  // Liberation Mono 20 px
}

TEST_F(ScannedPrintTest, TheOOfANameIsNotReadAsAZero) {
  // DejaVu Sans at 30 px, lines of the letter pages (tools/make_ocr_images.py,
  // NAME_LINES): the recognizer reads "0kafor", "Mate0" and "example.0rg".
  // The page's zeros are narrower than the O and taller than the o; the
  // zero of the user name, as narrow as they are, stays.
  expect_read(fixture("names.png"), {"Yuki Okafor +1 (850) 519-5003", "any Mateo Larsen",
                                     "Mateo.moreau@example.org,", "Log in as user0 from"});
}

TEST_F(ScannedPrintTest, AnLAmongSmallLettersIsNotReadAsAOne) {
  // Liberation Mono at 24 and 40 px (tools/make_ocr_images.py, LOOK_LINES):
  // the recognizer reads "1ook" where the page's l's show the glyph is one.
  for (const char* file : {"look0.png", "look1.png"}) {
    expect_read(fixture(file), {"enclosed look to", "68 look last", "4459 4971 5757 8978"});
  }
}

TEST_F(ScannedPrintTest, AZeroAmongLettersAndTheOOfANameAreReadAsPrinted) {
  // Liberation Mono and DejaVu Sans at 28 px (tools/make_ocr_images.py,
  // ROUND_BLOCKS): the recognizer reads the zeros of "user0" and "admin00"
  // as o's or O's and the O's of "Okafor" and "O'Neil" as a small o and a
  // zero; the page's zeros among digits show which is which.
  expect_read(fixture("round0.png"), {"user0 and admin00", "Mr Okafor,", "abc0def", "Orla O'Neil"});
  expect_read(fixture("round1.png"), {"user0 and admin00", "abc0def", "Orla O'Neil"});
}

TEST_F(ScannedPrintTest, TheLastGlyphOfALineIsReadWhole) {
  // Liberation Sans at 24 px and DejaVu Serif at 22 px (tools/make_ocr_images.py,
  // CUT_BLOCKS): the detector's box of a line ends inside its last glyph,
  // and the recognizer reads what is left of it ("dail", "staf").
  expect_read(fixture("cut0.png"), {"0.1 M daily"});
  expect_read(fixture("cut1.png"), {"to IT staff"});
}

TEST_F(ScannedPrintTest, AOneIsNotReadAsTheLetterItResembles) {
  // DejaVu Sans Mono at 24 and 38 px (tools/make_ocr_images.py,
  // ONE_BLOCKS): the recognizer reads every one of these ones as an "l",
  // and the phone rule then misses the "+1", the address rule finds
  // another address. The page's ones among digits and l's among small
  // letters tell them apart.
  for (const char* file : {"one0.png", "one1.png"}) {
    expect_read(fixture(file), {"+1 (616) 647-3919", "nadia.keller31@mail-box.example.co.uk", "+1 (601) 580-3388"});
  }
}

TEST_F(ScannedPrintTest, ADoubledLetterReadOnceIsReadTwice) {
  // Liberation Serif at 22, 28 and 34 px (tools/make_ocr_images.py,
  // SKIP_BLOCKS): the recognizer merges the two I's of the bank code into
  // one, and the IBAN rule then misses the number. The ink shows a second
  // glyph nothing was read for, and the page's I's show what it is.
  for (const char* file : {"skip0.png", "skip1.png", "skip2.png"}) {
    expect_read(fixture(file), {"GB05 IILU 1688 8884 6047 92", "Holder LILIAN BLAIR of ISLINGTON, LONDON"});
  }
}

TEST_F(ScannedPrintTest, ADoubleLetterOfANarrowFaceIsReadTwice) {
  // Liberation Sans Italic at 26 and 24 px (tools/make_ocr_images.py,
  // DOUBLE_BLOCKS): the glyphs stand less than two of the recognizer's
  // steps apart, and it runs the two of a double letter into one.
  for (const char* file : {"double0.png", "double1.png"}) {
    expect_read(fixture(file), {"emma.woodall@post.example.net, committee, coffee", "anna.russell@example.org",
                                "Kelly Bennett", "Hill Street 11, Tallinn"});
  }
}

TEST_F(ScannedPrintTest, ANarrowGlyphLostBetweenOthersIsRead) {
  // Liberation Sans Italic at 23 px and DejaVu Serif Italic at 29 px
  // (tools/make_ocr_images.py, LOST_BLOCKS): the recognizer reads "fle",
  // "fil" and "Mail i.ruiz", losing a narrow glyph; read stretched, the
  // lines read as printed.
  expect_read(fixture("lost0.png"), {"kindly file the letter", "updated file for", "Mail li.ruiz@ex.org"});
  expect_read(fixture("lost1.png"), {"kindly file the letter"});
}

TEST_F(ScannedPrintTest, AFullStopTheRecognizerReadsOverIsPutBack) {
  // Liberation Serif at 21 px and DejaVu Serif at 24 px (tools/make_ocr_images.py,
  // STOP_LINES): the recognizer reads "lihaddad@" and "peterjones@",
  // addresses that are not the ones printed. In the second the arm of the
  // "r" stands over the full stop, so the two share their columns.
  expect_read(fixture("stop0.png"), {"to li.haddad@post.example.net updated"});
  expect_read(fixture("stop1.png"), {"to peter.jones@mail.example.org"});
}

TEST_F(ScannedPrintTest, TheIOfABankCodeIsReadWhereThePagePrintsNoOther) {
  // A page whose only capital I ends a bank code (tools/make_ocr_images.py,
  // EYE_BLOCKS): in DejaVu Serif at 31 and 34 px the recognizer reads it
  // "1", with no I on the page to compare it with, but unlike every one
  // the page prints; in DejaVu Sans at 26 px and Liberation Sans at 30 px
  // it reads it "l", a bar no taller than the capitals beside it where the
  // page's l's stand taller than theirs.
  for (const char* file : {"eye0.png", "eye1.png", "eye2.png", "eye3.png"}) {
    expect_read(fixture(file), {"Pay into GB63 JCAI 4122 6832 4431 13 days", "4476 1201 9582 9273"});
  }
}

TEST_F(ScannedPrintTest, ABankCodeIsReadAsPrintedWhereItsNeighboursMisleadTheRecognizer) {
  // The same lines in four faces and sizes (tools/make_ocr_images.py,
  // CODE_BLOCKS). Each block read one of them wrong before: "HYll" in
  // Liberation Sans 20 px and DejaVu Sans 34 px (two bars, an I scored
  // next for one), "wDcw" in DejaVu Sans Mono 23 px (one capital of the
  // word read as one), "AYJ" in DejaVu Sans 34 px and DejaVu Serif 22 px
  // (the Y beside the A in one run of columns with the J's).
  for (const char* file : {"code0.png", "code1.png", "code2.png", "code3.png"}) {
    expect_read(fixture(file), {"NL85 HYII 0501 3376 61", "NL32 WDCW 2879 8342 84", "NL32 AYJJ 4442 5143 28"});
  }
}

TEST_F(ScannedPrintTest, ALineIsReadAsWellFromATallDetectionBoxAsFromATightOne) {
  // Liberation Serif at 23 px (tools/make_ocr_images.py, TALL_LINE): on a
  // page the detector's box for this line stood 3 pixels taller than the
  // box it finds on this picture, and the crop grown from it gave the
  // recognizer the glyphs so small that it read "tomas.uiz23@".
  auto raster = decode_image_file(fixture("tall.png"));
  ASSERT_TRUE(raster) << raster.error().root_text();
  auto boxes = ocr::detect_boxes(*testing::real_ocr_engine(), *raster);
  ASSERT_TRUE(boxes) << boxes.error().root_text();
  ASSERT_EQ(boxes->size(), 1u);
  ocr::RecognitionScratch scratch;
  struct Case {
    float taller;  // pixels added to the box's height
    float lower;   // pixels the box is moved down
  };
  // From the crop grown from the box alone, the second read "datd" and
  // the third "tomas.uiz23@".
  const Case cases[] = {{0, 0}, {2.6f, -2}, {2.6f, 2}, {3.9f, 0}, {5.2f, 0}, {7.8f, 1}};
  for (const Case& c : cases) {
    ocr::TextBox box = (*boxes)[0];
    box.y0 += c.lower - c.taller / 2;
    box.y1 += c.lower + c.taller / 2;
    auto reading = ocr::read_line(*testing::real_ocr_engine(), *raster, box, scratch);
    ASSERT_TRUE(reading) << reading.error().root_text();
    ASSERT_TRUE(reading->line) << "taller by " << c.taller << ", lower by " << c.lower;
    EXPECT_EQ(reading->line->text, "and week Address tomas.ruiz23@post.example.net enclosed last the dated notice")
        << "taller by " << c.taller << ", lower by " << c.lower;
  }
}

TEST_F(ScannedPrintTest, WordGapsOfScannedLinesAreTheLinesOwn) {
  // Degraded lines (tools/make_ocr_images.py, LETTER_LINES): a full stop in
  // a monospaced face stands between gaps of half a word gap, and a line
  // the recognizer reads again, stretched, can come out with no space read,
  // its word gaps measured all the same.
  expect_read(fixture("letters3.jpg"), {"Reply to nadia.silva@example.com the"});
  expect_read(fixture("letters4.jpg"), {"Address elena.keller@example.com look"});
  expect_read(fixture("letters5.jpg"), {"Visa 4311 5202 3946 6538 every", "statement we"});
  expect_read(fixture("letters6.jpg"), {"E-mail: victor.nguyen@post.example.net account"});
}

TEST_F(ScannedPrintTest, LettersOfDegradedLinesAreNotLost) {
  // Blurred print whose thin glyphs the recognizer loses when the line is
  // read at its own proportions, or whose letters it reads in the wrong
  // case (tools/make_ocr_images.py, LETTER_LINES). Spaces are left out of
  // the comparison: only the letters are at stake.
  struct Case {
    const char* file;
    const char* must_read;
  };
  const Case cases[] = {
      {"letters0.jpg", "maria.okafor@mail.example.net"},  // the dot and the "o" after it
      {"letters1.jpg", "(876)766-7004"},                  // the hyphen
      {"letters2.jpg", "(876)766-7004"},                  // the "66" and the hyphen
      {"letters7.jpg", "omar.ivanova@mail-box"},          // the dot, on a turned line
      {"letters8.jpg", "GB73AXMJ0978"},                   // capitals, in a line read with no space
      {"letters9.jpg", "766-58-5990"},                    // hyphens thickened and worn short
      {"letters10.jpg", "543-71-6630"},
      {"letters11.jpg", "+1(829)683-5667"},
  };
  for (const Case& c : cases) {
    auto content = open_image_document(fixture(c.file), *testing::real_ocr_engine());
    ASSERT_TRUE(content) << c.file << ": " << content.error().root_text();
    std::string letters = content->text;
    std::erase_if(letters, [](char ch) { return ch == ' ' || ch == '\n'; });
    EXPECT_NE(letters.find(c.must_read), std::string::npos) << c.file << " read as: " << content->text;
  }
}

TEST_F(ScannedPrintTest, AOneLinePictureIsReadWhole) {
  // Pictures 60 to 63 pixels high of one line of clean print
  // (tools/make_ocr_images.py, ONE_LINE_PICTURES): the detector's picture
  // may not squeeze them to 32 rows, where it finds only the line's ends.
  expect_read(fixture("oneline0.png"), {"Reply to victor.ferrari@example.com thirty"});
  expect_read(fixture("oneline1.png"), {"Reply to victor.ferrari@example.com thirty"});
  expect_read(fixture("oneline2.png"), {"E-mail: nadia.silva@mail-box.example.co.uk now"});
  expect_read(fixture("oneline3.png"), {"victor.ferrari@example.com"});
}

TEST_F(ScannedPrintTest, SpacesAreNotLostWhereAnUnsureLineIsReadAgainAsItWas) {
  // Clean IBANs in DejaVu Sans at 32 pixels and DejaVu Serif at 20: the
  // first read has every space, the stretched second read, surer, the
  // same characters with the spaces in "YRGP 9001 9008" too narrow or
  // too little scored to put back on its own.
  expect_read(fixture("oneline4.png"), {"IBAN: GB13 YRGP 9001 9008 2915 24 the"});
  expect_read(fixture("oneline5.png"), {"IBAN: GB13 YRGP 9001 9008 2915 24 the"});
}

TEST_F(ScannedPrintTest, PersonalStringsOfAScannedPdfPageAreFoundByTheRules) {
  std::ifstream in(fixture("scan.json"));
  const nlohmann::json truth = nlohmann::json::parse(in);
  auto content = open_pdf(fixture("scan.pdf"), testing::real_ocr_engine());
  ASSERT_TRUE(content) << content.error().root_text();
  ASSERT_EQ(content->pages.size(), 1u);
  EXPECT_TRUE(content->pages[0].ocr);
  const std::vector<Entity> found =
      scan_rules(content->text, {CategoryKey::gov_id, CategoryKey::financial, CategoryKey::email, CategoryKey::phone});
  for (const std::string secret : truth["personal"]) {
    bool whole = false;
    for (const Entity& e : found) whole = whole || e.text == secret;
    EXPECT_TRUE(whole) << secret << " not found in: " << content->text;
  }
}

TEST_F(ScannedPrintTest, APageOnePictureCoversIsDrawnAtThePicturesResolution) {
  struct Case {
    const char* file;
    float dpi;
  };
  const Case cases[] = {
      {"cover150.pdf", 150},
      {"cover300.pdf", 300},
      {"cover600.pdf", 400},  // no more than 400
      {"cover50.pdf", 100},   // no less than 100
      {"corner.pdf", 200},    // a picture in a corner: the usual resolution
  };
  for (const Case& c : cases) {
    auto scale = with_pdf_renderer([&](const Pdfium& pdfium) -> Result<float> {
      PdfDocumentHandle document(pdfium, pdfium.FPDF_LoadDocument(fixture(c.file).c_str(), nullptr));
      if (!document) return fail("cannot open {}", c.file);
      PdfPageHandle page(pdfium, pdfium.FPDF_LoadPage(document.get(), 0));
      if (!page) return fail("cannot load the page of {}", c.file);
      return ocr_render_scale(pdfium, page.get());
    });
    ASSERT_TRUE(scale) << c.file << ": " << scale.error().root_text();
    EXPECT_NEAR(*scale * 72.0f, c.dpi, 0.01f) << c.file;
  }
}

TEST_F(ScannedPrintTest, AScannedPageIsDrawnForOcrAsItsPicturesOwnPixels) {
  // Drawn at the picture's resolution, the page is the picture pixel for
  // pixel, so OCR reads the page exactly as it reads the picture: no
  // resampling blurs the gaps between words, whether the page is a whole
  // number of points or not, grey or in colour.
  struct Case {
    const char* pdf;
    const char* picture;
  };
  const Case cases[] = {{"scan.pdf", "scan.jpg"}, {"tinted.pdf", "tinted.jpg"}};
  for (const Case& c : cases) {
    auto picture = decode_image_file(fixture(c.picture));
    ASSERT_TRUE(picture) << c.picture << ": " << picture.error().root_text();
    auto drawn = with_pdf_renderer([&](const Pdfium& pdfium) -> Result<RgbRaster> {
      PdfDocumentHandle document(pdfium, pdfium.FPDF_LoadDocument(fixture(c.pdf).c_str(), nullptr));
      if (!document) return fail("cannot open {}", c.pdf);
      PdfPageHandle page(pdfium, pdfium.FPDF_LoadPage(document.get(), 0));
      if (!page) return fail("cannot load the page of {}", c.pdf);
      auto raster = render_page_rgb(pdfium, page.get(), ocr_render_scale(pdfium, page.get()), nullptr);
      if (!raster) return fail("{}", raster.error());
      return std::move(*raster);
    });
    ASSERT_TRUE(drawn) << c.pdf << ": " << drawn.error().root_text();
    EXPECT_EQ(drawn->width, picture->width) << c.pdf;
    EXPECT_EQ(drawn->height, picture->height) << c.pdf;
    EXPECT_TRUE(drawn->pixels == picture->pixels) << c.pdf << " is not drawn as its picture's pixels";
  }
}

}  // namespace
}  // namespace nuvrel

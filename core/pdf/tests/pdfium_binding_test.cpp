/*
 * Checks how a renderer slot finds, binds and keeps the PDFium library, and in which order the
 * folders are searched. A slot is built with a callable that returns candidate folders; running a
 * page count through the slot triggers the search and the binding, so a binding failure comes back
 * as the error of that count. The last test calls the search directly and changes the process
 * environment to do so.
 */
#include "core/pdf/pdfium_binding.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/tests/pdf_fixtures.h"
#include "platform/executable_path.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path kLibrary = fs::path(NUVREL_SOURCE_DIR) / "spike" / "pdfium" / "bin" / "libpdfium.so";
// The outer message stays the same whichever folder failed; what went wrong is in root_text(), so
// the tests check both.
constexpr const char* kBindingFailure = "loading libpdfium.so (set NUVREL_PDFIUM_DIR)";

// Runs an operation that counts the pages of a fixture.
Result<int> count_pages(PdfRendererSlot& slot) {
  return slot.run([](const Pdfium& pdfium) -> Result<int> {
    // A document that won't open is an error too, so tests compare the message with
    // kBindingFailure to tell a failed binding from a failed operation.
    void* doc = pdfium.FPDF_LoadDocument(testing::pdf_fixture("two_letters.pdf").c_str(), nullptr);
    if (doc == nullptr) return fail("cannot open");
    const int n = pdfium.FPDF_GetPageCount(doc);
    pdfium.FPDF_CloseDocument(doc);
    return n;
  });
}

TEST(PdfRendererSlot, WithNoFolderTheCauseIsThatNoLibraryWasFound) {
  PdfRendererSlot slot([] { return std::vector<fs::path>{}; });
  auto result = count_pages(slot);
  ASSERT_FALSE(result);
  EXPECT_EQ(error_text(result.error()), kBindingFailure);
  EXPECT_EQ(result.error().root_text(), "no pdfium library found");
}

TEST(PdfRendererSlot, TheLastFolderTriedNamesTheCause) {
  TempDir missing, wrong;
  // A real shared library that is not PDFium.
  fs::create_symlink("/lib/x86_64-linux-gnu/libz.so.1", wrong.path() / "libpdfium.so");
  struct Case {
    std::vector<fs::path> folders;
    std::string cause_prefix;
    std::string cause_part;
  };
  const Case cases[] = {
      {{missing.path()}, "binding " + (missing.path() / "libpdfium.so").string() + ": ", "No such file"},
      {{missing.path(), wrong.path()}, "binding " + (wrong.path() / "libpdfium.so").string() + ": ",
       "has no function FPDF_InitLibrary"},
      {{wrong.path(), missing.path()}, "binding " + (missing.path() / "libpdfium.so").string() + ": ", "No such file"},
  };
  for (const Case& c : cases) {
    // The slot calls this during run(), not here, so the captured case has to outlive the slot.
    PdfRendererSlot slot([&] { return c.folders; });
    auto result = count_pages(slot);
    ASSERT_FALSE(result);
    EXPECT_EQ(error_text(result.error()), kBindingFailure);
    const std::string& cause = result.error().root_text();
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(cause.rfind(c.cause_prefix, 0), 0u) << cause;
    EXPECT_NE(cause.find(c.cause_part), std::string::npos) << cause;
  }
}

TEST(PdfRendererSlot, AFailedBindingIsRetriedOnTheNextCall) {
  TempDir folder;
  int searches = 0;
  PdfRendererSlot slot([&] {
    ++searches;
    return std::vector<fs::path>{folder.path()};
  });
  ASSERT_FALSE(count_pages(slot));
  // The folder is the same as in the failed call; only its contents change, so success proves that
  // it was looked at again.
  fs::create_symlink(kLibrary, folder.path() / "libpdfium.so");
  auto pages = count_pages(slot);
  ASSERT_TRUE(pages) << pages.error().root_text();
  EXPECT_EQ(*pages, 2);
  // Once bound, the library stays: no further search.
  ASSERT_TRUE(count_pages(slot));
  // One search for the failed call, one for the call that bound, none for the third.
  EXPECT_EQ(searches, 2);
}

TEST(PdfRendererSlot, TheProcessSlotBindsTheDevelopmentLibrary) {
  auto pages = count_pages(pdf_renderer_slot());
  ASSERT_TRUE(pages) << pages.error().root_text();
  EXPECT_EQ(*pages, 2);
}

TEST(FindPdfiumLibrary, SearchesTheVariableThenBesideTheProgramThenItsLibraryFolderThenTheCheckout) {
  const fs::path exe_dir = platform::executable_path()->parent_path();
  // From /usr/bin this gives /usr/lib/nuvrel. Paths compare element by element, so the normalized
  // form matters here, just as the ".." matters in the Frameworks entry.
  const fs::path private_dir = (exe_dir / "../lib/nuvrel").lexically_normal();
  const fs::path dev = *platform::development_checkout() / "spike" / "pdfium" / "bin";

  // The variable may be inherited from the shell that runs the tests.
  unsetenv("NUVREL_PDFIUM_DIR");
  EXPECT_EQ(find_pdfium_library(), (std::vector<fs::path>{exe_dir, exe_dir / "../Frameworks", private_dir, dev}));

  setenv("NUVREL_PDFIUM_DIR", "/opt/somewhere/", 1);
  EXPECT_EQ(find_pdfium_library(),
            (std::vector<fs::path>{"/opt/somewhere/", exe_dir, exe_dir / "../Frameworks", private_dir, dev}));
  unsetenv("NUVREL_PDFIUM_DIR");
}

}  // namespace
}  // namespace nuvrel

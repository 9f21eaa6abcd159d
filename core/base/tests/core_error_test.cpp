/*
 * Checks how errors are built up in layers and which layer their text shows. Added context wraps
 * the error from outside: error_text gives the outermost layer, while root_text and layers still
 * reach what lies beneath.
 */
#include "core/base/core_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(CoreErrorTest, OuterContextHidesEverythingInside) {
  CoreError e = error_with_context(error_with_context(error_from_message("inner cause"), "middle"), "outer");
  EXPECT_EQ(error_text(e), "outer");
  ASSERT_EQ(e.layers().size(), 3u);
  EXPECT_EQ(e.root_text(), "inner cause");
  EXPECT_EQ(e.layers()[1].text, "middle");
}

TEST(CoreErrorTest, PdfBindingFailureShowsOnlyTheContext) {
  CoreError e = error_with_context(error_from_message("no pdfium library found"),
                                   "loading libpdfium.so (set NUVREL_PDFIUM_DIR)");
  EXPECT_EQ(error_text(e), "loading libpdfium.so (set NUVREL_PDFIUM_DIR)");
}

TEST(CoreErrorTest, CauseKeepsItsOwnDescription) {
  CoreError e = error_from_cause("zip", "Not a zip archive");
  EXPECT_EQ(error_text(e), "Not a zip archive");
  EXPECT_EQ(e.layers().front().source, "zip");
}

TEST(CoreErrorTest, OsErrorTextCarriesTheNumber) {
  // The numbers are Linux's for ENOENT and EACCES, and the wording is the C library's untranslated
  // text.
  EXPECT_EQ(error_text(error_from_errno(ENOENT)), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(CoreErrorTest, WithContextFormatsOnlyOnFailure) {
  // Counts the formatter's calls: still 0 after the success, 1 after the failure.
  int calls = 0;
  auto make = [&] {
    ++calls;
    return std::string("opening x");
  };
  Result<int> ok = 7;
  EXPECT_EQ(*with_context(ok, make), 7);
  EXPECT_EQ(calls, 0);
  Result<int> bad = std::unexpected(error_from_message("boom"));
  auto out = with_context(bad, make);
  ASSERT_FALSE(out);
  EXPECT_EQ(error_text(out.error()), "opening x");
  EXPECT_EQ(calls, 1);
}

TEST(CoreErrorTest, PrefixedMessageCarriesItsCause) {
  // The cause is formatted into the message itself, so it shows without a layer of its own.
  auto r = fail("GLiNER load: {}", "bad tokenizer");
  EXPECT_EQ(error_text(r.error()), "GLiNER load: bad tokenizer");
}

}  // namespace
}  // namespace nuvrel

#include "core/copy/pdf_metadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/tests/pdf_fixtures.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::run_tool;

std::string show(const fs::path& pdf, const std::string& object) {
  return run_tool({"qpdf", "--show-object=" + object, pdf.string()}).out;
}

TEST(ScrubPdfMetadata, RemovesTheInformationAndTheCatalogsMetadataOnly) {
  struct Case {
    const char* fixture;
    bool rewritten;
    bool metadata_left;  // the catalog's Metadata entry
  };
  const Case cases[] = {
      {"metadata.pdf", true, false},
      {"text.pdf", true, false},  // information only
      // A catalog that is not an object of its own is left alone.
      {"metadata_direct_root.pdf", true, true},
      {"inherited.pdf", false, false},  // neither: the file stays as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    testing::TempDir dir;
    const fs::path pdf = dir.path() / "copy.pdf";
    fs::copy_file(testing::pdf_fixture(c.fixture), pdf);
    const std::string before = read_bytes(pdf);

    auto scrubbed = scrub_pdf_metadata(pdf);
    ASSERT_TRUE(scrubbed) << scrubbed.error().root_text();
    EXPECT_EQ(*scrubbed, c.rewritten);
    if (!c.rewritten) {
      EXPECT_EQ(read_bytes(pdf), before);
      continue;
    }
    EXPECT_EQ(run_tool({"qpdf", "--check", pdf.string()}).status, 0);
    const std::string trailer = show(pdf, "trailer");
    EXPECT_EQ(trailer.find("/Info"), std::string::npos) << trailer;
    std::smatch root;
    const std::string catalog =
        std::regex_search(trailer, root, std::regex("/Root ([0-9]+) 0 R")) ? show(pdf, root[1]) : trailer;
    EXPECT_NE(catalog.find("/Pages"), std::string::npos) << catalog;
    EXPECT_EQ(catalog.find("/Metadata") != std::string::npos, c.metadata_left) << catalog;
    if (std::string(c.fixture) == "metadata.pdf") {
      // Everything else in the catalog stays.
      EXPECT_NE(catalog.find("/PageMode /UseNone"), std::string::npos) << catalog;
    }
  }
}

TEST(ScrubPdfMetadata, AFileThatCannotBeReloadedFailsWithoutBeingChanged) {
  testing::TempDir dir;
  const fs::path garbage = dir.write("garbage.pdf", "this is not a PDF at all");
  const fs::path cases[] = {dir.path() / "missing.pdf", garbage};
  for (const fs::path& pdf : cases) {
    auto scrubbed = scrub_pdf_metadata(pdf);
    ASSERT_FALSE(scrubbed) << pdf;
    EXPECT_EQ(error_text(scrubbed.error()), "reloading the redacted copy to remove its metadata");
  }
  EXPECT_EQ(read_bytes(garbage), "this is not a PDF at all");
}

// The writer scrubs its copy before committing it, so that a failed scrub
// leaves the destination holding what it held before.
TEST(ScrubPdfMetadata, APendingCopyIsScrubbedBeforeItReachesTheDestination) {
  struct Case {
    const char* written;  // the copy as written, not yet committed
    bool ok;
    bool replaced;
  };
  const Case cases[] = {
      {"metadata.pdf", true, true},
      {"inherited.pdf", true, false},
      {nullptr, false, false},  // cannot be reloaded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written ? c.written : "garbage");
    testing::TempDir dir;
    const fs::path destination = dir.write("copy.pdf", "the earlier copy");
    const std::string written = c.written ? read_bytes(testing::pdf_fixture(c.written)) : "not a PDF";
    {
      auto copy = AtomicFile::create(destination);
      ASSERT_TRUE(copy);
      ASSERT_TRUE(copy->write(written));
      auto scrubbed = scrub_pdf_metadata(*copy);
      ASSERT_EQ(static_cast<bool>(scrubbed), c.ok);
      EXPECT_EQ(read_bytes(destination), "the earlier copy") << "nothing is committed by the scrub";
      if (!c.ok) {
        EXPECT_EQ(error_text(scrubbed.error()), "reloading the redacted copy to remove its metadata");
        continue;  // the writer drops the pending copy
      }
      EXPECT_EQ(*scrubbed, c.replaced);
      ASSERT_TRUE(copy->commit());
    }
    const std::string now = read_bytes(destination);
    if (!c.replaced) {
      EXPECT_EQ(now, written);
    } else {
      EXPECT_EQ(show(destination, "trailer").find("/Info"), std::string::npos);
    }
    // Neither the unscrubbed copy nor a temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
}  // namespace nuvrel

#include "core/base/file_extension.h"

#include <string>

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

TEST(FileExtensionTest, RulesOfTheLastComponent) {
  struct Case {
    std::string path;
    std::string ext;
  } cases[] = {
      {"report.pdf", "pdf"},
      {"REPORT.PDF", "pdf"},
      {"Notes.TXT", "txt"},
      {"archive.tar.gz", "gz"},
      {"notes", ""},
      {"notes.", ""},          // ends in a dot: empty extension
      {".txt", ""},            // the only dot is the first character
      {"..", ""},
      {"dir/..", ""},
      {"/", ""},
      {"", ""},
      {"dir.d/file", ""},      // a dot in a folder name does not count
      {"dir/file.Md/", "md"},  // trailing separator
      {"dir/file.log/.", "log"},
      {"x.\xC3\x89XE", "\xC3\x89xe"},  // only ASCII letters are lower-cased
      {"x.t\xFFt", ""},                // not valid Unicode
  };
  for (const auto& c : cases) EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
}

}  // namespace
}  // namespace nuvrel

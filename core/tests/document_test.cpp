/*
 * Writes small files into a temporary folder, passes them to load_document and checks either the
 * loaded text or the exact error message. The OCR engine is null throughout, so images can only be
 * refused. The checks follow the order of decisions while loading: first the kind from the
 * extension, then the engine for images, then whether the path is a regular file, and last the
 * bytes themselves.
 */
#include "core/document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test and deletes it with its contents at the end. Symbolic links are
// removed as links, so the ones to /dev/zero leave their target alone.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/nuvrel-doc-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path write(const std::string& name, const std::string& bytes) const {
    fs::path p = path_ / name;
    // The stream is a temporary that is closed at the end of the statement, so the bytes are in
    // the file before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(LoadDocumentTest, UnsupportedKindsNameTheExtension) {
  // The extension follows std::filesystem: a name that only begins with a dot has none, and of
  // several extensions the last one counts. It is put in lower case for the message.
  struct Case {
    std::string name;
    std::string text;
  } cases[] = {
      {"notes", "unsupported file type: ."},
      {"notes.", "unsupported file type: ."},
      {".txt", "unsupported file type: ."},
      {"archive.tar.gz", "unsupported file type: .gz"},
      {"Photo.HEIC", "unsupported file type: .heic"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The kind is decided before the file is touched: none of these exist.
    auto doc = load_document(dir.path() / c.name, nullptr);
    ASSERT_FALSE(doc) << c.name;
    EXPECT_EQ(error_text(doc.error()), c.text);
  }
}

TEST(LoadDocumentTest, ImagesNeedTheOcrEngineEvenWhenMissing) {
  for (const char* name : {"scan.png", "scan.JPG", "scan.jpeg", "x.bmp", "x.tif", "x.tiff", "x.webp"}) {
    auto doc = load_document(fs::path("/nonexistent") / name, nullptr);
    ASSERT_FALSE(doc);
    EXPECT_EQ(error_text(doc.error()), "image redaction needs the OCR models installed") << name;
  }
}

TEST(LoadDocumentTest, PlainTextIsKeptByteForByte) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
  } cases[] = {
      {"bom.txt", "\xEF\xBB\xBFJohn Smith\r\nline 2"},
      {"empty.md", ""},
      {"data.CSV", "a,b\n\xC3\xA9t\xC3\xA9,2\n"},
      {"app.log", "no final newline"},
  };
  for (const auto& c : cases) {
    const fs::path p = dir.write(c.name, c.bytes);
    auto doc = load_document(p, nullptr);
    ASSERT_TRUE(doc) << error_text(doc.error());
    EXPECT_EQ(doc->text, c.bytes);
    EXPECT_EQ(doc->path, p);
    ASSERT_TRUE(std::holds_alternative<PlainText>(doc->layout));
    EXPECT_EQ(std::get<PlainText>(doc->layout).text, c.bytes);
  }
  // The byte-order mark counts three bytes in every offset.
  auto bom = load_document(dir.path() / "bom.txt", nullptr);
  // The mark is kept in the text, so the first letter stands at byte 3 and not at 0.
  EXPECT_EQ(bom->text.find("John"), 3u);
}

TEST(LoadDocumentTest, UnreadablePlainTextFailsAsReading) {
  TempDir dir;
  // The byte 0xFF cannot occur in valid UTF-8, so the whole file is refused although the rest of
  // it is readable.
  const fs::path invalid = dir.write("bad.txt", std::string("ok \xFF ok"));
  const fs::path missing = dir.path() / "missing.txt";
  for (const fs::path& p : {invalid, missing}) {
    auto doc = load_document(p, nullptr);
    ASSERT_FALSE(doc) << p;
    EXPECT_EQ(error_text(doc.error()), "reading " + p.string());
  }
  auto doc = load_document(missing, nullptr);
  // Both failures share the outer message. The root text still tells that this file was missing.
  EXPECT_EQ(doc.error().root_text(), "No such file or directory (os error 2)");
}

// A pipe would block the reader until someone writes to it, and a device
// never ends: every kind refuses them before reading a byte, links followed.
TEST(LoadDocumentTest, OnlyRegularFilesAreRead) {
  TempDir dir;
  // Nothing ever opens the pipe for writing, so a loader that tried to read it would hang the test
  // instead of failing it.
  const fs::path fifo = dir.path() / "x.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder.txt");
  for (const char* kind : {"txt", "pdf", "docx"}) {
    fs::create_symlink("/dev/zero", dir.path() / (std::string("zero.") + kind));
    fs::create_symlink(fifo, dir.path() / (std::string("pipe.") + kind));
  }
  const std::vector<fs::path> refused = {
      fifo, dir.path() / "folder.txt", dir.path() / "zero.txt", dir.path() / "zero.pdf",
      dir.path() / "zero.docx", dir.path() / "pipe.pdf", dir.path() / "pipe.docx",
  };
  for (const fs::path& p : refused) {
    auto doc = load_document(p, nullptr);
    ASSERT_FALSE(doc) << p;
    EXPECT_EQ(error_text(doc.error()), p.string() + " is not a regular file");
  }
  // A link to a regular file is read through.
  const fs::path real = dir.write("real.txt", "call 555-0100");
  fs::create_symlink(real, dir.path() / "link.txt");
  auto linked = load_document(dir.path() / "link.txt", nullptr);
  ASSERT_TRUE(linked) << error_text(linked.error());
  EXPECT_EQ(linked->text, "call 555-0100");
}

}  // namespace
}  // namespace nuvrel

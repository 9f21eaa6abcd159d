#include "core/model/ocr_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tests/ocr_fixtures.h"
#include "core/tests/test_files.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* kDet = "PP-OCRv6_det_small.onnx";
constexpr const char* kRec = "PP-OCRv6_rec_small.onnx";

class OcrEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    models_ = new TempDir();
    ASSERT_TRUE(testing::make_fixtures("make_ocr_stub_models.py", {models_->path().string()}));
  }
  static void TearDownTestSuite() { delete models_; }

  // A model folder holding copies of the named stand-ins (empty name: absent).
  static void fill(const TempDir& folder, const std::string& det, const std::string& rec) {
    if (!det.empty()) fs::copy_file(models_->path() / det, folder.path() / kDet);
    if (!rec.empty()) fs::copy_file(models_->path() / rec, folder.path() / kRec);
  }

  static TempDir* models_;
};

TempDir* OcrEngineTest::models_ = nullptr;

TEST_F(OcrEngineTest, ModelsArePresentOnlyAsTwoRegularFiles) {
  {
    TempDir folder;
    fill(folder, "det_mean.onnx", "");
    EXPECT_FALSE(ocr_models_present(folder.path())) << "detection file alone";
  }
  {
    TempDir folder;
    fill(folder, "", "rec_columns.onnx");
    EXPECT_FALSE(ocr_models_present(folder.path())) << "recognition file alone";
  }
  {
    TempDir folder;
    fill(folder, "det_mean.onnx", "");
    // The name exists here, so a check for existence alone would not be enough.
    fs::create_directory(folder.path() / kRec);
    EXPECT_FALSE(ocr_models_present(folder.path())) << "a folder under the recognition name";
  }
  {
    TempDir folder;
    fill(folder, "det_mean.onnx", "");
    fs::create_symlink(models_->path() / "rec_columns.onnx", folder.path() / kRec);
    EXPECT_TRUE(ocr_models_present(folder.path())) << "links are followed";
    // create_symlink does not replace an existing file, so the dangling link is made under another
    // name and renamed over the detection file. The rename moves the link itself, not its target.
    fs::create_symlink(folder.path() / "missing.onnx", folder.path() / "dangling");
    fs::rename(folder.path() / "dangling", folder.path() / kDet);
    EXPECT_FALSE(ocr_models_present(folder.path())) << "a dangling link";
  }
  EXPECT_FALSE(ocr_models_present("/nonexistent/models"));
}

TEST_F(OcrEngineTest, CharacterListIsSplitAtLineBreaks) {
  struct Case {
    const char* rec;
    std::vector<std::string> charset;
  };
  const Case cases[] = {
      {"rec_chars_crlf.onnx", {"a", "b"}},             // Windows line ends, final break
      {"rec_chars_lf.onnx", {"a", "b"}},               // no final break
      {"rec_chars_blank_line.onnx", {"a", "", "b"}},   // an empty line keeps its place
  };
  for (const Case& c : cases) {
    TempDir folder;
    fill(folder, "det_mean.onnx", c.rec);
    auto engine = load_ocr_engine(folder.path());
    ASSERT_TRUE(engine) << c.rec << ": " << engine.error().root_text();
    EXPECT_EQ(engine->charset, c.charset) << c.rec;
  }
}

TEST_F(OcrEngineTest, LoadFailuresNameTheModel) {
  struct Case {
    const char* name;
    std::string det, rec;
    const char* text;
  };
  const Case cases[] = {
      {"no detection file", "", "rec_columns.onnx", "loading OCR det model"},
      {"detection file is not a model", "garbage", "rec_columns.onnx", "loading OCR det model"},
      {"no recognition file", "det_mean.onnx", "", "loading OCR rec model"},
      {"recognition file is not a model", "det_mean.onnx", "garbage", "loading OCR rec model"},
      {"no character list", "det_mean.onnx", "rec_chars_none.onnx", "rec model has no character metadata"},
      // The two sessions are built side by side; detection's failure still comes first.
      {"neither file is a model", "garbage", "garbage", "loading OCR det model"},
      {"no recognition file and a broken detection file", "garbage", "", "loading OCR det model"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    fill(folder, c.det == "garbage" ? "" : c.det, c.rec == "garbage" ? "" : c.rec);
    if (c.det == "garbage") folder.write(kDet, "not an onnx model");
    if (c.rec == "garbage") folder.write(kRec, "not an onnx model");
    auto engine = load_ocr_engine(folder.path());
    ASSERT_FALSE(engine) << c.name;
    EXPECT_EQ(error_text(engine.error()), c.text) << c.name;
    if (std::string(c.text).starts_with("loading")) {
      // The runtime's own description stays underneath the context.
      EXPECT_EQ(engine.error().layers().back().source, "onnx") << c.name;
    }
  }
}

TEST_F(OcrEngineTest, UnusableRuntimeIsNotBlamedOnAModel) {
  // The runtime is bound once per process: the load runs in a fresh one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The threadsafe style starts the test binary again and runs this test from its beginning up to
  // the statement below, so the child makes its own folder and copies.
  TempDir folder;
  fill(folder, "det_mean.onnx", "rec_columns.onnx");
  // The exit status is inverted: a failed load exits with 0, a load that works with 1, and a crash
  // ends by a signal, so just the expected failure matches. The line break printed first lets the
  // matcher require the message at the start of a line, which proves that no context such as
  // "loading OCR det model" stands before it.
  EXPECT_EXIT(
      {
        setenv("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so.1", 1);
        auto engine = load_ocr_engine(folder.path());
        std::fprintf(stderr, "\n%s\n", engine ? "loaded" : error_text(engine.error()).c_str());
        std::exit(engine ? 1 : 0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::HasSubstr("\ncannot load the ONNX Runtime library /nonexistent/libonnxruntime.so.1: "));
}

TEST_F(OcrEngineTest, RealModelsLoadWithTheirDictionary) {
  const OcrEngine* engine = testing::real_ocr_engine();
  ASSERT_NE(engine, nullptr) << "run scripts/setup.sh to install the development OCR models";
  // The exact size guards the splitting of the list: one entry lost or added at a line break would
  // change it.
  ASSERT_EQ(engine->charset.size(), 6623u);
  EXPECT_EQ(engine->det.input_names(), std::vector<std::string>{"x"});
  EXPECT_EQ(engine->rec.input_names(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace nuvrel

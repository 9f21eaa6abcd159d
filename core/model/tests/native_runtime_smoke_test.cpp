// Proves that the set-up placed working native runtime files: ONNX Runtime
// runs the OCR detection model, and the PDFium build opens a PDF.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/model/onnx_runtime.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

const fs::path kSpike = fs::path(NUVREL_SOURCE_DIR) / "spike";

TEST(NativeRuntimeSmokeTest, OnnxRuntimeRunsTheDetectionModel) {
  auto session = OnnxSession::create(kSpike / "models/nuvrel/PP-OCRv6_det_small.onnx", SessionConfig{});
  ASSERT_TRUE(session) << error_text(session.error());
  ASSERT_EQ(session->input_names().size(), 1u);
  EXPECT_EQ(session->input_names()[0], "x");
  // The value count has to match the shape: 1 * 3 * 64 * 64 = 12288 floats. The two lists at the
  // end stay empty for a float tensor.
  Tensor input{"x", TensorType::kFloat, {1, 3, 64, 64}, std::vector<float>(3 * 64 * 64, 0.5f), {}, {}};
  auto outputs = session->run({input});
  ASSERT_TRUE(outputs) << error_text(outputs.error());
  ASSERT_EQ(outputs->size(), 1u);
  EXPECT_EQ((*outputs)[0].shape, (std::vector<int64_t>{1, 1, 64, 64}));
  for (float p : (*outputs)[0].floats) {
    ASSERT_GE(p, 0.0f);
    ASSERT_LE(p, 1.0f);
  }
}

// A two-page PDF with correct cross-reference offsets.
std::string two_page_pdf() {
  std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 5\n0000000000 65535 f \n";
  // The size before an object is appended is that object's offset: the header is 9 bytes long, so
  // object 1 is entered at 0000000009. Entry 0, the head of the free list, is already in the
  // table, hence 5 entries for 4 objects.
  for (int i = 0; i < 4; ++i) {
    char entry[32];
    // A cross-reference entry is exactly 20 bytes long, the space before the line break included.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // Taken before the table is appended, since startxref must give the offset of the word xref.
  const size_t xref_at = pdf.size();
  pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  return pdf;
}

TEST(NativeRuntimeSmokeTest, PdfiumOpensATwoPagePdf) {
  const fs::path lib = kSpike / "pdfium/bin/libpdfium.so";
  void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  // dlsym gives untyped addresses, so the compiler cannot check these signatures; they must be
  // kept equal to those of PDFium's C functions.
  auto init = reinterpret_cast<void (*)()>(dlsym(handle, "FPDF_InitLibrary"));
  auto load = reinterpret_cast<void* (*)(const char*, const char*)>(dlsym(handle, "FPDF_LoadDocument"));
  auto count = reinterpret_cast<int (*)(void*)>(dlsym(handle, "FPDF_GetPageCount"));
  auto close = reinterpret_cast<void (*)(void*)>(dlsym(handle, "FPDF_CloseDocument"));
  ASSERT_TRUE(init && load && count && close);
  const fs::path file = fs::temp_directory_path() / ("nuvrel-smoke-" + std::to_string(getpid()) + ".pdf");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before PDFium opens it.
  std::ofstream(file, std::ios::binary) << two_page_pdf();
  init();
  void* doc = load(file.c_str(), nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(count(doc), 2);
  close(doc);
  fs::remove(file);
}

}  // namespace
}  // namespace nuvrel

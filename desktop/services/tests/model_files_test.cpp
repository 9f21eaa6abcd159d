/*
 * Checks the table of model files, the path of the per-user folder, the status figures and the
 * choice of the folder to load from. Sparse files of the right length take the place of the real
 * ones, because the status goes by a file's size and not by its content. Cases start from an empty
 * or a complete folder and then change single files in it.
 */
#include "desktop/services/model_files.h"

#include <gtest/gtest.h>

#include "desktop_test_support.h"

namespace nuvrel::desktop {
namespace {

using testing::write_sparse;

class ModelFolder : public testing::UserFoldersTest {
 protected:
  // The folder expected as long as the per-user one is incomplete and NUVREL_MODEL_DIR is not set.
  std::filesystem::path dev_folder() const {
    return std::filesystem::path(NUVREL_SOURCE_DIR) / "spike" / "models" / "nuvrel";
  }
  void install_all() {
    for (const auto& file : MODEL_FILES) write_sparse(model_dir() / file.name, file.size);
  }
};

TEST(ModelFileTable, SizesAddUpToTheTotal) {
  EXPECT_EQ(total_size(MODEL_FILES), 236592589u);
  EXPECT_EQ(MODEL_FILES.back().name, "model_quint8.onnx");
}

TEST_F(ModelFolder, PerUserFolderLiesInLocalData) {
  EXPECT_EQ(*app_model_folder(), model_dir());
  EXPECT_FALSE(std::filesystem::exists(model_dir())) << "only the path is built";
}

TEST_F(ModelFolder, StatusCountsCompleteFilesAndPartialCompanions) {
  const auto& large = MODEL_FILES[5];
  uint64_t five = total_size(std::span(MODEL_FILES).first(5));
  // arrange() runs on an emptied folder, and received is the byte count that the status must then
  // report.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool installed;
    uint64_t received;
  };
  // Only a file of exactly the right size counts, and one byte more or less makes it worth
  // nothing. In its place its .part companion counts, if there is one: with tokenizer.json a byte
  // short, the total loses that file's whole size and gains the companion's 1000 bytes. Beside a
  // complete file the companion adds nothing, so received stays within the total.
  const Case cases[] = {
      {"nothing yet", [] {}, false, 0},
      {"five complete, the large one half received",
       [&] {
         for (size_t i = 0; i < 5; ++i) write_sparse(model_dir() / MODEL_FILES[i].name, MODEL_FILES[i].size);
         write_sparse(model_dir() / "model_quint8.onnx.part", large.size / 2);
       },
       false, five + large.size / 2},
      {"one byte short, its companion counted instead",
       [&] {
         install_all();
         write_sparse(model_dir() / "tokenizer.json", MODEL_FILES[4].size - 1);
         write_sparse(model_dir() / "tokenizer.json.part", 1000);
       },
       false, kModelTotalBytes - MODEL_FILES[4].size + 1000},
      {"one byte long",
       [&] {
         install_all();
         write_sparse(model_dir() / "LICENSE-PP-OCR.txt", MODEL_FILES[1].size + 1);
       },
       false, kModelTotalBytes - MODEL_FILES[1].size},
      {"a folder of the file's name",
       [&] {
         install_all();
         std::filesystem::remove(model_dir() / "LICENSE-GLiNER-pii.txt");
         std::filesystem::create_directories(model_dir() / "LICENSE-GLiNER-pii.txt");
       },
       false, kModelTotalBytes - MODEL_FILES[0].size},
      {"all complete, a stray companion ignored",
       [&] {
         install_all();
         write_sparse(model_dir() / "model_quint8.onnx.part", 5000);
       },
       true, kModelTotalBytes},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(model_dir());
    c.arrange();
    auto status = model_status();
    ASSERT_TRUE(status) << c.what;
    EXPECT_EQ(model_status_json(*status).dump(),
              fmt::format(R"({{"installed":{},"total":236592589,"received":{}}})", c.installed, c.received))
        << c.what;
  }
}

TEST_F(ModelFolder, LoadsOnlyFromACompleteFolder) {
  EXPECT_EQ(model_folder(), dev_folder());
  for (size_t i = 0; i < 5; ++i) write_sparse(model_dir() / MODEL_FILES[i].name, MODEL_FILES[i].size);
  write_sparse(model_dir() / "model_quint8.onnx", MODEL_FILES[5].size - 10);
  EXPECT_EQ(model_folder(), dev_folder()) << "a half-finished download is never loaded";
  install_all();
  EXPECT_EQ(model_folder(), model_dir());

  // The variable wins even over a complete folder, and its path is returned although no such
  // folder exists.
  setenv("NUVREL_MODEL_DIR", "/no/such/folder", 1);
  EXPECT_EQ(model_folder(), "/no/such/folder");
  auto status = model_status();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->installed) << "the figures always describe the per-user folder";
}

}  // namespace
}  // namespace nuvrel::desktop

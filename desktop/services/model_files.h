// The six model files, the folder the document worker loads them from, and
// how much of them is installed in the per-user folder.
#ifndef NUVREL_DESKTOP_SERVICES_MODEL_FILES_H_
#define NUVREL_DESKTOP_SERVICES_MODEL_FILES_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

struct ModelFile {
  std::string_view name;
  uint64_t size;  // a file counts as installed only at exactly this length
};

// In download order.
inline constexpr std::array<ModelFile, 6> MODEL_FILES = {{
    {"LICENSE-GLiNER-pii.txt", 11108},
    {"LICENSE-PP-OCR.txt", 11098},
    {"PP-OCRv6_det_small.onnx", 9929594},
    {"PP-OCRv6_rec_small.onnx", 21234383},
    {"tokenizer.json", 8649232},
    {"model_quint8.onnx", 196757174},
}};

inline constexpr uint64_t kModelTotalBytes = 236592589;

constexpr uint64_t total_size(std::span<const ModelFile> files) {
  uint64_t total = 0;
  for (const auto& file : files) total += file.size;
  return total;
}
static_assert(total_size(MODEL_FILES) == kModelTotalBytes);

// A partly received file lives beside its final name with this suffix.
inline constexpr std::string_view kPartSuffix = ".part";

// The per-user model folder: com.marlowick.nuvrel/models/nuvrel in the local
// application-data folder. Only the path is built; fails with the folder
// resolver's text.
Result<std::filesystem::path> app_model_folder();

// The folder the document worker loads from: $NUVREL_MODEL_DIR unchanged when
// set; else the per-user folder when all six files are complete there; else
// the development checkout's spike/models/nuvrel in a development build, and
// the per-user folder all the same in an installed one (empty when that cannot
// be resolved). Never fails, never loads a half-finished download.
std::filesystem::path model_folder();

// True when `folder`/`name` is a file of exactly `size` bytes; every failure
// to read its metadata gives false.
bool model_file_present(const std::filesystem::path& folder, std::string_view name, uint64_t size);

struct ModelStatus {
  bool installed = false;
  uint64_t total = kModelTotalBytes;
  // Sizes of the complete files plus the lengths of the others' ".part" files.
  uint64_t received = 0;
};

// The figures of `folder` for `files`.
ModelStatus model_status_of(const std::filesystem::path& folder, std::span<const ModelFile> files = MODEL_FILES);

// The figures of the per-user folder (also when NUVREL_MODEL_DIR points
// elsewhere); fails with the folder resolver's text.
Result<ModelStatus> model_status();

// {"installed", "total", "received"} in this order.
nlohmann::ordered_json model_status_json(const ModelStatus& status);

// A model file that the engines could not load is moved beside its name with
// this suffix (replacing an earlier one): it no longer counts as installed,
// so the next download fetches it again, and nothing is deleted.
inline constexpr std::string_view kUnloadableSuffix = ".unloadable";

// Sets aside each regular file of `files` in `folder` whose path the engines'
// load failure `failure` names; returns the names set aside.
std::vector<std::string> set_aside_unloadable(const std::filesystem::path& folder, std::string_view failure,
                                              std::span<const ModelFile> files = MODEL_FILES);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_MODEL_FILES_H_

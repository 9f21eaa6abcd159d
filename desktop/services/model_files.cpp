/*
 * Works out which model files are complete on disk, which folder to load them from, and how far a
 * download has come. Every answer comes from file lengths read afresh at each call; nothing is
 * cached and contents are not checked. The status figures and the folder choice share
 * model_file_present, so both follow the same rule for a complete file. set_aside_unloadable is
 * the one function here that changes the disk, and its renames make later calls see those files as
 * missing.
 */
#include "desktop/services/model_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/base/utf8.h"
#include "platform/executable_path.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {
namespace {

// The length of a regular file, nullopt when it is not one or cannot be read.
std::optional<uint64_t> file_length(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

std::filesystem::path part_path(const std::filesystem::path& folder, std::string_view name) {
  // The downloader builds the same name for the file it writes; the two must agree or partial
  // progress reads as 0.
  return folder / (std::string(name) + std::string(kPartSuffix));
}

}  // namespace

Result<std::filesystem::path> app_model_folder() {
  auto dir = platform::app_local_data_dir();
  if (!dir) return fail("{}", dir.error());
  return *dir / "models" / "nuvrel";
}

bool model_file_present(const std::filesystem::path& folder, std::string_view name, uint64_t size) {
  auto length = file_length(folder / name);
  return length && *length == size;
}

std::filesystem::path model_folder() {
  if (auto dir = platform::env_value("NUVREL_MODEL_DIR")) return *dir;
  const auto folder = app_model_folder();
  if (folder) {
    bool complete = true;
    // All or nothing: a single missing or short file rules out the whole folder.
    for (const auto& file : MODEL_FILES) {
      if (!model_file_present(*folder, file.name, file.size)) {
        complete = false;
        break;
      }
    }
    if (complete) return *folder;
  }
  // Only a development build falls back to the checkout's models; an
  // installed program keeps pointing at its own (incomplete) folder, which
  // the worker then reports as not installed.
  if (auto checkout = platform::development_checkout()) return *checkout / "spike" / "models" / "nuvrel";
  return folder.value_or(std::filesystem::path());
}

ModelStatus model_status_of(const std::filesystem::path& folder, std::span<const ModelFile> files) {
  ModelStatus status;
  status.installed = true;
  status.total = total_size(files);
  for (const auto& file : files) {
    if (model_file_present(folder, file.name, file.size)) {
      // With files of 11108 and 11098 bytes, the first complete and 4000 bytes of the second in
      // its part file, received is 15108 of 22206 and installed is false.
      status.received += file.size;
    } else {
      status.installed = false;
      status.received += file_length(part_path(folder, file.name)).value_or(0);
    }
  }
  return status;
}

Result<ModelStatus> model_status() {
  auto folder = app_model_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  return model_status_of(*folder);
}

nlohmann::ordered_json model_status_json(const ModelStatus& status) {
  nlohmann::ordered_json out;
  out["installed"] = status.installed;
  out["total"] = status.total;
  out["received"] = status.received;
  return out;
}

std::vector<std::string> set_aside_unloadable(const std::filesystem::path& folder, std::string_view failure,
                                              std::span<const ModelFile> files) {
  std::vector<std::string> moved;
  for (const auto& file : files) {
    const auto path = folder / file.name;
    // A plain substring search, so the failure text must spell the path just as path_display does.
    if (failure.find(path_display(path)) == std::string_view::npos) continue;
    struct stat info {};
    // lstat does not follow links, so a link at a model's name is left alone, although
    // model_file_present accepts one.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto aside = folder / (std::string(file.name) + std::string(kUnloadableSuffix));
    // A file that cannot be renamed stays in place and is left out of the result.
    if (std::rename(path.c_str(), aside.c_str()) == 0) moved.emplace_back(file.name);
  }
  return moved;
}

}  // namespace nuvrel::desktop

// Fixtures of the OCR and image tests: pictures and stand-in models made by
// the generators in tools/, the real PP-OCR models of the development
// checkout, and a way to run helper programs without a shell.
#ifndef NUVREL_CORE_TESTS_OCR_FIXTURES_H_
#define NUVREL_CORE_TESTS_OCR_FIXTURES_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/model/ocr_engine.h"
#include "core/tests/test_files.h"

extern char** environ;

namespace nuvrel::testing {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output
};

// Runs argv[0] (looked up on PATH) with standard error discarded.
inline CommandResult run_command(const std::vector<std::string>& argv) {
  CommandResult result;
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  }
  close(pipe_fds[0]);
  return result;
}

inline std::filesystem::path source_path(const std::string& relative) {
  return std::filesystem::path(NUVREL_SOURCE_DIR) / relative;
}

// Runs a generator of tools/ with /usr/bin/python3 (Debian's modules are
// needed); true when it succeeded.
inline bool make_fixtures(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/python3", source_path("tools/" + tool).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv).exit_code == 0;
}

// The real PP-OCR models of the development checkout, loaded once per test
// program; nullptr when the set-up has not put them there.
inline const OcrEngine* real_ocr_engine() {
  static const std::optional<OcrEngine> engine = []() -> std::optional<OcrEngine> {
    auto loaded = load_ocr_engine(source_path("spike/models/nuvrel"));
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
  }();
  return engine ? &*engine : nullptr;
}

// An engine of two stand-in models made by make_ocr_stub_models.py.
inline Result<OcrEngine> stub_engine(const std::filesystem::path& models, const std::string& det,
                                     const std::string& rec) {
  TempDir folder;
  std::filesystem::copy_file(models / det, folder.path() / "PP-OCRv6_det_small.onnx");
  std::filesystem::copy_file(models / rec, folder.path() / "PP-OCRv6_rec_small.onnx");
  return load_ocr_engine(folder.path());  // sessions keep no hold on the files once created
}

// Levenshtein distance over bytes (the texts compared are ASCII).
inline size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

inline std::string without_spaces(std::string s) {
  std::erase(s, ' ');
  return s;
}

}  // namespace nuvrel::testing

#endif  // NUVREL_CORE_TESTS_OCR_FIXTURES_H_

// How tests answer the native dialogs of a window driven by WebDriver. Only
// in automation mode, and only when NUVREL_DIALOG_ANSWERS names a file: each
// dialog takes the file's first line as its answer (a JSON value: null for
// cancel, a path, a list of paths, or true/false for a confirmation) and
// removes it. When NUVREL_DIALOG_LOG names a file, each dialog appends what
// it was asked (one JSON object a line).
#ifndef NUVREL_DESKTOP_SHELL_DIALOG_ANSWERS_H_
#define NUVREL_DESKTOP_SHELL_DIALOG_ANSWERS_H_

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace nuvrel::desktop {

class DialogAnswers {
 public:
  // From the environment; inactive outside automation mode.
  static DialogAnswers from_environment(bool automation);

  bool active() const { return answers_.has_value(); }

  // The next answer, removed from the file; null when the file is empty,
  // missing or its first line is not JSON (a dialog then counts as
  // cancelled).
  nlohmann::json take_next() const;

  // Appends `request` to the log file, when there is one.
  void record(const nlohmann::json& request) const;

  DialogAnswers(std::optional<std::filesystem::path> answers, std::optional<std::filesystem::path> log)
      : answers_(std::move(answers)), log_(std::move(log)) {}

 private:
  std::optional<std::filesystem::path> answers_;
  std::optional<std::filesystem::path> log_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_DIALOG_ANSWERS_H_

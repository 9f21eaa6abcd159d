/*
 * Uses one text file as a queue of scripted dialog answers and another as a log of requests. The
 * object keeps only the two paths: each take_next rereads the answers file and writes back what is
 * left, so the position lives on disk.
 */
#include "desktop/shell/dialog_answers.h"

#include <cstdlib>
#include <fstream>

#include "desktop/services/file_text.h"

namespace nuvrel::desktop {

DialogAnswers DialogAnswers::from_environment(bool automation) {
  if (!automation) return DialogAnswers(std::nullopt, std::nullopt);
  auto path_of = [](const char* name) -> std::optional<std::filesystem::path> {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
  };
  return DialogAnswers(path_of("NUVREL_DIALOG_ANSWERS"), path_of("NUVREL_DIALOG_LOG"));
}

nlohmann::json DialogAnswers::take_next() const {
  if (!answers_) return nullptr;
  auto text = read_utf8_file(*answers_);
  if (!text) return nullptr;
  size_t end = text->find('\n');
  // With "true\nnull\n" the answer is "true" and "null\n" remains. Without a newline, end is npos,
  // so substr takes the whole text and nothing remains.
  std::string first = text->substr(0, end);
  std::string rest = end == std::string::npos ? std::string() : text->substr(end + 1);
  (void)replace_file(*answers_, rest);
  nlohmann::json value = nlohmann::json::parse(first, nullptr, /*allow_exceptions=*/false);
  return value.is_discarded() ? nlohmann::json(nullptr) : value;
}

void DialogAnswers::record(const nlohmann::json& request) const {
  if (!log_) return;
  std::ofstream out(*log_, std::ios::app);
  out << request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace nuvrel::desktop

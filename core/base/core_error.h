// The error value of the core library and of both programs.
//
// A CoreError is a chain of layers, outermost first. The innermost layer is a
// message owned by the error or a lower-level failure kept with its own
// description; each further layer is a context text over its cause. Users are
// shown the outermost text only (error_text): inner layers are kept for
// debugging and tests, never appended.
#ifndef NUVREL_CORE_BASE_CORE_ERROR_H_
#define NUVREL_CORE_BASE_CORE_ERROR_H_

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace nuvrel {

class CoreError {
 public:
  enum class Kind { kMessage, kCause, kContext };

  struct Layer {
    Kind kind;
    std::string text;
    // For kCause: which library or subsystem failed ("os", "zip", "onnx", ...).
    std::string source;
  };

  // The text users read: the outermost layer's.
  const std::string& text() const { return layers_.front().text; }
  // Outermost first; never empty.
  const std::vector<Layer>& layers() const { return layers_; }
  // The innermost layer's text (for tests and diagnostics, not for users).
  const std::string& root_text() const { return layers_.back().text; }

  // Adds a context layer over this error.
  CoreError context(std::string text) &&;
  CoreError context(std::string text) const&;

 private:
  friend CoreError error_from_message(std::string text);
  friend CoreError error_from_cause(std::string source, std::string description);
  explicit CoreError(Layer innermost) { layers_.push_back(std::move(innermost)); }

  std::vector<Layer> layers_;
};

template <typename T>
using Result = std::expected<T, CoreError>;

// A one-layer error whose text is `text`.
CoreError error_from_message(std::string text);

// A one-layer error that keeps a lower-level failure: `source` names the
// library ("os", "zip", "xml", "pdfium", "onnx", "png", "jpeg", "tokenizer",
// "qpdf"), `description` is the failure's own text.
CoreError error_from_cause(std::string source, std::string description);

// An operating-system failure: the system's message followed by
// " (os error N)", as users read it.
CoreError error_from_errno(int errnum);
std::string os_error_text(int errnum);

// Adds a context layer over `cause`.
inline CoreError error_with_context(CoreError cause, std::string text) {
  return std::move(cause).context(std::move(text));
}

// Adds a context to a failed result; a successful result passes untouched.
// `make_text` is called only on failure, so formatting costs nothing on
// success.
template <typename T, typename F>
Result<T> with_context(Result<T> result, F&& make_text) {
  if (result) return result;
  return std::unexpected(std::move(result.error()).context(make_text()));
}

// The display rule: the outermost layer's text.
inline const std::string& error_text(const CoreError& error) { return error.text(); }

// Shorthand for a failed result with a formatted message.
template <typename... Args>
std::unexpected<CoreError> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(error_from_message(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace nuvrel

#endif  // NUVREL_CORE_BASE_CORE_ERROR_H_

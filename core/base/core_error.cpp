/*
 * Builds errors as one innermost layer and wraps them by inserting each context at the front,
 * which is why text() gives the newest context and root_text() the original failure.
 */
#include "core/base/core_error.h"

#include <cstring>
#include <system_error>

namespace nuvrel {

CoreError CoreError::context(std::string text) && {
  layers_.insert(layers_.begin(), Layer{Kind::kContext, std::move(text), {}});
  return std::move(*this);
}

CoreError CoreError::context(std::string text) const& {
  CoreError copy = *this;
  // The move selects the && overload; without it this function would call itself forever.
  return std::move(copy).context(std::move(text));
}

CoreError error_from_message(std::string text) {
  return CoreError(CoreError::Layer{CoreError::Kind::kMessage, std::move(text), {}});
}

CoreError error_from_cause(std::string source, std::string description) {
  return CoreError(CoreError::Layer{CoreError::Kind::kCause, std::move(description), std::move(source)});
}

std::string os_error_text(int errnum) {
  // Error 2 reads "No such file or directory (os error 2)" on Linux.
  return std::system_category().message(errnum) + " (os error " + std::to_string(errnum) + ")";
}

CoreError error_from_errno(int errnum) { return error_from_cause("os", os_error_text(errnum)); }

}  // namespace nuvrel

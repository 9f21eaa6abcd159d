// Reads a command's arguments out of the page's JSON object, one key at a
// time, with the rejection texts the page shows.
#ifndef NUVREL_DESKTOP_COMMANDS_COMMAND_ARGS_H_
#define NUVREL_DESKTOP_COMMANDS_COMMAND_ARGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/core_error.h"
#include "core/copy/redacted_copy.h"
#include "desktop/commands/invocation.h"
#include "desktop/services/settings.h"

namespace nuvrel::desktop {

// Failures read "invalid args `{key}` for command `{command}`: {reason}".
// A required key that is absent gives the reason "command {command} missing
// required key {key}"; null is a value of the wrong type for it.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const InvokeArgs& args) : command_(command), args_(args) {}

  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<uint64_t> unsigned_integer(std::string_view key) const;
  // Absent and null give nullopt.
  Result<std::optional<uint32_t>> optional_u32(std::string_view key) const;
  Result<std::optional<float>> optional_number(std::string_view key) const;
  Result<std::vector<std::string>> texts(std::string_view key) const;
  // A path of the user's files: relative names would resolve against the
  // program's working folder, which the user never chose, so they are refused.
  Result<std::string> absolute_path(std::string_view key) const;
  Result<std::vector<std::string>> absolute_paths(std::string_view key) const;
  // [[start, end], ...] of non-negative integers.
  Result<std::vector<Span>> spans(std::string_view key) const;
  Result<Settings> settings(std::string_view key) const;

 private:
  // The key's value; nullptr when it is absent (or the object is no object).
  Result<const nlohmann::json*> lookup(std::string_view key) const;
  Result<const nlohmann::json*> required(std::string_view key) const;
  std::unexpected<CoreError> invalid(std::string_view key, std::string_view reason) const;

  std::string command_;
  const InvokeArgs& args_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_COMMANDS_COMMAND_ARGS_H_

// Registering the MCP server program with the Claude Desktop assistant: one
// entry in its claude_desktop_config.json. The desktop program never starts
// the server itself.
#ifndef NUVREL_DESKTOP_SERVICES_MCP_REGISTRATION_H_
#define NUVREL_DESKTOP_SERVICES_MCP_REGISTRATION_H_

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"
#include "platform/executable_path.h"

namespace nuvrel::desktop {

// The entry's name, the same as the MCP server's own name.
inline constexpr std::string_view kMcpServerName = "marlowick-nuvrel";
// The server program, shipped beside the desktop program.
inline constexpr std::string_view kMcpServerProgram = "nuvrel-mcp";
inline constexpr std::string_view kClaudeDownloadPage = "https://claude.ai/download";

// The server program beside `executable` (the running program), when it
// exists and is not a folder.
std::optional<std::filesystem::path> mcp_server_exe(
    const std::optional<std::filesystem::path>& executable = platform::executable_path());

// Claude/claude_desktop_config.json in $APPDATA when that is set, else in the
// roaming folder ($XDG_CONFIG_HOME, else ~/.config). The disk is not looked at.
std::optional<std::filesystem::path> claude_config_path();

struct ClaudeConfigProblem {
  enum class Kind {
    kNoPath,    // the roaming folder cannot be resolved
    kNoFile,    // the file does not exist
    kInvalid,   // it exists but cannot be read as UTF-8 text or is not JSON
  };
  Kind kind;
  std::string text;
};

// The most of the configuration file that is read; a real one is a few
// kilobytes.
inline constexpr size_t kClaudeConfigLimit = 4 * 1024 * 1024;

struct ClaudeConfig {
  nlohmann::json document;
  // Why writing `document` back would change a value of the file (a number
  // held only approximately, a key given twice, ...); empty when it would
  // not. Such a file is never rewritten.
  std::string inexact;
};

// The parsed configuration file. Only a file that does not exist is kNoFile;
// one that cannot be read (or is longer than kClaudeConfigLimit) is
// kInvalid, so that it is never replaced.
std::expected<ClaudeConfig, ClaudeConfigProblem> read_claude_config();

// The file's written form: two-space indent, ": " after keys, keys of every
// object in byte order, no newline at the end.
std::string claude_config_text(const nlohmann::json& document);

struct McpInfo {
  std::optional<std::string> exe;  // null when the server program is missing
  bool claudeInstalled = false;
  bool claudeConfigured = false;
  std::optional<std::string> snippet;  // {"mcpServers": {...}} for other clients
};

// {"exe", "claudeInstalled", "claudeConfigured", "snippet"} in this order.
nlohmann::ordered_json mcp_info_json(const McpInfo& info);

McpInfo mcp_info(const std::optional<std::filesystem::path>& executable = platform::executable_path());

// Writes the entry {"command": server program}, keeping every other member;
// refuses ("...; not touching it") a file that would not be written back
// with every value as it was.
Result<void> mcp_add_claude(const std::optional<std::filesystem::path>& executable = platform::executable_path());

// Removes the entry when it is there. A file that exists but cannot be read
// or is not JSON, or that holds the entry but would not be written back with
// every other value as it was, is refused rather than reported as cleaned.
Result<void> mcp_remove_claude();

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SERVICES_MCP_REGISTRATION_H_

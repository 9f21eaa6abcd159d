/*
 * Adds and removes this program's server entry in the Claude Desktop configuration file and
 * reports whether it is there. Adding and removing take the same path: read_claude_config loads
 * the whole document along with a note of what a rewrite would lose, the document is changed in
 * memory, and write_config refuses or replaces the file. Nothing reaches the disk before that last
 * step, so every earlier return leaves the file as it was. The status query runs the same readers
 * and turns their failures into false or absent fields.
 */
#include "desktop/services/mcp_registration.h"

#include <system_error>

#include "core/base/utf8.h"
#include "desktop/services/file_text.h"
#include "desktop/services/json_round_trip.h"
#include "desktop/services/json_values.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {
namespace {

using nlohmann::json;

constexpr std::string_view kConfigFileName = "claude_desktop_config.json";

// The nested braces build an object, not an array, because the inner pair starts with a string:
// {"command": "<path>"}.
json server_entry(const std::filesystem::path& exe) { return json{{"command", path_display(exe)}}; }

Result<void> refuse_unreadable(const ClaudeConfigProblem& problem) {
  return fail("claude_desktop_config.json cannot be read as JSON ({}); not touching it", problem.text);
}

// Writes `document` (the file's, changed) back, unless the file's own values
// would not survive that (`inexact` says why).
Result<void> write_config(const std::filesystem::path& path, std::string_view inexact, const json& document) {
  // The refusal comes before any text is built. An empty `inexact` is the only state in which the
  // file may be replaced.
  if (!inexact.empty()) {
    return fail("claude_desktop_config.json would not be written back as it is ({}); not touching it", inexact);
  }
  std::string text;
  try {
    // dump throws on a string that is not valid UTF-8; caught here, that becomes an ordinary
    // failure with the file still untouched.
    text = claude_config_text(document);
  } catch (const json::exception& e) {
    return fail("{}", e.what());
  }
  return replace_file(path, text);
}

// Each level is checked before the next is entered, so a document of any shape gives an answer.
// mcp_remove_claude relies on true meaning that "mcpServers" is an object holding the key.
bool has_our_entry(const json& document) {
  if (!document.is_object()) return false;
  auto servers = document.find("mcpServers");
  return servers != document.end() && servers->is_object() && servers->contains(kMcpServerName);
}

}  // namespace

std::optional<std::filesystem::path> mcp_server_exe(const std::optional<std::filesystem::path>& executable) {
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  auto exe = executable->parent_path() / kMcpServerProgram;
  std::error_code ec;
  auto status = std::filesystem::status(exe, ec);
  // status follows links, so a link to the program counts as the program.
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return std::nullopt;
  return exe;
}

std::optional<std::filesystem::path> claude_config_path() {
  std::filesystem::path base;
  // An empty APPDATA counts as unset; otherwise the path would become relative to the working
  // directory.
  if (auto appdata = platform::env_value("APPDATA"); appdata && !appdata->empty()) {
    base = *appdata;
  } else if (auto roaming = platform::roaming_data_dir()) {
    base = *roaming;
  } else {
    return std::nullopt;
  }
  return base / "Claude" / kConfigFileName;
}

std::expected<ClaudeConfig, ClaudeConfigProblem> read_claude_config() {
  auto path = claude_config_path();
  if (!path) return std::unexpected(ClaudeConfigProblem{ClaudeConfigProblem::Kind::kNoPath, {}});
  auto text = read_utf8_file(*path, kClaudeConfigLimit);
  if (!text) {
    // mcp_add_claude starts a new document on kNoFile, so any other read failure reported as
    // kNoFile would let it overwrite an existing file.
    auto kind = text.error().kind == ReadFailure::Kind::kMissing ? ClaudeConfigProblem::Kind::kNoFile
                                                                   : ClaudeConfigProblem::Kind::kInvalid;
    return std::unexpected(ClaudeConfigProblem{kind, text.error().text});
  }
  ClaudeConfig config;
  // Taken from the text, because the parsed document no longer shows what was lost: of a key given
  // twice it holds just one value.
  config.inexact = json_round_trip_loss(*text).value_or("");
  try {
    config.document = json::parse(*text);
  } catch (const json::exception& e) {
    return std::unexpected(ClaudeConfigProblem{ClaudeConfigProblem::Kind::kInvalid, e.what()});
  }
  return config;
}

std::string claude_config_text(const json& document) { return document.dump(2); }

nlohmann::ordered_json mcp_info_json(const McpInfo& info) {
  nlohmann::ordered_json out;
  out["exe"] = json_or_null(info.exe);
  out["claudeInstalled"] = info.claudeInstalled;
  out["claudeConfigured"] = info.claudeConfigured;
  out["snippet"] = json_or_null(info.snippet);
  return out;
}

McpInfo mcp_info(const std::optional<std::filesystem::path>& executable) {
  McpInfo info;
  auto exe = mcp_server_exe(executable);
  if (exe) {
    info.exe = path_display(*exe);
    info.snippet = claude_config_text(json{{"mcpServers", {{kMcpServerName, server_entry(*exe)}}}});
  }
  if (auto path = claude_config_path()) {
    std::error_code ec;
    info.claudeInstalled = std::filesystem::is_directory(path->parent_path(), ec);
  }
  auto config = read_claude_config();
  // Tests only that the entry exists, not that its command is the program found above. An
  // unreadable file counts as not configured.
  info.claudeConfigured = config && has_our_entry(config->document);
  return info;
}

Result<void> mcp_add_claude(const std::optional<std::filesystem::path>& executable) {
  auto exe = mcp_server_exe(executable);
  if (!exe) return fail("{} was not found next to the app. Reinstalling fixes this.", kMcpServerProgram);
  auto path = claude_config_path();
  if (!path) return fail("cannot resolve $XDG_CONFIG_HOME");
  std::error_code ec;
  if (!std::filesystem::is_directory(path->parent_path(), ec)) {
    return fail(
        "Claude Desktop does not seem to be installed (no Claude folder in ~/.config). Install it from {}, or use "
        "the config snippet with another MCP client.",
        kClaudeDownloadPage);
  }
  // Used as it is when there is no file yet. It has to be an explicit object: a default json is
  // null, which the object check below refuses.
  ClaudeConfig config{json::object(), {}};
  if (auto read = read_claude_config()) {
    config = std::move(*read);
  } else if (read.error().kind != ClaudeConfigProblem::Kind::kNoFile) {
    return refuse_unreadable(read.error());
  }
  // Moved, never copied: a copy recurses once a level of nesting.
  json document = std::move(config.document);
  if (!document.is_object()) return fail("claude_desktop_config.json is not a JSON object; not touching it");
  // operator[] would insert null for a missing key, and the check after it would then refuse a
  // file that merely has no servers yet.
  if (!document.contains("mcpServers")) document["mcpServers"] = json::object();
  auto& servers = document["mcpServers"];
  if (!servers.is_object()) return fail("the mcpServers entry in claude_desktop_config.json is not an object");
  // `servers` refers into `document`, so this changes what is written. An entry already under this
  // name is replaced whole, including any members beside "command".
  servers[std::string(kMcpServerName)] = server_entry(*exe);
  return write_config(*path, config.inexact, document);
}

Result<void> mcp_remove_claude() {
  auto path = claude_config_path();
  if (!path) return fail("cannot resolve $XDG_CONFIG_HOME");
  auto config = read_claude_config();
  if (!config) {
    if (config.error().kind == ClaudeConfigProblem::Kind::kNoFile) return {};
    return refuse_unreadable(config.error());
  }
  // Returning here also spares a file without the entry the refusal in write_config, since nothing
  // needs to be written.
  if (!has_our_entry(config->document)) return {};
  json document = std::move(config->document);
  // Only the one key goes. If it was the last server, "mcpServers" stays behind as an empty
  // object.
  document["mcpServers"].erase(std::string(kMcpServerName));
  return write_config(*path, config->inexact, document);
}

}  // namespace nuvrel::desktop

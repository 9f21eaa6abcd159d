// The MCP server program: the records its JSON-RPC loop and its tool handler
// share, the fixed tool catalogue, and the program's entry point.
#ifndef NUVREL_MCP_MCP_SERVER_H_
#define NUVREL_MCP_MCP_SERVER_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/model/engines.h"

namespace nuvrel::mcp {

// What one tool call answers; `text` is the error message when `is_error`.
struct ToolOutcome {
  bool is_error = false;
  std::string text;
};

// One tool of the catalogue.
struct ToolSpec {
  std::string name;
  std::string description;
  nlohmann::json inputSchema;
};

// The tool handler's state kept between calls: the engines, once loaded.
// Nothing else survives a call.
struct ToolHandlerState {
  std::optional<Engines> engines;
};

using ToolHandler = std::function<ToolOutcome(const std::string& tool_name, const nlohmann::json& arguments)>;

struct McpServer {
  std::vector<ToolSpec> tools;
  std::string name;
  std::string version;
  std::string instructions;
  ToolHandler handler;
};

inline constexpr const char* kServerName = "marlowick-nuvrel";
inline constexpr const char* kServerVersion = "0.1.0";
extern const char* const kInstructions;

// The two tools, `detect_pii` then `redact_document`.
std::vector<ToolSpec> tool_catalogue();

// The server as the program runs it: the catalogue, name, version,
// instructions and a handler bound to its own empty state.
McpServer build_server();

// When ORT_DYLIB_PATH is unset and the development checkout holds the
// runtime library, points the variable at it for this process.
void use_development_onnx_runtime();

// The program: the runtime fallback, then the JSON-RPC loop until standard
// input ends.
void mcp_main();

}  // namespace nuvrel::mcp

#endif  // NUVREL_MCP_MCP_SERVER_H_

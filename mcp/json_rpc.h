// JSON-RPC 2.0 over standard input and output, one message a line: the MCP
// server's transport and method dispatch.
#ifndef NUVREL_MCP_JSON_RPC_H_
#define NUVREL_MCP_JSON_RPC_H_

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/mcp_server.h"

namespace nuvrel::mcp {

inline constexpr int64_t kParseError = -32700;
inline constexpr int64_t kMethodNotFound = -32601;
inline constexpr int64_t kInvalidParams = -32602;

// Answers requests read from standard input until it ends (or cannot be read,
// or holds a line that is not UTF-8). Only answers reach standard output.
void serve_stdio(McpServer server);

// Answers one line of input (without its line feed): nothing for white space,
// a notification or a value that is not a request object.
void handle_line(const McpServer& server, std::string_view line);

// The two writers of every byte on the protocol output: one compact line,
// keys in byte order, flushed. Write failures are ignored.
void send_result(const nlohmann::json& id, const nlohmann::json& result);
void send_error(const nlohmann::json& id, int64_t code, const std::string& message);

}  // namespace nuvrel::mcp

#endif  // NUVREL_MCP_JSON_RPC_H_

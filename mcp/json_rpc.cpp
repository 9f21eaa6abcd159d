#include "mcp/json_rpc.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "core/base/json_nesting.h"
#include "core/base/utf8.h"
#include "mcp/client_watch.h"
#include "platform/unicode_text.h"

namespace nuvrel::mcp {
namespace {

using nlohmann::json;

constexpr const char* kDefaultProtocolVersion = "2025-06-18";

// Protocol answers go to this descriptor; see claim_standard_output.
int protocol_fd = STDOUT_FILENO;
std::mutex protocol_mutex;

// Keeps the real standard output for answers alone and points descriptor 1
// at standard error, so that nothing a library prints (while the models load,
// say) can be taken by the client for a protocol line.
void claim_standard_output() {
  std::fflush(stdout);
  const int saved = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return;
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(saved);
    return;
  }
  protocol_fd = saved;
}

void write_line(const std::string& line) {
  std::lock_guard lock(protocol_mutex);
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(protocol_fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a gone or broken output is not ours to report
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void send(const json& answer) {
  // Texts come from documents and clients; an invalid byte is written as
  // U+FFFD rather than failing the answer.
  write_line(fmt::format("{}\n", answer.dump(-1, ' ', false, json::error_handler_t::replace)));
}

// One line of standard input: its text, or the mark of a line longer than
// kMaxLineBytes, whose bytes were dropped as they came.
struct InputLine {
  std::string text;
  bool too_long = false;
};

// Reads standard input in blocks and hands out its lines. Memory stays
// bounded whatever the input: a line that grows past the limit is discarded
// up to its line feed without being kept.
class LineReader {
 public:
  // The next line without its line feed and one carriage return before it;
  // nullopt at end of input or on a read error.
  std::optional<InputLine> next() {
    for (;;) {
      const size_t newline = buffer_.find('\n', scanned_);
      if (newline != std::string::npos) {
        const bool too_long = discarding_ || newline > kMaxLineBytes + 1;
        std::string text = too_long ? std::string() : buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        scanned_ = 0;
        discarding_ = false;
        return finished(std::move(text), too_long);
      }
      if (buffer_.size() > kMaxLineBytes + 1) {
        discarding_ = true;
        std::string().swap(buffer_);
      }
      scanned_ = buffer_.size();
      if (ended_) {
        if (buffer_.empty() && !discarding_) return std::nullopt;
        const bool too_long = discarding_;
        std::string text = std::exchange(buffer_, {});
        scanned_ = 0;
        discarding_ = false;
        return finished(std::move(text), too_long);
      }
      char block[1 << 16];
      const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) {
        ended_ = true;
      } else {
        buffer_.append(block, static_cast<size_t>(n));
      }
    }
  }

 private:
  // A line as handed out: one carriage return before its line feed dropped,
  // and only the mark for a line past the limit.
  static InputLine finished(std::string text, bool too_long) {
    if (too_long) return InputLine{{}, true};
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.size() > kMaxLineBytes) return InputLine{{}, true};
    return InputLine{std::move(text), false};
  }

  std::string buffer_;
  size_t scanned_ = 0;       // bytes of buffer_ known to hold no line feed
  bool discarding_ = false;  // inside a line already found too long
  bool ended_ = false;
};

// The JSON library's text of a fault, without its exception tag, with the
// place moved to the end: "<what went wrong> at line L, column C".
std::string fault_description(const std::exception& fault) {
  std::string_view text = fault.what();
  if (text.starts_with("[json.exception.")) {
    if (const size_t close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  constexpr std::string_view kPlace = "parse error at ";
  if (text.starts_with(kPlace)) {
    const std::string_view rest = text.substr(kPlace.size());
    if (const size_t colon = rest.find(": "); colon != std::string_view::npos) {
      return fmt::format("{} at {}", rest.substr(colon + 2), rest.substr(0, colon));
    }
  }
  if (text.starts_with("parse error: ")) text.remove_prefix(13);
  return std::string(text);
}

// Exactly one JSON value (white space around it allowed), or the fault.
std::expected<json, std::string> parse_message(std::string_view text) {
  // Deeper values are refused as parse errors before they are built: an id
  // is echoed back, so it is copied and written too.
  if (auto column = excess_json_nesting(text)) {
    return std::unexpected(fmt::format("recursion limit exceeded at line 1, column {}", *column));
  }
  try {
    return json::parse(text);
  } catch (const json::exception& fault) {
    return std::unexpected(fault_description(fault));
  }
}

json initialize_result(const McpServer& server, const json& params) {
  std::string version = kDefaultProtocolVersion;
  if (params.is_object()) {
    if (auto it = params.find("protocolVersion"); it != params.end() && it->is_string()) {
      version = it->get<std::string>();
    }
  }
  return json{
      {"protocolVersion", std::move(version)},
      {"capabilities", {{"tools", {{"listChanged", false}}}}},
      {"serverInfo", {{"name", server.name}, {"version", server.version}}},
      {"instructions", server.instructions},
  };
}

json tools_list_result(const McpServer& server) {
  json tools = json::array();
  for (const ToolSpec& tool : server.tools) {
    tools.push_back({{"name", tool.name}, {"description", tool.description}, {"inputSchema", tool.inputSchema}});
  }
  return json{{"tools", std::move(tools)}};
}

void answer_tool_call(const McpServer& server, const json& id, const json& params) {
  std::string name;
  const json* arguments = nullptr;
  if (params.is_object()) {
    if (auto it = params.find("name"); it != params.end() && it->is_string()) name = it->get<std::string>();
    if (auto it = params.find("arguments"); it != params.end()) arguments = &*it;
  }
  bool known = false;
  for (const ToolSpec& tool : server.tools) known = known || tool.name == name;
  if (!known) {
    send_error(id, kInvalidParams, fmt::format("unknown tool: {}", name));
    return;
  }
  ToolOutcome outcome;
  try {
    outcome = server.handler(name, arguments != nullptr ? *arguments : json::object());
  } catch (const std::exception& fault) {
    // The handler answers its failures itself; this only keeps a surprise
    // (memory exhausted, say) from ending the server.
    outcome = ToolOutcome{true, fault.what()};
  }
  send_result(id, json{{"content", json::array({{{"type", "text"}, {"text", std::move(outcome.text)}}})},
                       {"isError", outcome.is_error}});
}

}  // namespace

void handle_line(const McpServer& server, std::string_view line) {
  const std::string_view text = platform::trim_unicode_white_space(line);
  if (text.empty()) return;
  if (const size_t valid = valid_utf8_prefix(text); valid < text.size()) {
    send_error(nullptr, kParseError, fmt::format("parse error: invalid UTF-8 at line 1, column {}", valid + 1));
    return;
  }
  auto message = parse_message(text);
  if (!message) {
    send_error(nullptr, kParseError, fmt::format("parse error: {}", message.error()));
    return;
  }
  // Batches (arrays), scalars and empty objects are not requests we answer.
  if (!message->is_object() || message->empty()) return;

  std::string method;
  if (auto it = message->find("method"); it != message->end() && it->is_string()) method = it->get<std::string>();
  const auto id_it = message->find("id");
  if (id_it == message->end() || id_it->is_null()) return;  // a notification
  const json& id = *id_it;
  const auto params_it = message->find("params");
  const json params = params_it == message->end() ? json(nullptr) : *params_it;

  if (method == "initialize") {
    send_result(id, initialize_result(server, params));
  } else if (method == "tools/list") {
    send_result(id, tools_list_result(server));
  } else if (method == "tools/call") {
    answer_tool_call(server, id, params);
  } else if (method == "ping") {
    send_result(id, json::object());
  } else if (method == "prompts/list") {
    send_result(id, json{{"prompts", json::array()}});
  } else if (method == "resources/list") {
    send_result(id, json{{"resources", json::array()}});
  } else {
    send_error(id, kMethodNotFound, fmt::format("method not found: {}", method));
  }
}

void send_result(const json& id, const json& result) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void send_error(const json& id, int64_t code, const std::string& message) {
  send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void serve_stdio(McpServer server) {
  // A client that goes away must not end the server with SIGPIPE: a failed
  // write is simply ignored.
  ::signal(SIGPIPE, SIG_IGN);
  claim_standard_output();
  const ClientWatch watch(protocol_fd);
  LineReader reader;
  while (auto line = reader.next()) {
    try {
      if (line->too_long) {
        send_error(nullptr, kParseError,
                   fmt::format("parse error: line longer than the limit of {} bytes", kMaxLineBytes));
      } else {
        handle_line(server, line->text);
      }
    } catch (const std::exception&) {
      // Nothing above throws on its own inputs; should memory run out, the
      // line is dropped rather than the server.
    }
  }
}

}  // namespace nuvrel::mcp

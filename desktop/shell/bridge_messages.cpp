/*
 * Converts between page text and native values in both directions. Parsing checks nesting depth
 * first, then shape, and hands every refusal back through Result, while the two reply builders
 * write one compact object whose single key tells success from failure.
 */
#include "desktop/shell/bridge_messages.h"

#include "core/base/json_nesting.h"

namespace nuvrel::desktop {

using nlohmann::json;
using nlohmann::ordered_json;

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  // Refused before anything is built: the parse, and every later copy and
  // dump of the arguments, recurse on the window's thread.
  if (auto column = excess_json_nesting(text)) {
    return fail("the bridge message is not valid JSON: recursion limit exceeded at line 1, column {}", *column);
  }
  json message = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // Broken JSON ends here too: without exceptions the parser returns a discarded value, which is
  // not an object.
  if (!message.is_object()) return fail("the bridge message is not a JSON object");
  auto name = message.find("cmd");
  if (name == message.end() || !name->is_string()) return fail("the bridge message names no command");
  BridgeMessage out;
  out.name = name->get<std::string>();
  auto args = message.find("args");
  out.args = args == message.end() ? json::object() : *args;
  return out;
}

std::string bridge_success_text(const ordered_json& value) {
  ordered_json reply = ordered_json::object();
  reply["ok"] = value;
  // Invalid UTF-8 in a value becomes the replacement character; the default handler would throw
  // instead.
  return reply.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string bridge_failure_text(std::string_view text) {
  ordered_json reply = ordered_json::object();
  reply["error"] = std::string(text);
  return reply.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace nuvrel::desktop

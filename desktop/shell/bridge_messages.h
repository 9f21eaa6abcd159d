// The text that crosses the script-message bridge: the page posts
// {"cmd": name, "args": {...}}, the native side replies {"ok": value} or
// {"error": text}, which the page's bridge resolves or rejects.
#ifndef NUVREL_DESKTOP_SHELL_BRIDGE_MESSAGES_H_
#define NUVREL_DESKTOP_SHELL_BRIDGE_MESSAGES_H_

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"

namespace nuvrel::desktop {

struct BridgeMessage {
  std::string name;
  nlohmann::json args;  // an object when the page sent one
};

Result<BridgeMessage> parse_bridge_message(std::string_view text);

std::string bridge_success_text(const nlohmann::ordered_json& value);
std::string bridge_failure_text(std::string_view text);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_BRIDGE_MESSAGES_H_

// One call of a command by the page: its name, its arguments and the handle
// through which it is answered exactly once.
#ifndef NUVREL_DESKTOP_COMMANDS_INVOCATION_H_
#define NUVREL_DESKTOP_COMMANDS_INVOCATION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/core_error.h"
#include "desktop/services/event_sink.h"

namespace nuvrel::desktop {

// Answers one invocation. May be called from any thread; only the first
// answer counts.
class InvokeReply {
 public:
  virtual ~InvokeReply() = default;
  virtual void resolve(nlohmann::ordered_json value) = 0;
  virtual void reject(std::string text) = 0;
};

// The arguments: a JSON object (keys in lowerCamelCase), or raw bytes.
using InvokeArgs = std::variant<nlohmann::json, std::vector<uint8_t>>;

struct Invocation {
  std::string name;
  InvokeArgs args;
  std::shared_ptr<InvokeReply> reply;
};

// What command bodies reach of the running application besides AppState.
class AppHandle : public EventSink {
 public:
  // Opens `url` in the user's default browser; fails with the opener's text.
  virtual Result<void> open_url(const std::string& url) = 0;
  // Runs `work` away from the window's thread (the update check).
  virtual void run_task(std::function<void()> work) = 0;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_COMMANDS_INVOCATION_H_

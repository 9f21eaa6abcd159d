// The only road from the page to the native side: picks the command by its
// exact name, reads its arguments, runs its body and answers once.
#ifndef NUVREL_DESKTOP_COMMANDS_DISPATCHER_H_
#define NUVREL_DESKTOP_COMMANDS_DISPATCHER_H_

#include <memory>
#include <string>
#include <string_view>

#include "desktop/commands/app_state.h"
#include "desktop/commands/invocation.h"
#include "desktop/services/model_download.h"

namespace nuvrel::desktop {

// What the bodies reach besides the page's arguments. `state` is empty until
// the set-up step has made it.
struct CommandContext {
  std::shared_ptr<AppState> state;
  std::shared_ptr<AppHandle> app;
  // The model download's server and client settings (tests point it at a
  // local server).
  ModelDownloadOptions download;
};

// Handles the twenty commands; false (and nothing answered) for any other
// name, which the bridge rejects with command_not_found_text.
bool invoke_handler(const CommandContext& context, Invocation& invocation);

std::string command_not_found_text(std::string_view name);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_COMMANDS_DISPATCHER_H_

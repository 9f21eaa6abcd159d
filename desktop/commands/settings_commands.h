// The commands that read and change the settings, report and fetch the model
// files, keep the onboarding marker, check for updates and open the update's
// download page.
#ifndef NUVREL_DESKTOP_COMMANDS_SETTINGS_COMMANDS_H_
#define NUVREL_DESKTOP_COMMANDS_SETTINGS_COMMANDS_H_

#include <memory>
#include <string>

#include "core/base/core_error.h"
#include "desktop/commands/app_state.h"
#include "desktop/commands/invocation.h"
#include "desktop/services/model_download.h"
#include "desktop/services/settings.h"

namespace nuvrel::desktop {

// Switches usage statistics first (also when saving then fails), then saves
// the file, and only then replaces the in-memory record.
Result<void> set_settings(AppState& state, Settings settings);

void settings_opened(AppState& state);

// Starts the model download into the per-user folder, or fails with "a
// download is already in progress". `options` chooses the server (tests).
Result<void> download_model(const std::shared_ptr<AppState>& state, const std::shared_ptr<AppHandle>& app,
                            ModelDownloadOptions options = {});

// Opens in the browser an address that starts with exactly "https://" and
// whose host is the maker's site (the opener's rule: no user part, the
// default port); refuses any other.
Result<void> open_update_url(AppHandle& app, const std::string& url);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_COMMANDS_SETTINGS_COMMANDS_H_

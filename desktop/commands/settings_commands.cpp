#include "desktop/commands/settings_commands.h"

#include "desktop/services/web_address.h"
#include "desktop/ui/app_config.h"
#include "telemetry/analytics_switch.h"

namespace nuvrel::desktop {

Result<void> set_settings(AppState& state, Settings settings) {
  telemetry::analytics_save_rule(state.telemetry, settings.analytics);
  if (auto saved = save_settings(settings); !saved) return saved;
  state.settings.replace(std::move(settings));
  return {};
}

void settings_opened(AppState& state) { telemetry::track_event(state.telemetry, "settings_open"); }

Result<void> download_model(const std::shared_ptr<AppState>& state, const std::shared_ptr<AppHandle>& app,
                            ModelDownloadOptions options) {
  auto services = std::make_shared<ModelDownloadServices>();
  // The task outlives this call on a thread of the state's task group; it
  // keeps the window's event sink alive through these captures, and the exit
  // path waits for it before the state goes.
  services->events = app.get();
  services->slot = &state->download_cancel;
  services->send_reload = [state, app](const std::filesystem::path& folder) {
    (void)state->jobs.send(Job{Job::Reload{folder}});
  };
  services->record_usage_event = [state] { telemetry::track_event(state->telemetry, "model_download"); };
  services->options = std::move(options);
  return nuvrel::desktop::download_model(std::shared_ptr<const ModelDownloadServices>(std::move(services)),
                                         state->tasks);
}

Result<void> open_update_url(AppHandle& app, const std::string& url) {
  constexpr std::string_view kHttps = "https://";
  if (!std::string_view(url).starts_with(kHttps)) return fail("refusing to open a non-https url");
  // The address comes from the update server's answer: it is held to the
  // rule of the page's own opener, so neither road opens anything but the
  // maker's site.
  if (!https_address_on_host(url, app_config::kMakerSiteHost)) {
    return fail("refusing to open an address outside {}", app_config::kMakerSiteHost);
  }
  if (auto opened = app.open_url(url); !opened) return fail("could not open the browser: {}", opened.error().text());
  return {};
}

}  // namespace nuvrel::desktop

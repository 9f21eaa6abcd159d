#include "desktop/commands/settings_commands.h"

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
  // The task outlives this call on a thread of its own; it keeps the state
  // and the window's event sink alive through these captures.
  services->events = app.get();
  services->slot = &state->download_cancel;
  services->send_reload = [state, app](const std::filesystem::path& folder) {
    (void)state->jobs.send(Job{Job::Reload{folder}});
  };
  services->record_usage_event = [state] { telemetry::track_event(state->telemetry, "model_download"); };
  services->options = std::move(options);
  return nuvrel::desktop::download_model(std::shared_ptr<const ModelDownloadServices>(std::move(services)));
}

Result<void> open_update_url(AppHandle& app, const std::string& url) {
  constexpr std::string_view kHttps = "https://";
  if (!std::string_view(url).starts_with(kHttps)) return fail("refusing to open a non-https url");
  if (auto opened = app.open_url(url); !opened) return fail("could not open the browser: {}", opened.error().text());
  return {};
}

}  // namespace nuvrel::desktop

#include "desktop/shell/run_app.h"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/onnx_runtime.h"
#include "desktop/shell/app_setup.h"
#include "desktop/shell/main_thread.h"
#include "desktop/shell/main_window.h"
#include "desktop/shell/single_instance.h"
#include "desktop/shell/web_assets.h"
#include "platform/user_folders.h"

namespace nuvrel::desktop {
namespace {

constexpr size_t kConfigThreadStack = 8u * 1024u * 1024u;

// What the configuration thread makes: the page table checked to hold a page
// that decodes.
struct AppContext {
  const WebAssetTable* assets = nullptr;
};

std::optional<AppContext> build_app_context() {
  const WebAssetTable& table = compiled_web_assets();
  const WebAsset* page = find_web_asset(table, "/index.html");
  if (!page || !decompress_web_asset(*page)) return std::nullopt;
  return AppContext{&table};
}

// Builds the configuration on a thread of its own with an 8 MiB stack and
// waits for it, as the program always has; the exit codes are the ones its
// users' scripts know.
AppContext build_context_on_big_stack() {
  struct Slot {
    std::optional<AppContext> context;
  } slot;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStack);
  pthread_t thread;
  int err = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        static_cast<Slot*>(data)->context = build_app_context();
        return nullptr;
      },
      &slot);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", os_error_text(err).c_str());
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!slot.context) {
    std::fprintf(stderr, "the generated application context failed during its creation\n");
    std::exit(101);
  }
  return *slot.context;
}

bool automation_requested() {
  const char* value = std::getenv("NUVREL_AUTOMATION");
  return value && std::strcmp(value, "1") == 0;
}

// Where the model download fetches from. Only a window driven by tests may
// name another server (NUVREL_MODEL_BASE_URL, read in automation mode alone);
// a normal run always uses the maker's.
ModelDownloadOptions model_download_options(bool automation) {
  ModelDownloadOptions download;
  const char* base = automation ? std::getenv("NUVREL_MODEL_BASE_URL") : nullptr;
  if (base != nullptr && *base != '\0') download.base_url = base;
  return download;
}

std::string working_folder() {
  std::vector<char> buffer(4096);
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

}  // namespace

void use_onnx_runtime_fallback(const std::optional<std::filesystem::path>& fallback) {
  if (std::getenv("ORT_DYLIB_PATH") != nullptr || !fallback) return;
  std::error_code ec;
  if (std::filesystem::is_regular_file(*fallback, ec)) ::setenv("ORT_DYLIB_PATH", fallback->c_str(), 1);
}

int run_app(int argc, char** argv) {
  use_onnx_runtime_fallback(development_onnx_runtime());

  // A later start hands over to the running program and ends with 0.
  std::optional<SingleInstance> instance;
  auto folder = instance_folder();
  if (folder) {
    auto acquired = SingleInstance::acquire(*folder, std::vector<std::string>(argv, argv + argc), working_folder());
    if (acquired && acquired->role() == SingleInstance::Role::kForwarded) return 0;
    if (acquired) {
      instance.emplace(std::move(*acquired));
    } else if (acquired.error().text() == kUnreachableInstance) {
      // Running beside it would empty its preview folder under its open
      // review and race it for every file of ours.
      std::fprintf(stderr, "nuvrel-desktop-app: %s (%s); this start ends\n", acquired.error().text().c_str(),
                   acquired.error().root_text().c_str());
      return 1;
    } else {
      std::fprintf(stderr, "single instance unavailable: %s\n", acquired.error().text().c_str());
    }
  }

  AppContext context = build_context_on_big_stack();

  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "error while running nuvrel-desktop-app: cannot open the display\n");
    return 1;
  }

  WindowOptions options;
  options.assets = context.assets;
  options.preview_dir = platform::app_cache_dir().value_or(std::filesystem::path("/nonexistent")) / "view";
  options.automation = automation_requested();
  std::shared_ptr<MainWindow> window = MainWindow::create(options);

  if (instance) {
    // Served off the window's thread: a local process that connects and says
    // nothing must not freeze the window.
    std::weak_ptr<MainWindow> weak = window;
    auto served = instance->serve_in_background([weak] {
      run_on_main_thread([weak] {
        if (auto shown = weak.lock()) shown->show_and_focus();
      });
    });
    if (!served) std::fprintf(stderr, "single instance unavailable: %s\n", served.error().text().c_str());
  }

  RunningApp running = app_setup(window);
  window->serve_commands(CommandContext{running.state, window, model_download_options(options.automation)});
  window->load_page();

  gtk_main();

  app_shutdown(running);
  return 0;
}

}  // namespace nuvrel::desktop

// The window "main" and its web view: serves the compiled-in page and the
// preview images, carries commands from the page to the dispatcher and
// events back, and implements the platform calls the page may make.
#ifndef NUVREL_DESKTOP_SHELL_MAIN_WINDOW_H_
#define NUVREL_DESKTOP_SHELL_MAIN_WINDOW_H_

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/commands/dispatcher.h"
#include "desktop/commands/invocation.h"
#include "desktop/shell/dialog_answers.h"
#include "desktop/shell/event_queue.h"
#include "desktop/shell/web_assets.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace nuvrel::desktop {

struct WindowOptions {
  const WebAssetTable* assets = nullptr;
  // The asset protocol serves files below this folder only.
  std::filesystem::path preview_dir;
  // WebDriver may drive the window (NUVREL_AUTOMATION=1).
  bool automation = false;
};

class MainWindow : public AppHandle, public std::enable_shared_from_this<MainWindow> {
 public:
  // Creates the window and its web view (GTK must be initialised); the page
  // is not loaded yet.
  static std::shared_ptr<MainWindow> create(WindowOptions options);
  ~MainWindow() override;

  // Commands are served from here on; before, they are refused.
  void serve_commands(CommandContext context);
  void load_page();
  // Shows the window and gives it the focus (a second start of the program).
  void show_and_focus();

  // AppHandle, callable from any thread.
  void emit_json_event(std::string_view name, const nlohmann::ordered_json& payload) override;
  Result<void> open_url(const std::string& url) override;
  void run_task(std::function<void()> work) override;

  // The GTK side (window thread only).
  WebKitWebView* web_view() const { return view_; }
  GtkWidget* window() const { return window_; }
  const WindowOptions& options() const { return options_; }
  const DialogAnswers& dialog_answers() const { return answers_; }
  // Whether the web view shows our own page (and so may talk to us).
  bool showing_own_page() const;
  // Hands a platform call ("plugin:...") or a command to its handler.
  void dispatch(Invocation invocation);

 private:
  explicit MainWindow(WindowOptions options);
  void build();
  void deliver_events();

  WindowOptions options_;
  DialogAnswers answers_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::shared_ptr<EventQueue> events_;
  std::mutex context_mutex_;
  std::shared_ptr<CommandContext> commands_;
};

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_MAIN_WINDOW_H_

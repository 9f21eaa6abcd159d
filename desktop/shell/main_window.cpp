/*
 * Builds the GTK window with its one web view and connects the page to native code. Page and asset
 * requests come in through custom URI schemes; script messages are parsed, turned into an
 * Invocation and passed to dispatch, which picks a platform call or a command handler, and the
 * answer goes back through a ScriptReply. Events travel the other way: emit_json_event queues them
 * and deliver_events runs them as one script. The destroy handler clears view_ and window_, so
 * methods that may run later test them first.
 */
#include "desktop/shell/main_window.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <thread>

#include "desktop/shell/asset_scope.h"
#include "desktop/shell/bridge_messages.h"
#include "desktop/shell/main_thread.h"
#include "desktop/shell/page_server.h"
#include "desktop/shell/platform_calls.h"
#include "desktop/shell/window_icon.h"
#include "desktop/ui/app_config.h"
#include "telemetry/crash_report.h"

namespace nuvrel::desktop {
namespace {

constexpr const char* kBridgeChannel = "nuvrel";

std::string own_page_prefix() { return std::string(app_config::kPageOrigin) + "/"; }

void finish_request(WebKitURISchemeRequest* request, const SchemeResponse& answer) {
  gsize size = answer.body.size();
  // The stream may be read after the caller's answer is gone, so it gets its own copy of the body,
  // released with g_free.
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(answer.body.data(), size), size, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes ownership of the headers, so only the response and the stream are released
  // below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  auto answer = serve_page(*self->options().assets, webkit_uri_scheme_request_get_path(request));
  // A path without a page fails the load with an error instead of an HTTP status.
  if (!answer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page in the program");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_request(request, *answer);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  std::optional<std::string> range;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
  }
  SchemeResponse answer;
  // The scheme is registered on the context, not on one view, so the asking view is compared
  // before a file is served.
  if (webkit_uri_scheme_request_get_web_view(request) != self->web_view()) {
    answer.status = 403;
    answer.mime = "text/plain";
  } else {
    answer = serve_asset(self->options().preview_dir, webkit_uri_scheme_request_get_path(request),
                         range ? std::optional<std::string_view>(*range) : std::nullopt);
  }
  finish_request(request, answer);
}

// Answers one script message exactly once, on the window's thread, whichever
// thread resolves it; an invocation dropped unanswered is rejected.
class ScriptReply final : public InvokeReply {
 public:
  // Takes a reference to the reply and the context, because the answer may come long after the
  // signal handler has returned. The work queued by send releases both.
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  // Does nothing after an answer, since send lets only the first one through.
  ~ScriptReply() override { send(bridge_failure_text("the command was dropped without an answer")); }

  void resolve(nlohmann::ordered_json value) override { send(bridge_success_text(value)); }
  void reject(std::string text) override { send(bridge_failure_text(text)); }

 private:
  void send(std::string text) {
    // The exchange is atomic: of two threads answering at once, one sees false and goes on, the
    // other sees true and returns.
    if (answered_.exchange(true)) return;
    WebKitScriptMessageReply* reply = reply_;
    JSCContext* context = context_;
    // Captures the two pointers rather than this, because the ScriptReply may be destroyed before
    // the window's thread gets to the work.
    run_on_main_thread([reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::atomic<bool> answered_{false};
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // From here on each return path either rejects or hands the answer to dispatch. TRUE tells
  // WebKit that the reply is dealt with here, even when it is sent later.
  auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value));
  // Only our own page may reach the commands; navigation elsewhere is
  // refused anyway, so this guards against anything that slips past it.
  if (!self->showing_own_page()) {
    answer->reject("refused: the message did not come from the program's own page");
    return TRUE;
  }
  // The script engine has started by now and may have put its fatal-signal
  // handlers over ours; what follows reads outside input on this stack.
  telemetry::keep_fatal_signals_on_alternate_stack();
  if (!jsc_value_is_string(value)) {
    answer->reject("the bridge message is not text");
    return TRUE;
  }
  char* text = jsc_value_to_string(value);
  auto message = parse_bridge_message(text);
  g_free(text);
  if (!message) {
    answer->reject(message.error().text());
    return TRUE;
  }
  self->dispatch(Invocation{std::move(message->name), std::move(message->args), answer});
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Other decisions, such as those on responses, are left to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target.starts_with(own_page_prefix())) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A link to the maker's site that asks for a new window (or is clicked
  // with Ctrl or Shift) goes to the browser; every other address is refused.
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  bool wants_browser = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                       (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  // A script acting without a click or key press cannot open the browser this way. The address
  // goes through dispatch like a command sent by the page.
  if (wants_browser && webkit_navigation_action_is_user_gesture(action)) {
    Invocation open{"plugin:opener|open_url", nlohmann::json{{"url", target}}, nullptr};
    // No script waits for this answer, but dispatch calls the reply without a null test, so it
    // needs an object.
    struct Ignore final : InvokeReply {
      void resolve(nlohmann::ordered_json) override {}
      void reject(std::string) override {}
    };
    open.reply = std::make_shared<Ignore>();
    self->dispatch(std::move(open));
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Null refuses the new view, so a script's window.open gets no window.
GtkWidget* on_create_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Destroying the window runs its destroy handler, which ends the main loop.
  if (self->window()) gtk_widget_destroy(self->window());
  return TRUE;
}

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<MainWindow*>(data)->web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(app_config::kPackageName).c_str());
  webkit_application_info_set_version(info, 0, 6, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the main window's view rather than a window of its own.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

}  // namespace

// Works in two steps because the wake callback needs a weak pointer, which exists only once the
// object is shared. Being weak, it does not keep the window alive. The queue is set before build
// installs handlers that push events into it.
std::shared_ptr<MainWindow> MainWindow::create(WindowOptions options) {
  std::shared_ptr<MainWindow> window(new MainWindow(std::move(options)));
  std::weak_ptr<MainWindow> weak = window;
  window->events_ = std::make_shared<EventQueue>([weak] {
    run_on_main_thread([weak] {
      if (auto self = weak.lock()) self->deliver_events();
    });
  });
  window->build();
  return window;
}

MainWindow::MainWindow(WindowOptions options)
    : options_(std::move(options)), answers_(DialogAnswers::from_environment(options_.automation)) {}

MainWindow::~MainWindow() = default;

// The order matters: the content manager and context are set up first because the view takes them
// at construction, and the dialog and drop handlers are installed once view_ is set.
void MainWindow::build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), std::string(app_config::kWindowTitle).c_str());
  gtk_window_set_role(GTK_WINDOW(window_), std::string(app_config::kWindowLabel).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), app_config::kWindowWidth, app_config::kWindowHeight);
  GdkGeometry limits{};
  limits.min_width = app_config::kWindowMinWidth;
  limits.min_height = app_config::kWindowMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &limits, GDK_HINT_MIN_SIZE);
  // The pixbuf uses the pixel array in place, with no release function, so the array must outlive
  // it. Each row is four bytes per pixel, kIconSize * 4 in all.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(kWindowIconRgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize,
                                             kIconSize * 4, nullptr, nullptr);
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  g_object_unref(icon);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the channel is registered, so no message can arrive unheard. The part after
  // the colons must equal kBridgeChannel.
  g_signal_connect(content, "script-message-with-reply-received::nuvrel", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeChannel, nullptr);

  // Ephemeral: the page keeps nothing in browser storage, and nothing of the
  // web view's own lands on disk.
  context_ = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context_, std::string(app_config::kPageScheme).c_str(), on_page_request, this,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context_, std::string(app_config::kAssetScheme).c_str(), on_asset_request,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  for (std::string_view scheme : {app_config::kPageScheme, app_config::kAssetScheme}) {
    std::string name(scheme);
    // Secure keeps content of these schemes from being treated as mixed or insecure; the CORS line
    // lets requests cross from one origin to the other under the CORS rules.
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // These properties can be set only at construction, so g_object_new is used rather than setters
  // afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  // The view holds its own reference to the manager.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create_view), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  install_script_dialogs(*this);
  install_file_drop(*this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<MainWindow*>(data);
                     // Cleared before the loop ends, so events or calls that still arrive find
                     // null instead of a destroyed widget.
                     self->view_ = nullptr;
                     self->window_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  gtk_widget_show_all(window_);
}

// Replaces the shared pointer under the lock. A command already running keeps the context it
// started with, because dispatch holds its own copy of the pointer.
void MainWindow::serve_commands(CommandContext context) {
  std::lock_guard lock(context_mutex_);
  commands_ = std::make_shared<CommandContext>(std::move(context));
}

void MainWindow::load_page() {
  if (view_) webkit_web_view_load_uri(view_, std::string(app_config::kPageStart).c_str());
}

void MainWindow::show_and_focus() {
  if (!window_) return;
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

// Judges the view's current address on each call; before the first load there is none, and the
// answer is false.
bool MainWindow::showing_own_page() const {
  if (!view_) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri && std::string_view(uri).starts_with(own_page_prefix());
}

void MainWindow::dispatch(Invocation invocation) {
  // Platform calls need no command context, so they work even before serve_commands.
  if (is_platform_call(invocation.name)) {
    handle_platform_call(*this, std::move(invocation));
    return;
  }
  std::shared_ptr<CommandContext> context;
  {
    // Held only to copy the pointer. The handler runs without the lock, so a long command does not
    // block serve_commands.
    std::lock_guard lock(context_mutex_);
    context = commands_;
  }
  if (!context) {
    invocation.reply->reject("the program is still starting");
    return;
  }
  // A false result is taken to mean that no handler has this name, and the reply is rejected here.
  if (!invoke_handler(*context, invocation)) invocation.reply->reject(command_not_found_text(invocation.name));
}

// The payload is serialized on the calling thread, so the queue holds plain text and later changes
// to the caller's object do not reach the page.
void MainWindow::emit_json_event(std::string_view name, const nlohmann::ordered_json& payload) {
  events_->push(std::string(name), payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void MainWindow::deliver_events() {
  // Emptied even when the view is gone: push wakes the window's thread only when it finds the
  // queue empty, so events left behind would silence later ones.
  auto events = events_->take_all();
  if (events.empty() || !view_) return;
  std::string script = event_delivery_script(events);
  // The length is passed, so the text is not measured again, and without a callback the script's
  // result is dropped.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

Result<void> MainWindow::open_url(const std::string& url) {
  // Through GIO's default handler for the address: never a shell.
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("{}", text);
  }
  return {};
}

// Runs work on a thread of its own. The thread is detached and nobody waits for it, so work must
// own or share whatever it uses.
void MainWindow::run_task(std::function<void()> work) {
  auto shared = std::make_shared<std::function<void()>>(std::move(work));
  // An exception leaving a thread's function would end the whole program, so the body catches
  // everything.
  auto body = [shared] {
    try {
      (*shared)();
    } catch (...) {
      // A task answers its invocation itself; one that escapes leaves the
      // reply to reject itself when it is dropped.
    }
  };
  try {
    // The thread gets a copy of body, and both copies share one work. If no thread can be started,
    // the original is still usable and runs on the calling thread, which then waits until the work
    // is done.
    std::thread(body).detach();
  } catch (const std::system_error&) {
    body();
  }
}

}  // namespace nuvrel::desktop

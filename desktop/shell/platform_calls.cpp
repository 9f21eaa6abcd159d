/*
 * Answers the page's "plugin:" calls and its alert and confirm boxes. handle_platform_call makes
 * sure the arguments are JSON and picks a handler by name; the handler settles the reply at once
 * or, for a native file dialog, from its response signal. A small heap object carries what the
 * answer needs from showing a dialog to its response handler, which frees it. While scripted
 * dialog answers are active, a request is recorded and answered from them, and no native dialog is
 * shown.
 */
#include "desktop/shell/platform_calls.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/commands/dispatcher.h"
#include "desktop/shell/main_window.h"
#include "desktop/shell/url_text.h"
#include "desktop/ui/app_config.h"

namespace nuvrel::desktop {
namespace {

using nlohmann::json;

// Gives "" for a missing key, a value of another type or arguments that are no object, so handlers
// read fields without checking them first.
std::string text_arg(const json& args, const char* key) {
  if (!args.is_object()) return {};
  auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON true counts; 1 and "true" give false.
bool bool_arg(const json& args, const char* key) {
  if (!args.is_object()) return false;
  auto found = args.find(key);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

// "pdf" matches "*.[pP][dD][fF]": GTK's patterns are case-sensitive.
std::string any_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Brackets make a glob character match itself: "a*" gives "*.[aA][*]".
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      // "mp3" gives "*.[mM][pP]3": digits, and bytes outside ASCII, stay as they are.
      pattern += c;
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const json& args) {
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
  for (const json& filter : args["filters"]) {
    if (!filter.is_object()) continue;
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, text_arg(filter, "name").c_str());
    if (filter.contains("extensions") && filter["extensions"].is_array()) {
      for (const json& ext : filter["extensions"]) {
        if (ext.is_string()) gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(ext.get<std::string>()).c_str());
      }
    }
    // The chooser takes over the filter's floating reference, so nothing is unreferenced here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

enum class FileDialog { kOpen, kFolder, kSave };

struct PendingChooser {
  std::shared_ptr<InvokeReply> reply;
  bool multiple = false;
};

// Resolves with null when the user cancels, with a list when several files were allowed, even if
// one was picked, and else with a single path.
void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingChooser> pending(static_cast<PendingChooser*>(data));
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json paths = json::array();
    for (GSList* item = names; item; item = item->next) {
      paths.push_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(names, g_free);
    if (pending->multiple) {
      answer = paths;
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  pending->reply->resolve(answer);
  // Drops the reference from gtk_file_chooser_native_new, which has kept the chooser alive since
  // show_file_dialog returned.
  g_object_unref(dialog);
}

void show_file_dialog(MainWindow& window, FileDialog kind, Invocation invocation) {
  const json& args = std::get<json>(invocation.args);
  bool multiple = kind == FileDialog::kOpen && bool_arg(args, "multiple");
  const DialogAnswers& answers = window.dialog_answers();
  if (answers.active()) {
    json request = {{"kind", kind == FileDialog::kOpen ? "open" : kind == FileDialog::kFolder ? "folder" : "save"},
                    {"args", args}};
    answers.record(request);
    invocation.reply->resolve(answers.take_next());
    return;
  }
  GtkFileChooserAction action = kind == FileDialog::kSave     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : kind == FileDialog::kFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_arg(args, "title");
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), GTK_WINDOW(window.window()), action,
      kind == FileDialog::kSave ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(as_chooser, multiple);
  add_filters(as_chooser, args);
  if (kind == FileDialog::kSave) {
    gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    std::string proposed = text_arg(args, "defaultPath");
    if (!proposed.empty()) {
      std::filesystem::path path(proposed);
      // "/home/me/a.pdf" opens /home/me with a.pdf as the name; a bare "a.pdf" sets the name and
      // leaves the folder to GTK.
      if (path.has_parent_path()) gtk_file_chooser_set_current_folder(as_chooser, path.parent_path().c_str());
      gtk_file_chooser_set_current_name(as_chooser, path.filename().c_str());
    }
  }
  // Freed by on_chooser_response; this function returns with the reply still open.
  auto* pending = new PendingChooser{invocation.reply, multiple};
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void open_maker_site(MainWindow& window, Invocation invocation) {
  const json& args = std::get<json>(invocation.args);
  std::string url = text_arg(args, "url");
  if (!https_address_on_host(url, app_config::kMakerSiteHost)) {
    invocation.reply->reject(fmt::format("Not allowed to open url {}", url));
    return;
  }
  auto opened = window.open_url(url);
  if (opened) {
    invocation.reply->resolve(nullptr);
  } else {
    invocation.reply->reject(opened.error().text());
  }
}

// Native message boxes for the page's alert() and confirm().
struct PendingMessage {
  // A reference of our own, taken in on_script_dialog and given back in on_message_response.
  WebKitScriptDialog* dialog;
};

void on_message_response(GtkDialog* box, gint response, gpointer data) {
  std::unique_ptr<PendingMessage> pending(static_cast<PendingMessage*>(data));
  if (webkit_script_dialog_get_dialog_type(pending->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    // Cancel and closing the box both count as no.
    webkit_script_dialog_confirm_set_confirmed(pending->dialog, response == GTK_RESPONSE_OK);
  }
  // Closing lets the waiting script go on, so the answer is set before it and our reference
  // dropped after it.
  webkit_script_dialog_close(pending->dialog);
  webkit_script_dialog_unref(pending->dialog);
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* window = static_cast<MainWindow*>(data);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // FALSE leaves other kinds, such as prompt(), to WebKit's own handling.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  const char* message = webkit_script_dialog_get_message(dialog);
  const DialogAnswers& answers = window->dialog_answers();
  if (answers.active()) {
    answers.record({{"kind", confirm ? "confirm" : "alert"}, {"message", message ? message : ""}});
    json answer = answers.take_next();
    // Anything but a JSON true declines. No reference is taken on this path, so the dialog ends
    // when the handler returns.
    if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, answer == json(true));
    return TRUE;
  }
  // The page's text goes in through "%s", so a percent sign in it is not read as a format.
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(window->window()),
                                          static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), std::string(app_config::kProductName).c_str());
  // The reference keeps the script dialog open after this handler returns, until the box is
  // answered.
  g_signal_connect(box, "response", G_CALLBACK(on_message_response),
                   new PendingMessage{webkit_script_dialog_ref(dialog)});
  gtk_widget_show(box);
  return TRUE;
}

// For tests of the event road: `count` events named `name`, payload
// {"index": i}, emitted one after the other from a thread of their own.
void emit_burst(MainWindow& window, Invocation invocation) {
  const json& args = std::get<json>(invocation.args);
  std::string name = text_arg(args, "name");
  // A negative, fractional or missing count gives 0 and so no events.
  uint64_t count = args.is_object() && args.contains("count") && args["count"].is_number_unsigned()
                       ? args["count"].get<uint64_t>()
                       : 0;
  // Locked anew for each event, so the thread does not hold the window through the whole burst;
  // once it is gone, the remaining turns emit nothing.
  std::weak_ptr<MainWindow> target = window.shared_from_this();
  std::thread([target, name, count] {
    for (uint64_t i = 0; i < count; ++i) {
      if (auto window = target.lock()) window->emit_json_event(name, nlohmann::ordered_json{{"index", i}});
    }
  }).detach();
  invocation.reply->resolve(nullptr);
}

}  // namespace

void handle_platform_call(MainWindow& window, Invocation invocation) {
  // The handlers call std::get<json>, which would throw on arguments of another kind; those become
  // an empty object.
  if (!std::holds_alternative<json>(invocation.args)) invocation.args = json::object();
  // Refers into invocation, so a branch must not read it after the move.
  const std::string& name = invocation.name;
  if (name == "plugin:dialog|open") {
    show_file_dialog(window, FileDialog::kOpen, std::move(invocation));
  } else if (name == "plugin:dialog|folder") {
    show_file_dialog(window, FileDialog::kFolder, std::move(invocation));
  } else if (name == "plugin:dialog|save") {
    show_file_dialog(window, FileDialog::kSave, std::move(invocation));
  } else if (name == "plugin:opener|open_url") {
    open_maker_site(window, std::move(invocation));
  } else if (name == "plugin:automation|emit_burst" && window.options().automation) {
    emit_burst(window, std::move(invocation));
  } else {
    // emit_burst ends here too without automation, answered like a name that does not exist.
    invocation.reply->reject(command_not_found_text(name));
  }
}

// The web view must exist already, and the window must outlive the connection, which holds its
// bare address.
void install_script_dialogs(MainWindow& window) {
  g_signal_connect(window.web_view(), "script-dialog", G_CALLBACK(on_script_dialog), &window);
}

}  // namespace nuvrel::desktop

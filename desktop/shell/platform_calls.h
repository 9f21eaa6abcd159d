// The platform calls the page may make besides the program's commands: the
// native file and message dialogs and the opener for the maker's web site.
// Their names begin with "plugin:", so they never meet a command's name.
#ifndef NUVREL_DESKTOP_SHELL_PLATFORM_CALLS_H_
#define NUVREL_DESKTOP_SHELL_PLATFORM_CALLS_H_

#include <string_view>

#include "desktop/commands/invocation.h"

typedef struct _WebKitWebView WebKitWebView;

namespace nuvrel::desktop {

class MainWindow;

inline bool is_platform_call(std::string_view name) { return name.starts_with("plugin:"); }

// Answers the call; an unknown name is rejected as a command not found.
void handle_platform_call(MainWindow& window, Invocation invocation);

// Shows the page's alert and confirm boxes as native message dialogs.
void install_script_dialogs(MainWindow& window);

// Files dropped on the window reach the page as "drag-enter", "drag-over",
// "drag-drop" and "drag-leave" events with their paths, instead of the web
// view opening them.
void install_file_drop(MainWindow& window);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_PLATFORM_CALLS_H_

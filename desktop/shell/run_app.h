// The desktop program's entry: the ONNX Runtime location, a single instance
// per user, the configuration, the window, the set-up step and the event
// loop, and the exit path.
#ifndef NUVREL_DESKTOP_SHELL_RUN_APP_H_
#define NUVREL_DESKTOP_SHELL_RUN_APP_H_

#include <filesystem>
#include <optional>

namespace nuvrel::desktop {

// When ORT_DYLIB_PATH is unset (set to anything, even empty, counts as a
// choice) and `fallback` names a regular file, points the variable at it.
void use_onnx_runtime_fallback(const std::optional<std::filesystem::path>& fallback);

// Runs the program; the result is the process's exit code.
int run_app(int argc, char** argv);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_RUN_APP_H_

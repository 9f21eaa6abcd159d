// Crash reports: when the program dies of an uncaught exception (through the
// terminate handler) or of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT), it leaves one report, crash-pending.json in CRASH_FOLDER, which
// the telemetry thread sends at a later start. The report's message and
// backtrace are scrubbed of the user's home folder and name. Afterwards the
// handler that was installed before runs, so the process ends as it would
// have without us.
#ifndef NUVREL_TELEMETRY_CRASH_REPORT_H_
#define NUVREL_TELEMETRY_CRASH_REPORT_H_

#include <atomic>
#include <climits>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace nuvrel::telemetry {

inline constexpr std::string_view kCrashFileName = "crash-pending.json";
inline constexpr size_t kCrashMessageLimit = 2000;
inline constexpr size_t kCrashBacktraceLimit = 8000;

// Crash reports are written only while this is on (the analytics switch).
inline std::atomic<bool> ANALYTICS_ENABLED{false};

// The folder of the crash report: set once, then only read, also from a
// signal handler, which is why the report's path is prepared here.
class CrashFolderCell {
 public:
  // False, and nothing changed, when the cell was set before. An empty
  // folder means the working directory at the time of the crash.
  bool set(const std::filesystem::path& folder);
  std::optional<std::filesystem::path> get() const;

  // The report's path for the crash handlers, or nullptr while unset (or
  // when the path is too long to prepare).
  const char* report_path() const { return ready_.load(std::memory_order_acquire) ? report_path_ : nullptr; }
  const char* folder_path() const { return ready_.load(std::memory_order_acquire) ? folder_path_ : nullptr; }

 private:
  std::once_flag once_;
  std::atomic<bool> set_{false};
  std::atomic<bool> ready_{false};
  char folder_path_[PATH_MAX] = {};
  char report_path_[PATH_MAX] = {};
};

inline CrashFolderCell CRASH_FOLDER;

// install_crash_hook runs through this, so the hook goes in once per process.
inline std::once_flag CRASH_HOOK_ONCE;

// Installs the terminate handler and the fatal-signal handlers, keeping the
// ones installed before as the handlers to hand over to. Call it after
// CRASH_FOLDER and ANALYTICS_ENABLED are set; later calls do nothing.
void install_crash_hook();

// Gives every handler of the fatal signals the alternate stack: a library
// that installs its own over ours (the web view's script engine does, on
// the window's thread, when it first starts) leaves it off, and a stack
// overflow then kills the process before any handler can run, with no
// report. Handlers and the chain between them are kept as they are. Cheap
// enough to call before each piece of outside input on that thread.
void keep_fatal_signals_on_alternate_stack();

struct CrashReport {
  std::string message;    // scrubbed, at most 2000 bytes
  std::string location;   // "{file}:{line}:{column}"; not scrubbed
  std::string thread;     // "main", the thread's name, or "unnamed"
  std::string backtrace;  // scrubbed, at most 8000 bytes
};

// Writes crash-pending.json for a fatal error of the calling thread, when
// analytics is on, CRASH_FOLDER is set and no report is pending. Never
// fails visibly. Allocates nothing, so the signal handlers use it too.
void write_crash_report(const char* message, const char* location);

// The report file's content: one compact JSON object, keys message,
// location, thread, backtrace, no line end.
std::string crash_report_json(const CrashReport& report);

// Reads a report file: an object whose four members are all texts (other
// members ignored, none twice). nullopt for anything else.
std::optional<CrashReport> parse_crash_report(std::string_view text);

// `text` with the home folder (USERPROFILE, then HOME, also with forward
// slashes) replaced by "~" and the user name (USERNAME, then USER) between
// two separators replaced by "~".
std::string scrub_user_paths(std::string_view text);

// The longest prefix of `text` of at most `limit` bytes that does not cut a
// UTF-8 character.
std::string_view cut_at_char_boundary(std::string_view text, size_t limit);

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_CRASH_REPORT_H_

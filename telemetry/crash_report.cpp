/*
 * Turns a dying thread's error into one JSON file without allocating. The terminate handler and
 * the signal handler both go through write_crash_report, which checks the switch, the path and a
 * pending report, claims the shared buffers and calls build_and_write; control then passes to the
 * handlers saved by install_handlers. The last functions read and write the same format in
 * ordinary code, where allocation is allowed.
 */
#include "telemetry/crash_report.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "telemetry/crash_text.h"
#include "telemetry/flat_json.h"

extern char** environ;

namespace nuvrel::telemetry {
namespace {

// Neither C++ exceptions nor signals carry the source location of the fault.
constexpr const char* kUnknownLocation = "unknown:0:0";
constexpr const char* kNonTextPayload = "non-string panic payload";
constexpr const char* kNoException = "terminate called without an active exception";

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kSignalCount = std::size(kFatalSignals);
constexpr int kMaxFrames = 128;

// Everything the report is built in lives here, prepared before any crash:
// a signal handler may not allocate. One report is built at a time; a
// thread that fails while another writes leaves the report to it.
struct CrashBuffers {
  char message[kCrashTextCapacity];
  char backtrace[kCrashTextCapacity];
  char json[kCrashJsonCapacity];
  char folder[PATH_MAX];
};
CrashBuffers buffers;
// Guards `buffers`: only the thread that sets this flag may touch them, until it clears it.
std::atomic_flag writing = ATOMIC_FLAG_INIT;

// The name a thread inherits when nobody names it: the main thread's at
// start.
char inherited_thread_name[16] = {};
// The constant exists for its initialiser, which takes the name during static initialisation.
const bool inherited_name_known = [] {
  ::prctl(PR_GET_NAME, inherited_thread_name, 0, 0, 0);
  return true;
}();

std::terminate_handler previous_terminate = nullptr;
// Shares its index with kFatalSignals: entry i is the former action of signal i in that list.
struct sigaction previous_actions[kSignalCount];
// After a stack overflow the normal stack has no room for a handler. sigaltstack applies to the
// calling thread, so this memory serves the one that runs install_handlers.
alignas(16) char alternate_stack[64 * 1024];

// The value of the environment variable `name` (no allocation).
std::string_view environment_value(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view item(*entry);
    // The length test keeps the index in range, and the '=' test rejects longer names: looking for
    // USER in "USERNAME=ann" finds 'N' at index 4.
    if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == '=') {
      return item.substr(name.size() + 1);
    }
  }
  return {};
}

ScrubValues scrub_values_from_environment() {
  return {environment_value("USERPROFILE"), environment_value("HOME"), environment_value("USERNAME"),
          environment_value("USER")};
}

// Copies at most `capacity` bytes and adds no terminator; `length` alone marks the end. A null
// `from` gives length 0.
void copy_text(const char* from, char* to, size_t capacity, size_t& length) {
  length = 0;
  if (from == nullptr) return;
  while (from[length] != '\0' && length < capacity) {
    to[length] = from[length];
    ++length;
  }
}

// The failing thread's name: "main" for the main thread, "unnamed" for one
// that still carries the name it inherited.
void current_thread_name(char (&name)[17]) {
  // prctl fills at most 16 bytes, so the zeroed 17th always ends the text.
  std::memset(name, 0, sizeof name);
  if (::gettid() == ::getpid()) {
    std::memcpy(name, "main", 4);
    return;
  }
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0' ||
      std::strncmp(name, inherited_thread_name, sizeof inherited_thread_name) == 0) {
    std::memset(name, 0, sizeof name);
    std::memcpy(name, "unnamed", 7);
  }
}

// The calling thread's stack, one frame a line, rendered by the C library
// into an anonymous file (no allocation) and read back.
size_t capture_backtrace(char* out, size_t capacity) {
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  int fd = ::memfd_create("nuvrel-backtrace", MFD_CLOEXEC);
  if (fd < 0) return 0;
  ::backtrace_symbols_fd(frames, count, fd);
  size_t length = 0;
  // Writing left the file offset at the end, so it is moved back before reading.
  if (::lseek(fd, 0, SEEK_SET) == 0) {
    while (length < capacity) {
      ssize_t n = ::read(fd, out + length, capacity - length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      length += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return length;
}

// Creates `folder` and its missing parents; failures are left to the open
// that follows.
void create_folders(char* folder) {
  // Cuts the text at each slash in turn, so it needs a writable copy. "/a/b" makes "/a" and then,
  // at the terminator, "/a/b"; starting at 1 keeps the leading slash from producing an empty name.
  size_t length = std::strlen(folder);
  for (size_t i = 1; i <= length; ++i) {
    if (folder[i] != '/' && folder[i] != '\0') continue;
    char kept = folder[i];
    folder[i] = '\0';
    ::mkdir(folder, 0777);
    folder[i] = kept;
  }
}

void write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    // write may take only part of the data, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void build_and_write(const char* path, const char* message, const char* location) {
  ScrubValues scrub = scrub_values_from_environment();

  size_t message_length = 0;
  copy_text(message, buffers.message, sizeof buffers.message, message_length);
  // Scrubbing comes before the cut to the limit: a home path cut in half would no longer match and
  // part of it would stay in the report.
  message_length = scrub_in_place(buffers.message, message_length, scrub);
  message_length = cut_at_char_boundary({buffers.message, message_length}, kCrashMessageLimit).size();

  char thread[17];
  current_thread_name(thread);

  size_t backtrace_length = capture_backtrace(buffers.backtrace, sizeof buffers.backtrace);
  backtrace_length = scrub_in_place(buffers.backtrace, backtrace_length, scrub);
  backtrace_length = cut_at_char_boundary({buffers.backtrace, backtrace_length}, kCrashBacktraceLimit).size();

  FixedSink sink(buffers.json, sizeof buffers.json);
  write_crash_json(sink, {buffers.message, message_length}, location, thread, {buffers.backtrace, backtrace_length});
  // A report that does not fit is dropped whole, since truncated JSON could not be parsed later.
  if (sink.overflowed()) return;

  const char* folder = CRASH_FOLDER.folder_path();
  if (folder != nullptr && folder[0] != '\0') {
    size_t folder_length = 0;
    // Copied because create_folders writes into its argument; one byte is held back for the
    // terminator.
    copy_text(folder, buffers.folder, sizeof buffers.folder - 1, folder_length);
    buffers.folder[folder_length] = '\0';
    create_folders(buffers.folder);
  }
  // O_NOFOLLOW makes the open fail when the report's name is a symbolic link, and 0600 leaves the
  // file readable by its owner only.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  write_all(fd, sink.data(), sink.size());
  ::close(fd);
}

const char* signal_message(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV: invalid memory reference";
    case SIGBUS: return "SIGBUS: bus error";
    case SIGFPE: return "SIGFPE: arithmetic exception";
    case SIGILL: return "SIGILL: illegal instruction";
    case SIGABRT: return "SIGABRT: aborted";
    default: return "fatal signal";
  }
}

[[noreturn]] void on_terminate() {
  int saved_errno = errno;
  // Tested first because a bare `throw;` without a current exception would call terminate again.
  if (abi::__cxa_current_exception_type() == nullptr) {
    write_crash_report(kNoException, kUnknownLocation);
  } else {
    try {
      // Rethrowing is how the handler learns the type. Each report is written inside its catch
      // block, while the text still belongs to a live exception.
      throw;
    } catch (const std::exception& e) {
      write_crash_report(e.what(), kUnknownLocation);
    } catch (const std::string& text) {
      write_crash_report(text.c_str(), kUnknownLocation);
    } catch (const char* text) {
      write_crash_report(text, kUnknownLocation);
    } catch (...) {
      write_crash_report(kNonTextPayload, kUnknownLocation);
    }
  }
  errno = saved_errno;
  // The former handler normally aborts, which raises SIGABRT and enters on_fatal_signal. A report
  // already written is found pending there, so the exception's text is kept. The abort below
  // covers a handler that returns.
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  int saved_errno = errno;
  write_crash_report(signal_message(signal), kUnknownLocation);
  // Hand over: the handler from before takes this signal again. A fault
  // raised by the processor comes back by itself when the instruction is
  // retried; one sent by a call (abort, raise, kill) is sent again.
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (kFatalSignals[i] == signal) ::sigaction(signal, &previous_actions[i], nullptr);
  }
  // Codes of 0 or less mark signals sent by a call. The signal is blocked while this handler runs,
  // so the raised one waits until it returns and then meets the restored action.
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
  errno = saved_errno;
}

void install_handlers() {
  // The first backtrace loads the unwinder; do it now, not inside a handler.
  void* warm_up[4];
  ::backtrace(warm_up, 4);

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);

  previous_terminate = std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // Other fatal signals stay unblocked. One that strikes while a report is being built finds
  // `writing` taken and goes straight to the hand-over.
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) ::sigaction(kFatalSignals[i], &action, &previous_actions[i]);
}

}  // namespace

bool CrashFolderCell::set(const std::filesystem::path& folder) {
  bool first = false;
  std::call_once(once_, [&] {
    first = true;
    const std::string& text = folder.native();
    std::string report = (folder / kCrashFileName).native();
    // Strictly less leaves room for both terminators. If either path is too long, `ready_` stays
    // false and no report is written, yet the one chance to set the cell is used up.
    if (text.size() < sizeof folder_path_ && report.size() < sizeof report_path_) {
      std::memcpy(folder_path_, text.c_str(), text.size() + 1);
      std::memcpy(report_path_, report.c_str(), report.size() + 1);
      // The release store comes after both copies, so a handler that reads true with acquire also
      // sees the complete paths.
      ready_.store(true, std::memory_order_release);
    }
    set_.store(true, std::memory_order_release);
  });
  return first;
}

std::optional<std::filesystem::path> CrashFolderCell::get() const {
  if (!set_.load(std::memory_order_acquire)) return std::nullopt;
  return std::filesystem::path(folder_path_);
}

void install_crash_hook() { std::call_once(CRASH_HOOK_ONCE, install_handlers); }

void keep_fatal_signals_on_alternate_stack() {
  for (const int signal : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_ONSTACK) != 0) continue;
    // The two handler members may share storage; SA_SIGINFO tells which one is valid. Default and
    // ignored signals have no handler to move to another stack.
    const bool has_handler = (current.sa_flags & SA_SIGINFO) != 0
                                 ? current.sa_sigaction != nullptr
                                 : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
    if (!has_handler) continue;
    current.sa_flags |= SA_ONSTACK;
    ::sigaction(signal, &current, nullptr);
  }
}

void write_crash_report(const char* message, const char* location) {
  if (!ANALYTICS_ENABLED.load()) return;
  const char* path = CRASH_FOLDER.report_path();
  if (path == nullptr) return;
  struct stat existing {};
  // lstat does not follow links, so even a dangling one counts as pending. The oldest report stays
  // until it is removed.
  if (::lstat(path, &existing) == 0) return;
  // Leaves instead of waiting: a signal that interrupted the writer on its own thread would
  // otherwise wait forever.
  if (writing.test_and_set()) return;
  build_and_write(path, message, location);
  writing.clear();
}

std::string crash_report_json(const CrashReport& report) {
  StringSink sink;
  // Uses the same writer as the crash path, so both produce one format.
  write_crash_json(sink, report.message, report.location, report.thread, report.backtrace);
  return std::move(sink).text();
}

std::optional<CrashReport> parse_crash_report(std::string_view text) {
  auto parsed = parse_flat_json(text);
  if (!parsed || parsed->is_array) return std::nullopt;
  CrashReport report;
  std::pair<std::string_view, std::string*> fields[] = {{"message", &report.message},
                                                        {"location", &report.location},
                                                        {"thread", &report.thread},
                                                        {"backtrace", &report.backtrace}};
  for (auto& [name, field] : fields) {
    const FlatValue* value = parsed->find(name);
    // One missing or non-text member rejects the whole report; a partly filled one is never
    // returned.
    if (value == nullptr || value->kind != FlatValue::Kind::kString) return std::nullopt;
    *field = value->text;
  }
  return report;
}

std::string scrub_user_paths(std::string_view text) {
  std::string out(text);
  // scrub_in_place returns the new length, and resize drops the bytes left beyond it.
  out.resize(scrub_in_place(out.data(), out.size(), scrub_values_from_environment()));
  return out;
}

}  // namespace nuvrel::telemetry

/*
 * Checks crash reporting from path scrubbing and JSON up to the signal handlers. Some tests call
 * the report writer directly in this process. Real crashes happen in forked children, because they
 * end the process; the parent then examines the wait status and the report file the child left
 * behind. Parent and children share one CRASH_FOLDER, set by a global environment before the first
 * test, and the fixtures delete the folder beneath it so that each test starts without a report.
 */
#include "telemetry/crash_report.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support/temp_folder.h"

namespace nuvrel::telemetry {
namespace {

using nuvrel::testing::read_bytes;
using nuvrel::testing::write_bytes;
using ::testing::HasSubstr;
using ::testing::Not;

// The crash folder is set once per process: one folder for every test here,
// still missing when the first report is written.
class CrashFolder : public ::testing::Environment {
 public:
  static std::filesystem::path root;
  static std::filesystem::path folder() { return root / "config" / "com.marlowick.nuvrel"; }
  static std::filesystem::path report() { return folder() / "crash-pending.json"; }

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "nuvrel-crash-XXXXXX").string();
    // mkdtemp writes the chosen name into the buffer it is given, so root can only be taken from
    // pattern afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    ASSERT_TRUE(CRASH_FOLDER.set(folder()));
  }
  void TearDown() override { std::filesystem::remove_all(root); }
};
std::filesystem::path CrashFolder::root;
// Registered during static initialisation, before the tests run. The framework takes ownership and
// deletes the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CrashFolder);

// Sets the four variables the scrubbing reads for one test, and restores
// them afterwards.
class ScrubEnvironment {
 public:
  ScrubEnvironment(const char* profile, const char* home, const char* user_name, const char* user) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied because the setenv calls below may invalidate what getenv returned. A
      // variable that was not set is remembered as nullopt, so that it ends up unset again and not
      // empty.
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    set("USERPROFILE", profile);
    set("HOME", home);
    set("USERNAME", user_name);
    set("USER", user);
  }
  ~ScrubEnvironment() {
    for (const auto& [name, value] : saved_) set(name, value ? value->c_str() : nullptr);
  }

 private:
  static constexpr const char* kNames[] = {"USERPROFILE", "HOME", "USERNAME", "USER"};
  static void set(const char* name, const char* value) {
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(ScrubUserPaths, ReplacesTheHomeFolderAndTheUserNameExactly) {
  struct Case {
    const char* profile;
    const char* home;
    const char* user_name;
    const char* user;
    const char* text;
    const char* scrubbed;
  };
  // The home folder matches with either kind of slash but only in its exact case, and "/h" is too
  // short to be replaced while "/hom" is not. A user name needs at least three letters and a
  // separator on both sides, so "ann.txt" stays. In "/ann/ann/" the two names share a slash, and
  // only the first is replaced. With both set, the home folder has to go first: replacing the name
  // first would turn "/home/ann/x" into "/home/~/x" instead of "~/x". A home folder that is not
  // UTF-8 is left alone.
  const Case cases[] = {
      {"C:\\Users\\ann", nullptr, nullptr, nullptr, "C:\\Users\\ann\\notes.txt", "~\\notes.txt"},
      {"C:\\Users\\ann", nullptr, nullptr, nullptr, "C:/Users/ann/notes.txt", "~/notes.txt"},
      {"C:\\Users\\ann", nullptr, nullptr, nullptr, "c:\\users\\ann\\notes.txt", "c:\\users\\ann\\notes.txt"},
      {nullptr, "/home/ann", nullptr, nullptr, "at /home/ann/a and /home/ann/b", "at ~/a and ~/b"},
      {nullptr, "/h", nullptr, nullptr, "/h/x", "/h/x"},
      {nullptr, "/hom", nullptr, nullptr, "/hom/x", "~/x"},
      {nullptr, nullptr, "ann", nullptr, "D:\\home\\ann\\x", "D:\\home\\~\\x"},
      {nullptr, nullptr, "ann", nullptr, "/home/ann/x", "/home/~/x"},
      {nullptr, nullptr, "ann", nullptr, "ann.txt", "ann.txt"},
      {nullptr, nullptr, nullptr, "ann", "/srv/ann/x and /ann/ann/", "/srv/~/x and /~/ann/"},
      {nullptr, nullptr, "an", nullptr, "/home/an/x", "/home/an/x"},
      {nullptr, nullptr, nullptr, "an", "/home/an/x", "/home/an/x"},
      {nullptr, "/home/ann", nullptr, "ann", "/home/ann/x /srv/ann/y", "~/x /srv/~/y"},
      {nullptr, "/home/\xff\xfe", nullptr, nullptr, "/home/\xff\xfe/x", "/home/\xff\xfe/x"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the real variables are back before the next row sets its
    // own.
    ScrubEnvironment environment(c.profile, c.home, c.user_name, c.user);
    EXPECT_EQ(scrub_user_paths(c.text), c.scrubbed) << c.text;
  }
}

TEST(CutAtCharBoundary, DropsACharacterThatCrossesTheLimitWhole) {
  std::string ends_in_three_byte_char = std::string(1998, 'a') + "\xe2\x82\xac";  // 2001 bytes
  // A plain cut at 2000 would keep two of the character's three bytes; the whole character goes,
  // which leaves 1998.
  EXPECT_EQ(cut_at_char_boundary(ends_in_three_byte_char, 2000).size(), 1998u);
  // 1997 + 3 is exactly 2000, and a text as long as the limit is not cut.
  std::string exactly = std::string(1997, 'a') + "\xe2\x82\xac";
  EXPECT_EQ(cut_at_char_boundary(exactly, 2000), exactly);
  EXPECT_EQ(cut_at_char_boundary("abc", 2), "ab");
  EXPECT_EQ(cut_at_char_boundary("", 2), "");
}

TEST(CrashReportJson, CompactInDeclaredOrderAndReadBack) {
  CrashReport report{"quote \" back \\ tab \t bell \x07 \xc3\xa9", "src/a.cpp:10:5", "main", "0: f\n1: g"};
  std::string json = crash_report_json(report);
  EXPECT_EQ(json, "{\"message\":\"quote \\\" back \\\\ tab \\t bell \\u0007 \xc3\xa9\",\"location\":\"src/a.cpp:10:5\","
                  "\"thread\":\"main\",\"backtrace\":\"0: f\\n1: g\"}");
  auto back = parse_crash_report(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->message, report.message);
  EXPECT_EQ(back->backtrace, report.backtrace);

  // Bytes that are not UTF-8 become U+FFFD, so the file always parses.
  EXPECT_EQ(crash_report_json({"a\xff", "", "", ""}), "{\"message\":\"a\xef\xbf\xbd\",\"location\":\"\",\"thread\":\"\",\"backtrace\":\"\"}");

  // Refused are missing fields, a number in place of a string, a key that occurs twice, an array,
  // text that is not JSON, and empty input.
  for (const char* bad : {R"({"message":"m"})", R"({"message":"m","location":"l","thread":"t","backtrace":5})",
                          R"({"message":"m","location":"l","thread":"t","backtrace":"b","message":"n"})",
                          R"(["m","l","t","b"])", "not json", ""}) {
    EXPECT_FALSE(parse_crash_report(bad)) << bad;
  }
  // An unknown key does no harm, whatever the type of its value.
  EXPECT_TRUE(parse_crash_report(R"({"extra":[1],"message":"m","location":"l","thread":"t","backtrace":"b"})"));
}

class WriteCrashReport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes the whole config folder and not just the report, so the writer has to create the
    // missing folders itself.
    std::filesystem::remove_all(CrashFolder::root / "config");
    ANALYTICS_ENABLED = true;
  }
  void TearDown() override { ANALYTICS_ENABLED = false; }

  static std::optional<CrashReport> written() { return parse_crash_report(read_bytes(CrashFolder::report())); }
};

TEST_F(WriteCrashReport, WritesAPrivateReportIntoANewFolderOnlyWhileOn) {
  ANALYTICS_ENABLED = false;
  write_crash_report("boom", "src/x.cpp:1:1");
  EXPECT_FALSE(std::filesystem::exists(CrashFolder::report()));

  ANALYTICS_ENABLED = true;
  write_crash_report("boom", "src/x.cpp:1:1");
  auto report = written();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message, "boom");
  EXPECT_EQ(report->location, "src/x.cpp:1:1");
  // Linux names the first thread after the program, so "main" must come from the writer and not
  // from the system's thread name.
  EXPECT_EQ(report->thread, "main");
  // A line feed shows that the backtrace has more than one line.
  EXPECT_THAT(report->backtrace, HasSubstr("\n"));
  EXPECT_LE(report->backtrace.size(), kCrashBacktraceLimit);
  std::string bytes = read_bytes(CrashFolder::report());
  EXPECT_NE(bytes.back(), '\n');
  struct stat info {};
  ::stat(CrashFolder::report().c_str(), &info);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WriteCrashReport, LeavesAPendingReportOrAFolderOfThatNameAlone) {
  // These bytes are no valid report, yet they block a new one: what counts is that something is at
  // the name, not what it holds.
  write_bytes(CrashFolder::report(), "earlier");
  write_crash_report("boom", "src/x.cpp:1:1");
  EXPECT_EQ(read_bytes(CrashFolder::report()), "earlier");

  std::filesystem::remove(CrashFolder::report());
  std::filesystem::create_directories(CrashFolder::report());
  write_crash_report("boom", "src/x.cpp:1:1");
  EXPECT_TRUE(std::filesystem::is_directory(CrashFolder::report()));
}

TEST_F(WriteCrashReport, CutsTheMessageOnACharacterBoundary) {
  struct Case {
    std::string message;
    size_t kept;
  };
  // In the first row the cut falls inside the last character, so 1998 bytes remain; the second
  // fits exactly; the third is cut at 2000.
  const Case cases[] = {{std::string(1998, 'm') + "\xe2\x82\xac", 1998},
                        {std::string(2000, 'm'), 2000},
                        {std::string(100000, 'm'), 2000}};
  for (const auto& c : cases) {
    // A report left by the row before would keep this row's from being written.
    std::filesystem::remove_all(CrashFolder::root / "config");
    write_crash_report(c.message.c_str(), "l:1:1");
    auto report = written();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->message, c.message.substr(0, c.kept));
  }
}

TEST_F(WriteCrashReport, NamesTheFailingThread) {
  struct Case {
    const char* name;
    const char* reported;
  };
  // On Linux a new thread inherits the name of the thread that made it. The second row therefore
  // expects "unnamed" and not the inherited name.
  const Case cases[] = {{"worker-7", "worker-7"}, {nullptr, "unnamed"}};
  for (const auto& c : cases) {
    std::filesystem::remove_all(CrashFolder::root / "config");
    std::thread([&] {
      if (c.name != nullptr) ::pthread_setname_np(::pthread_self(), c.name);
      write_crash_report("boom", "l:1:1");
    }).join();
    auto report = written();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->thread, c.reported);
  }
}

// The test framework catches what a test throws; a crash must not be
// caught.
void run_uncaught(void (*crash)()) noexcept { crash(); }

// A crash in a child process with a controlled home folder and user name.
class CrashInChild : public WriteCrashReport {
 protected:
  // The child's exit status.
  static int run_child(bool analytics, void (*crash)()) {
    // The child starts as a copy of this process and so already knows CRASH_FOLDER. The
    // environment, flag and handlers it sets below stay its own and never reach the parent.
    pid_t pid = ::fork();
    if (pid == 0) {
      // The crashes are intended, so no core files should be left behind.
      rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      setenv("HOME", home().c_str(), 1);
      setenv("USER", "tester", 1);
      unsetenv("USERPROFILE");
      unsetenv("USERNAME");
      ANALYTICS_ENABLED = analytics;
      install_crash_hook();
      run_uncaught(crash);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The raw wait status, which tells death by a signal from an ordinary exit; callers take it
    // apart with WIFSIGNALED or WIFEXITED.
    return status;
  }

  // The C library's folder stands in for the home folder, so that the
  // frames of the backtrace that lie in it must come out scrubbed.
  static std::string home() {
    // dladdr names the library file that contains abort. For a path such as /usr/lib/libc.so.6 the
    // result is /usr/lib, and the frame should then read ~/libc.so.6.
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&::abort), &info);
    return std::filesystem::path(info.dli_fname).parent_path().string();
  }
};

[[noreturn]] void throw_with_paths() {
  // Holds the home folder and, outside it, the user name, so both replacements show in one
  // message.
  throw std::runtime_error("cannot open " + std::string(std::getenv("HOME")) + "/notes.txt of /srv/tester/x");
}
// An int carries no what() text, so the report falls back on a fixed message.
[[noreturn]] void throw_a_number() { throw 42; }
[[noreturn]] void terminate_without_exception() { std::terminate(); }
// volatile keeps the write from being optimised away.
void write_through_null() { *static_cast<volatile int*>(nullptr) = 1; }
// Deep enough for any stack: the fault comes from the guard page, where the
// handler has no stack left but its own.
int overflow_stack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  // Called with 0 and counting up, it runs out of stack long before -1. The addition after the
  // call keeps each frame in use, so the recursion cannot be turned into a loop.
  return depth == -1 ? frame[0] : overflow_stack(depth + 1) + frame[0];
}
void overflow_main_stack() { (void)overflow_stack(0); }
void divide_by_zero() {
  // volatile operands force the division to happen at run time, where x86 raises SIGFPE for an
  // integer divided by zero.
  volatile int numerator = 7;
  volatile int zero = 0;
  volatile int result = numerator / zero;
  (void)result;
}
void abort_in_named_thread() {
  std::thread([] {
    ::pthread_setname_np(::pthread_self(), "worker");
    std::abort();
  }).join();
}
void throw_in_unnamed_thread() {
  // An exception that leaves a thread's function calls std::terminate, so the join does not
  // return.
  std::thread([] { throw std::logic_error("invariant failed"); }).join();
}

TEST_F(CrashInChild, WritesTheScrubbedReportAndDiesOfItsSignal) {
  struct Case {
    const char* what;
    void (*crash)();
    int signal;
    const char* message;
    const char* thread;
  };
  // An uncaught exception also ends in SIGABRT, but the report must carry the exception's text;
  // "SIGABRT: aborted" is expected only for a direct abort. Both memory faults arrive as the same
  // signal with the same message.
  const Case cases[] = {
      {"uncaught exception", throw_with_paths, SIGABRT, "cannot open ~/notes.txt of /srv/~/x", "main"},
      {"a thrown number", throw_a_number, SIGABRT, "non-string panic payload", "main"},
      {"terminate", terminate_without_exception, SIGABRT, "terminate called without an active exception", "main"},
      {"invalid memory", write_through_null, SIGSEGV, "SIGSEGV: invalid memory reference", "main"},
      {"stack overflow", overflow_main_stack, SIGSEGV, "SIGSEGV: invalid memory reference", "main"},
      {"division by zero", divide_by_zero, SIGFPE, "SIGFPE: arithmetic exception", "main"},
      {"abort in a named thread", abort_in_named_thread, SIGABRT, "SIGABRT: aborted", "worker"},
      {"exception in an unnamed thread", throw_in_unnamed_thread, SIGABRT, "invariant failed", "unnamed"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(CrashFolder::root / "config");
    int status = run_child(true, c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.what;
    // The handler must not swallow the crash: after writing the report the process still dies of
    // the original signal.
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.what;
    auto report = written();
    ASSERT_TRUE(report) << c.what;
    EXPECT_EQ(report->message, c.message) << c.what;
    EXPECT_EQ(report->thread, c.thread) << c.what;
    // A signal or an uncaught exception brings no source position, so this placeholder is
    // expected.
    EXPECT_EQ(report->location, "unknown:0:0") << c.what;
    // The two checks belong together: the first proves that a frame from the home folder is
    // present in scrubbed form, the second that the full path appears nowhere.
    EXPECT_THAT(report->backtrace, HasSubstr("~/libc.so.6(")) << c.what;
    EXPECT_THAT(report->backtrace, Not(HasSubstr(home()))) << c.what;
  }
}

TEST_F(CrashInChild, WritesNothingWhileOffAndStillDies) {
  // The hook is installed here too; with the switch off it must stay silent and let the signal
  // take its course.
  int status = run_child(false, write_through_null);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_FALSE(std::filesystem::exists(CrashFolder::report()));
}

// A library's handler put over ours, as a script engine installs one: no
// alternate stack, and what it does not handle goes to the handler it found.
struct sigaction found_by_library;
void library_handler(int signal, siginfo_t* info, void* context) {
  // Calls the three-argument form, so the handler found must have been installed with SA_SIGINFO.
  found_by_library.sa_sigaction(signal, info, context);
}

TEST_F(CrashInChild, AStackOverflowUnderALibrarysHandlerStillLeavesAReport) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ANALYTICS_ENABLED = true;
    install_crash_hook();
    struct sigaction library {};
    library.sa_sigaction = library_handler;
    // SA_ONSTACK is absent on purpose. On an exhausted stack the kernel could not even start such
    // a handler and would kill the process without a report.
    library.sa_flags = SA_SIGINFO;
    sigemptyset(&library.sa_mask);
    ::sigaction(SIGSEGV, &library, &found_by_library);
    // Must follow the library's sigaction, since it changes the handlers installed at the time of
    // the call. With the flag added, the library's handler and the crash hook it calls both run on
    // the alternate stack.
    keep_fatal_signals_on_alternate_stack();
    overflow_main_stack();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  auto report = written();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message, "SIGSEGV: invalid memory reference");
  EXPECT_EQ(report->thread, "main");
}

TEST(FatalSignals, OnlyHandlersGetTheAlternateStackAndKeepTheRest) {
  // The C library adds a flag of its own to every handler it installs.
  constexpr int kVisibleFlags = SA_SIGINFO | SA_RESTART | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
  const pid_t pid = ::fork();
  if (pid == 0) {
    struct sigaction library {};
    library.sa_sigaction = library_handler;
    library.sa_flags = SA_SIGINFO | SA_RESTART;
    // Blocks all signals during the handler, so that finding SIGUSR1 in the mask later shows that
    // the mask was kept.
    sigfillset(&library.sa_mask);
    ::sigaction(SIGBUS, &library, nullptr);
    ::signal(SIGFPE, SIG_IGN);
    ::signal(SIGILL, SIG_DFL);
    keep_fatal_signals_on_alternate_stack();
    struct sigaction bus {}, fpe {}, ill {};
    ::sigaction(SIGBUS, nullptr, &bus);
    ::sigaction(SIGFPE, nullptr, &fpe);
    ::sigaction(SIGILL, nullptr, &ill);
    // A failed EXPECT in the child would not reach the parent, so the checks shrink to one value,
    // passed on as the exit code. The handler for SIGBUS gains SA_ONSTACK and keeps its other
    // flags and mask; the ignored and the default signal do not gain the flag.
    const bool kept = bus.sa_sigaction == library_handler &&
                      (bus.sa_flags & kVisibleFlags) == (SA_SIGINFO | SA_RESTART | SA_ONSTACK) &&
                      sigismember(&bus.sa_mask, SIGUSR1) == 1 && fpe.sa_handler == SIG_IGN &&
                      (fpe.sa_flags & SA_ONSTACK) == 0 && ill.sa_handler == SIG_DFL && (ill.sa_flags & SA_ONSTACK) == 0;
    ::_exit(kept ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// _exit is allowed in a signal handler, and 42 cannot be confused with the child's own exit code
// of 0.
void previous_handler(int) { ::_exit(42); }

TEST_F(CrashInChild, HandsOverToTheHandlerInstalledBefore) {
  int status = 0;
  pid_t pid = ::fork();
  if (pid == 0) {
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(SIGSEGV, previous_handler);
    ANALYTICS_ENABLED = true;
    // Installed after previous_handler, so that the hook finds that handler and can pass the
    // signal on to it.
    install_crash_hook();
    write_through_null();
    ::_exit(0);
  }
  ::waitpid(pid, &status, 0);
  // An exit with 42 instead of death by SIGSEGV proves that the earlier handler ran, and the
  // report below that the hook did its work too.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  auto report = written();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->message, "SIGSEGV: invalid memory reference");
}

}  // namespace
}  // namespace nuvrel::telemetry

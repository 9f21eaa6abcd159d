// Shared pieces of the desktop tests: a private folder tree standing in for
// the user's folders, file helpers and a recorder of emitted events.
#ifndef NUVREL_DESKTOP_SERVICES_TESTS_DESKTOP_TEST_SUPPORT_H_
#define NUVREL_DESKTOP_SERVICES_TESTS_DESKTOP_TEST_SUPPORT_H_

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/services/event_sink.h"
#include "test_support/temp_folder.h"

namespace nuvrel::desktop::testing {

using nuvrel::testing::read_bytes;
using nuvrel::testing::write_bytes;

// A file of `size` bytes that takes no room on disk.
inline void write_sparse(const std::filesystem::path& path, uint64_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, size);
}

// Runs `body` with the process's file size limit at `limit` bytes, so that a
// write past it fails with EFBIG as on a full disk.
template <typename F>
auto with_file_size_limit(rlim_t limit, F&& body) {
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &small);
  auto result = body();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, previous);
  return result;
}

// Points the per-user folders ($XDG_CONFIG_HOME, $XDG_DATA_HOME, $APPDATA)
// into a fresh temporary folder and clears the variables that move things
// elsewhere; everything is removed afterwards.
class UserFoldersTest : public nuvrel::testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    unsetenv("APPDATA");
    unsetenv("NUVREL_MODEL_DIR");
    unsetenv("MARLOWICK_API_BASE");
  }

  std::filesystem::path config_dir() const { return root_ / "config" / "com.marlowick.nuvrel"; }
  std::filesystem::path model_dir() const { return root_ / "data" / "com.marlowick.nuvrel" / "models" / "nuvrel"; }
};

// Records events; tests wait for the one that ends a task.
class RecordingSink : public EventSink {
 public:
  struct Event {
    std::string name;
    nlohmann::ordered_json payload;
    std::chrono::steady_clock::time_point at;
  };

  void emit_json_event(std::string_view name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), payload, std::chrono::steady_clock::now()});
    changed_.notify_all();
  }

  // Waits (up to 20 s) for an event named `name`; false on time-out.
  bool wait_for(std::string_view name, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& event : events_) {
        if (event.name == name) return true;
      }
      return false;
    });
  }

  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

}  // namespace nuvrel::desktop::testing

#endif  // NUVREL_DESKTOP_SERVICES_TESTS_DESKTOP_TEST_SUPPORT_H_

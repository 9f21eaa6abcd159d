// Shared pieces of the worker tests: a sink that records events and lets a
// test act on the worker's thread, a running worker over a private cache
// folder, and the documents of the MCP tests made by their generator.
#ifndef NUVREL_DESKTOP_WORKER_TESTS_WORKER_TEST_SUPPORT_H_
#define NUVREL_DESKTOP_WORKER_TESTS_WORKER_TEST_SUPPORT_H_

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/tests/pdf_fixtures.h"
#include "core/tests/test_files.h"
#include "desktop/services/event_sink.h"
#include "desktop/worker/engine_worker_thread.h"

namespace nuvrel::desktop::testing {

using nuvrel::testing::TempDir;

inline const std::filesystem::path kModelFolder = std::filesystem::path(NUVREL_SOURCE_DIR) / "spike/models/nuvrel";

struct Event {
  std::string name;
  std::string json;  // the payload as written
  nlohmann::json value() const { return nlohmann::json::parse(json); }
};

// Records every event as written; `on_event` runs on the emitting thread
// before the event is recorded, so a test can act at an exact point.
class EventLog : public EventSink {
 public:
  std::function<void(const Event&)> on_event;

  void emit_json_event(std::string_view name, const nlohmann::ordered_json& payload) override {
    Event event{std::string(name), payload.dump()};
    if (on_event) on_event(event);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  // Waits (up to 60 s) until `count` events named `name` arrived.
  bool wait_for(std::string_view name, size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return count_locked(name) >= count; });
  }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<Event> named(std::string_view name) {
    std::vector<Event> out;
    for (auto& event : events()) {
      if (event.name == name) out.push_back(event);
    }
    return out;
  }
  // "name payload" lines, for comparing whole sequences.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (auto& event : events()) out.push_back(event.name + " " + event.json);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  size_t count_locked(std::string_view name) const {
    size_t n = 0;
    for (const auto& event : events_) n += event.name == name;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// A worker over `model_dir` whose cache folder is a private temporary one.
class RunningWorker {
 public:
  explicit RunningWorker(const std::filesystem::path& model_dir = kModelFolder, WorkerEnvironment environment = {})
      : log(std::make_shared<EventLog>()), status(std::make_shared<StatusSlot>()) {
    environment.cache_folder = [dir = cache.path()] { return platform::FolderResult(dir); };
    thread = std::make_unique<EngineWorkerThread>(log, model_dir, status, std::move(environment));
  }
  ~RunningWorker() { thread->shutdown(); }

  bool send(Job::Variant job) { return thread->sender().send(Job{std::move(job)}); }
  std::filesystem::path view() const { return cache.path() / "view"; }

  TempDir cache;
  std::shared_ptr<EventLog> log;
  SharedStatus status;
  std::unique_ptr<EngineWorkerThread> thread;
};

inline CancelFlag new_flag() { return std::make_shared<std::atomic<bool>>(false); }

// One document of tools/make_mcp_documents.py ("pdf", "pdf-extras", "docx",
// "png", "jpg") written to `out`.
inline void make_mcp_document(const std::string& kind, const std::filesystem::path& out) {
  const auto tool = std::filesystem::path(NUVREL_SOURCE_DIR) / "tools" / "make_mcp_documents.py";
  ASSERT_EQ(nuvrel::testing::run_tool({"/usr/bin/python3", tool.string(), kind, out.string()}).status, 0) << kind;
}

// The same lines as make_mcp_documents.py writes.
inline const std::string kMcpLines =
    "Alice Smith met Bob Jones of Acme Corp.\nWrite to alice.smith@example.com today.\n"
    "Her SSN 078-05-1120 is on file.\nNothing else to report.\n";

// A long text: many model windows, so that detection calls back many times
// and takes a while.
inline std::string long_text(int sentences) {
  std::string text;
  for (int i = 0; i < sentences; ++i) {
    text += "Sentence " + std::to_string(i) + " mentions Alice Smith of Acme Corp and the number 555-0142 again.\n";
  }
  return text;
}

}  // namespace nuvrel::desktop::testing

#endif  // NUVREL_DESKTOP_WORKER_TESTS_WORKER_TEST_SUPPORT_H_

// An event sink for the worker benchmarks: counts each event, keeps the last
// payload and arrival time of each, and lets the benchmark wait for one.
#ifndef NUVREL_BENCH_TIMED_SINK_H_
#define NUVREL_BENCH_TIMED_SINK_H_

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/services/event_sink.h"

namespace nuvrel::bench {

// Safe to call from the worker thread while the benchmark waits on another.
class TimedSink : public desktop::EventSink {
 public:
  void emit_json_event(std::string_view name, const nlohmann::ordered_json& payload) override {
    std::lock_guard lock(mutex_);
    ++counts_[std::string(name)];
    last_at_[std::string(name)] = std::chrono::steady_clock::now();
    last_[std::string(name)] = payload.dump();
    changed_.notify_all();
  }
  // Waits until `name` has arrived `count` times; its last arrival time.
  std::chrono::steady_clock::time_point wait(const std::string& name, int count = 1) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return counts_[name] >= count; });
    return last_at_[name];
  }
  int count(const std::string& name) {
    std::lock_guard lock(mutex_);
    return counts_[name];
  }
  std::string last(const std::string& name) {
    std::lock_guard lock(mutex_);
    return last_[name];
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, int> counts_;
  std::map<std::string, std::chrono::steady_clock::time_point> last_at_;
  std::map<std::string, std::string> last_;
};

}  // namespace nuvrel::bench

#endif  // NUVREL_BENCH_TIMED_SINK_H_

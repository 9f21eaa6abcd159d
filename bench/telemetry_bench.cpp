// What recording a usage event costs the caller (the main thread, inside
// commands), and how long the telemetry thread's start spends on a queue
// file that grew huge or was damaged.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <benchmark/benchmark.h>

#include "telemetry/telemetry.h"
#include "telemetry/telemetry_files.h"

namespace {

using namespace nuvrel::telemetry;

void BM_TrackEvent(benchmark::State& state) {
  auto [tx, rx] = nuvrel::make_channel<TelemetryMsg>();
  std::thread drain([rx = std::move(rx)]() mutable {
    while (rx.receive()) {
    }
  });
  Telemetry telemetry{std::move(tx), std::chrono::steady_clock::now(),
                      std::make_shared<const std::string>(make_session_id())};
  for (auto _ : state) track_event(telemetry, "scan_run");
  telemetry.tx.release();
  drain.join();
}
BENCHMARK(BM_TrackEvent);

// A queue file of `damage` bytes without line ends followed by 600 events.
std::filesystem::path queue_file(uint64_t damage) {
  static std::string pattern = (std::filesystem::temp_directory_path() / "nuvrel-queue-XXXXXX").string();
  static std::filesystem::path folder = ::mkdtemp(pattern.data());
  auto path = folder / ("queue-" + std::to_string(damage) + ".jsonl");
  if (std::filesystem::exists(path)) return path;
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(std::min<uint64_t>(damage, 1 << 20), 'x');
  }
  // The rest of the damage is a hole: no room on disk.
  if (damage > (1 << 20)) std::filesystem::resize_file(path, damage);
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << "\n";
  for (int i = 0; i < 600; ++i) out << R"({"e":"scan_run","s":"00112233445566ff","t":)" << i << "}\n";
  return path;
}

void BM_ReadQueueFile(benchmark::State& state) {
  auto path = queue_file(static_cast<uint64_t>(state.range(0)));
  size_t kept = 0;
  for (auto _ : state) kept = read_queue_file(path).size();
  state.counters["events"] = static_cast<double>(kept);
}
BENCHMARK(BM_ReadQueueFile)->Arg(0)->Arg(1 << 20)->Arg(int64_t{1} << 30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

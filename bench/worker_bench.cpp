// The document worker on a 20-page text PDF and a 10-page scanned PDF, each
// in a child process of its own: the time from sending the open job to
// "redact:opened", to the first page's picture and to "redact:entities";
// then one page preview at 1400 pixels beside poppler's
// `pdftoppm -scale-to-x 1400` of the same page in the same run (medians of
// several runs, and their ratio); and the child's peak resident memory.
// Prints one JSON object a line.
//
//   worker_bench [MODEL_DIR]
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/timed_sink.h"
#include "desktop/worker/engine_worker_thread.h"
#include "platform/executable_path.h"

namespace {

namespace fs = std::filesystem;
using namespace nuvrel;
using namespace nuvrel::desktop;
using Clock = std::chrono::steady_clock;

// Odd, so that median() has a true middle value: the fourth smallest of seven.
constexpr int kPreviewRuns = 7;
// Counted from 0, as the worker's preview job takes it; pdftoppm counts from 1 and is given 2 for
// the same page.
constexpr uint64_t kComparedPage = 1;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs a program found through PATH, its stderr discarded, and returns its exit status. A program
// that cannot be started gives 127, and one ended by a signal gives -1, so callers need only
// compare with 0.
int run(std::vector<std::string> argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit leaves the stdio buffers copied from the parent
    // unflushed, so nothing is printed twice.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Sorts its own copy, so the caller's order stays. `values` must not be empty; an even count gives
// the upper of the two middle values, 3 for {1, 2, 3, 4}.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One document through a fresh worker; runs in a child process.
nlohmann::ordered_json measure(const std::string& name, const fs::path& pdf, const fs::path& models,
                               const fs::path& work) {
  auto sink = std::make_shared<bench::TimedSink>();
  WorkerEnvironment environment;
  environment.cache_folder = [cache = work / ("cache-" + name)] { return platform::FolderResult(cache); };
  const auto load_start = Clock::now();
  EngineWorkerThread worker(sink, models, std::make_shared<StatusSlot>(), environment);
  // The load time runs from before the worker's construction to its second status event.
  const auto ready = sink->wait("redact:status", 2);
  JobSender jobs = worker.sender();

  const auto sent = Clock::now();
  jobs.send(Job{Job::Open{pdf, {}, std::make_shared<std::atomic<bool>>(false), 1}});
  // The sink stamps each event as it arrives, so waiting for these three one after another adds
  // nothing to the later figures.
  const auto opened = sink->wait("redact:opened");
  const auto first_preview = sink->wait("redact:preview");
  const auto entities = sink->wait("redact:entities");
  // The count runs from the worker's start, so it includes the two status events of the load.
  // Waiting here keeps the preview runs from starting before the fifth.
  sink->wait("redact:status", 5);

  std::vector<double> worker_ms, pdftoppm_ms;
  for (int i = 0; i < kPreviewRuns; ++i) {
    const auto start = Clock::now();
    jobs.send(Job{Job::Preview{static_cast<uint64_t>(2 + i), kComparedPage, 1400}});
    // The open already produced one preview, so run 0 waits for the second, run 1 for the third,
    // and so on. Sending the next job only after this wait keeps runs from overlapping.
    worker_ms.push_back(ms_between(start, sink->wait("redact:preview", 2 + i)));

    const std::string page = std::to_string(kComparedPage + 1);
    const auto tool_start = Clock::now();
    // This figure includes starting the process and writing the JPEG file, which each run
    // overwrites under the same name.
    if (run({"pdftoppm", "-f", page, "-l", page, "-scale-to-x", "1400", "-scale-to-y", "-1", "-jpeg", "-jpegopt",
             "quality=85", pdf.string(), (work / ("ppm-" + name)).string()}) != 0) {
      std::fprintf(stderr, "pdftoppm failed\n");
      // Ends only this document's child; main sees the non-zero status and counts a failure.
      std::exit(1);
    }
    pdftoppm_ms.push_back(ms_between(tool_start, Clock::now()));
  }
  worker.shutdown();

  rusage usage{};
  // RUSAGE_SELF leaves out the pdftoppm processes. Linux gives ru_maxrss in KiB, so 204800 is
  // printed as 200.
  getrusage(RUSAGE_SELF, &usage);
  nlohmann::ordered_json out;
  out["document"] = name;
  out["engine_load_ms"] = ms_between(load_start, ready);
  out["to_opened_ms"] = ms_between(sent, opened);
  out["to_first_preview_ms"] = ms_between(sent, first_preview);
  out["to_entities_ms"] = ms_between(sent, entities);
  out["entities"] = nlohmann::json::parse(sink->last("redact:entities"))["entities"].size();
  out["preview_1400_median_ms"] = median(worker_ms);
  out["pdftoppm_1400_median_ms"] = median(pdftoppm_ms);
  // Below 1 the worker is faster: 40 ms against 80 ms gives 0.5.
  out["preview_over_pdftoppm"] = median(worker_ms) / median(pdftoppm_ms);
  out["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const auto checkout = platform::development_checkout();
  if (!checkout) {
    std::fprintf(stderr, "run from a build of the checkout\n");
    return 1;
  }
  const fs::path models = argc > 1 ? fs::path(argv[1]) : *checkout / "spike" / "models" / "nuvrel";
  char pattern[] = "/tmp/nuvrel-worker-bench-XXXXXX";
  const fs::path work = mkdtemp(pattern);
  const std::string tool = (*checkout / "tools" / "make_pdf_fixtures.py").string();
  if (run({"/usr/bin/python3", tool, "--bench", work.string()}) != 0 ||
      run({"/usr/bin/python3", tool, "--bench-scanned", work.string()}) != 0) {
    std::fprintf(stderr, "make_pdf_fixtures.py failed\n");
    return 1;
  }
  int failures = 0;
  for (const auto& [name, file] : {std::pair{"text20", "bench20.pdf"}, std::pair{"scanned10", "scanned10.pdf"}}) {
    // Text still buffered at the fork would be copied into the child and printed by both
    // processes.
    std::fflush(stdout);
    // A peak never falls within a process, so a shared one would charge the first document's
    // memory to the second.
    const pid_t pid = fork();
    if (pid == 0) {
      std::printf("%s\n", measure(name, work / file, models, work).dump().c_str());
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    // A crash counts like a non-zero exit, and the loop still goes on to the next document.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
  }
  fs::remove_all(work);
  return failures == 0 ? 0 : 1;
}

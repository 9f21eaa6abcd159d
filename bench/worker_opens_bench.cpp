// The document worker under a user who keeps opening documents: 200 open
// jobs sent back to back, each setting the cancel flag of the one before as
// the open command does, then one save. Checks that the copy holds the last
// document's text, and prints the worker's resident memory and the preview
// folder's size as the opens are served, one JSON object a line.
//
//   worker_opens_bench [OPENS] [MODEL_DIR]
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/document.h"
#include "bench/timed_sink.h"
#include "desktop/worker/engine_worker_thread.h"

namespace {

namespace fs = std::filesystem;
using namespace nuvrel;
using namespace nuvrel::desktop;
using Clock = std::chrono::steady_clock;

// Resident memory now, not the peak. The six characters of "VmRSS:" are cut off; stol then skips
// the blanks and stops before the unit. Gives 0 when the line cannot be found.
long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// Counts the folder's direct entries only. With the error code passed, a folder that does not
// exist yet gives {0, 0} instead of throwing.
std::pair<int, uintmax_t> folder_size(const fs::path& folder) {
  std::error_code ec;
  int files = 0;
  uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    ++files;
    bytes += entry.file_size(ec);
  }
  return {files, bytes};
}

}  // namespace

int main(int argc, char** argv) {
  const int opens = argc > 1 ? std::atoi(argv[1]) : 200;
  const fs::path models = argc > 2 ? fs::path(argv[2]) : fs::path(NUVREL_SOURCE_DIR) / "spike/models/nuvrel";
  char pattern[] = "/tmp/nuvrel-opens-bench-XXXXXX";
  const fs::path work = ::mkdtemp(pattern);

  // Two-page PDFs, each naming its own number, so the copy shows whose it is.
  const fs::path maker = work / "make.py";
  // The stream is a temporary, closed at the end of this statement, so the script is complete on
  // disk before python3 reads it.
  std::ofstream(maker) << "import sys\nfrom reportlab.pdfgen import canvas\n"
                          "for i in range(int(sys.argv[2])):\n"
                          "    c = canvas.Canvas(f'{sys.argv[1]}/doc{i}.pdf', invariant=1)\n"
                          "    c.drawString(72, 760, f'Document number {i} by Alice Smith, alice.smith@example.com')\n"
                          "    c.drawString(72, 730, 'Her SSN 078-05-1120 is on file.')\n"
                          "    c.showPage()\n    c.drawString(72, 760, f'Page two of document {i}')\n"
                          "    c.showPage()\n    c.save()\n";
  if (std::system(fmt::format("/usr/bin/python3 {} {} {}", maker.string(), work.string(), opens).c_str()) != 0) {
    std::fprintf(stderr, "cannot make the documents\n");
    return 1;
  }

  auto sink = std::make_shared<bench::TimedSink>();
  WorkerEnvironment environment;
  const fs::path cache = work / "cache";
  environment.cache_folder = [cache] { return platform::FolderResult(cache); };
  EngineWorkerThread worker(sink, models, std::make_shared<StatusSlot>(), environment);
  sink->wait("redact:status", 2);
  JobSender jobs = worker.sender();
  // The baseline for the later figures, read after the second status event and before any document
  // is sent.
  const long rss_ready = rss_kib();

  const auto start = Clock::now();
  std::shared_ptr<std::atomic<bool>> previous;
  for (int i = 0; i < opens; ++i) {
    // The flag is shared with the job already sent, so setting it reaches that open whether it is
    // still queued or running. The last open's flag is never set.
    if (previous) previous->store(true);
    previous = std::make_shared<std::atomic<bool>>(false);
    // Nothing waits between sends, so the jobs can pile up in the queue. They are numbered from 1,
    // and the save below takes the next number: 201 after 200 opens.
    jobs.send(Job{Job::Open{work / fmt::format("doc{}.pdf", i), {}, previous, static_cast<uint64_t>(i + 1)}});
  }
  const fs::path copy = work / "copy.pdf";
  jobs.send(Job{Job::Redact{{}, copy, static_cast<uint64_t>(opens + 1), 100.0f, false}});

  long rss_peak = 0;
  for (int step = 1; step <= 4; ++step) {
    // With 200 opens the samples fall at 50, 100, 150 and 200; with 10, integer division gives 2,
    // 5, 7 and 10. Fewer than 4 opens make the first target 0, which is met at once.
    const int served = opens * step / 4;
    // Cancelled opens count too: the last step returns only once there have been as many
    // "redact:entities" events as opens. The worker does not pause for the sampling, so it may be
    // past `served` when the figures are read.
    sink->wait("redact:entities", served);
    const auto [files, bytes] = folder_size(cache / "view");
    // The highest of four samples; a spike between them is not seen.
    rss_peak = std::max(rss_peak, rss_kib());
    nlohmann::ordered_json line;
    line["opens_served"] = served;
    // Measured from the first send, so the figures add up over the steps rather than timing each
    // quarter.
    line["seconds"] = std::chrono::duration<double>(Clock::now() - start).count();
    line["rss_mib"] = rss_kib() / 1024.0;
    line["preview_files"] = files;
    line["preview_mib"] = static_cast<double>(bytes) / (1 << 20);
    std::printf("%s\n", line.dump().c_str());
  }
  // The copy may be read only after this event; the save was queued behind all the opens.
  sink->wait("redact:done", 1);
  const auto done = nlohmann::json::parse(sink->last("redact:done"));
  worker.shutdown();

  std::string text;
  // A copy that cannot be loaded leaves `text` empty, so the marker is not found and the program
  // returns 1.
  if (auto reread = load_document(copy, nullptr)) text = reread->text;
  // Documents are numbered from 0, so 200 opens look for number 199.
  const std::string last_marker = fmt::format("Document number {} ", opens - 1);
  nlohmann::ordered_json summary;
  summary["opens"] = opens;
  summary["save_ok"] = done.value("ok", false);
  summary["copy_is_of_the_last_document"] = text.find(last_marker) != std::string::npos;
  summary["entities_events"] = sink->count("redact:entities");
  summary["opened_events"] = sink->count("redact:opened");
  summary["rss_ready_mib"] = rss_ready / 1024.0;
  summary["rss_peak_mib"] = rss_peak / 1024.0;
  std::printf("%s\n", summary.dump().c_str());
  fs::remove_all(work);
  // Only the copy's text decides the exit status; save_ok and the event counts are just reported.
  return summary["copy_is_of_the_last_document"] == true ? 0 : 1;
}

// Opening a 200-page Word document, and writing its redacted copy with 1,000
// spans of five names, and with a span over every name, e-mail address and
// phone number (some hundred different texts, each searched for again in
// every entry of the package): the time of each, and the peak memory of a
// fresh process that does it once (this program run again with --peak, so that neither the
// benchmark's own repetitions nor the fixture's making count). And the peak
// memory of opening a package whose headers, each within the part limit,
// hold hundreds of megabytes of text each.
//
//   docx_bench                       run the benchmarks
//   docx_bench --peak MODE FILE      MODE none, open, try (open, success or
//                                    not), redact or redact-all; prints
//                                    nothing
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/copy/redacted_copy.h"
#include "core/document.h"

namespace {

namespace fs = std::filesystem;
using nuvrel::Document;
using nuvrel::Span;

constexpr int kPages = 200;
constexpr size_t kSpans = 1000;

// Runs `argv` (no shell); returns the child's peak resident memory in KiB,
// or -1 when it failed.
long run_measured(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

struct Fixture {
  fs::path folder;
  fs::path document;
  Fixture() {
    char tmpl[] = "/tmp/nuvrel-docx-bench-XXXXXX";
    folder = mkdtemp(tmpl);
    document = folder / "long.docx";
    const long made = run_measured({"/usr/bin/python3", std::string(NUVREL_SOURCE_DIR) + "/tools/make_docx_fixtures.py",
                                    "pages", std::to_string(kPages), document});
    if (made < 0) std::fprintf(stderr, "making %s failed\n", document.c_str());
  }
  ~Fixture() { fs::remove_all(folder); }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// The names of the generated document: it holds one every eight
// paragraphs, 1,000 over 200 pages, spread from the first page to the last.
// With `contacts`, every e-mail address and phone number beside them too
// ("(jane@example.com, 555-0108)"), and no cap.
std::vector<Span> spans_for(const Document& document, bool contacts = false) {
  std::vector<Span> spans;
  for (const char* name : {"Jane Doe", "John Smith", "Maria Garcia", "Li Wei", "Ahmed Khan"}) {
    const std::string word = name;
    for (size_t at = document.text.find(word); at != std::string::npos; at = document.text.find(word, at + 1)) {
      spans.push_back({at, at + word.size()});
      const size_t open = at + word.size() + 1;
      if (!contacts || document.text.compare(open, 1, "(") != 0) continue;
      const size_t comma = document.text.find(", ", open);
      const size_t close = document.text.find(')', open);
      if (comma == std::string::npos || close == std::string::npos || close < comma) continue;
      spans.push_back({open + 1, comma});
      spans.push_back({comma + 2, close});
    }
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  if (!contacts && spans.size() > kSpans) spans.resize(kSpans);
  return spans;
}

int run_once(const std::string& mode, const fs::path& path) {
  if (mode == "none") return 0;
  auto document = nuvrel::load_document(path, nullptr);
  if (mode == "try") return 0;
  if (!document) return 1;
  if (mode == "open") return 0;
  auto copy = nuvrel::write_redacted_copy(*document, spans_for(*document, mode == "redact-all"),
                                          path.parent_path() / "peak-copy.docx", {});
  return copy ? 0 : 1;
}

double peak_mib(const char* mode, const fs::path& path = fixture().document) {
  const long kib = run_measured({"/proc/self/exe", "--peak", mode, path});
  return kib < 0 ? -1.0 : static_cast<double>(kib) / 1024.0;
}

void BM_OpenDocx(benchmark::State& state) {
  const fs::path& path = fixture().document;
  size_t text_bytes = 0;
  for (auto _ : state) {
    auto document = nuvrel::load_document(path, nullptr);
    if (!document) {
      state.SkipWithError(nuvrel::error_text(document.error()).c_str());
      return;
    }
    text_bytes = document->text.size();
    benchmark::DoNotOptimize(document->text.data());
  }
  state.counters["text_KiB"] = static_cast<double>(text_bytes) / 1024.0;
  state.counters["file_KiB"] = static_cast<double>(fs::file_size(path)) / 1024.0;
  state.counters["peak_rss_MiB"] = peak_mib("open");
  state.counters["baseline_rss_MiB"] = peak_mib("none");
}

// range(0): 1 for a span over every contact as well as the names.
void BM_RedactDocx(benchmark::State& state) {
  const bool contacts = state.range(0) == 1;
  auto document = nuvrel::load_document(fixture().document, nullptr);
  if (!document) {
    state.SkipWithError(nuvrel::error_text(document.error()).c_str());
    return;
  }
  const std::vector<Span> spans = spans_for(*document, contacts);
  const fs::path out = fixture().folder / "copy.docx";
  for (auto _ : state) {
    auto copy = nuvrel::write_redacted_copy(*document, spans, out, {});
    if (!copy) {
      state.SkipWithError(nuvrel::error_text(copy.error()).c_str());
      return;
    }
    benchmark::DoNotOptimize(copy->spans_redacted);
  }
  state.counters["spans"] = static_cast<double>(spans.size());
  state.counters["peak_rss_MiB"] = peak_mib(contacts ? "redact-all" : "redact");  // opening included
}

// A package of range(0) headers of 250 MiB of run text each (10 GB for 40),
// a few megabytes on disk: opening it must stop at the package's limit
// rather than keep every header's text. refused is 1 when it did.
void BM_OpenPackageBomb(benchmark::State& state) {
  const size_t headers = static_cast<size_t>(state.range(0));
  const fs::path path = fixture().folder / ("bomb-" + std::to_string(headers) + ".docx");
  if (run_measured({"/usr/bin/python3", std::string(NUVREL_SOURCE_DIR) + "/tools/make_bombs.py", "docx", path,
                    std::to_string(size_t{250} << 20), std::to_string(headers)}) < 0) {
    state.SkipWithError("making the package failed");
    return;
  }
  bool refused = false;
  for (auto _ : state) {
    auto document = nuvrel::load_document(path, nullptr);
    refused = !document;
    benchmark::DoNotOptimize(refused);
  }
  state.counters["refused"] = refused ? 1 : 0;
  state.counters["file_KiB"] = static_cast<double>(fs::file_size(path)) / 1024.0;
  state.counters["peak_rss_MiB"] = peak_mib("try", path);
  fs::remove(path);
}

BENCHMARK(BM_OpenDocx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPackageBomb)->Arg(6)->Arg(40)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedactDocx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return run_once(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

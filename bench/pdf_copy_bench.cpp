// The redacted PDF copy of a 20-page text document with redactions on 5
// pages at 200 dpi, beside poppler's pdftoppm drawing the same 5 pages at
// 200 dpi, in one run, then the ratio of the two times and the machine's
// load. Peak memory is measured in child processes (the copy in a fork of
// this program, pdftoppm as itself) and reported as counters in MB.
//
// Then a 1,000-page text document with one redaction on its first page:
// the search of the 999 other pages' objects for the redacted text alone,
// and the whole copy that runs it.
//
// On a shared machine pin it, e.g. `taskset -c 4-7 build/bench/pdf_copy_bench`:
// both sides then run on the same processors.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>

#include "core/copy/kept_text.h"
#include "core/copy/pdf_kept_carriers.h"
#include "core/copy/redacted_copy.h"
#include "core/copy/redacted_writers.h"
#include "core/document.h"
#include "platform/executable_path.h"

namespace {

namespace fs = std::filesystem;
using namespace nuvrel;

constexpr size_t kAffected[] = {2, 6, 10, 14, 18};

double peak_mb(const rusage& usage) { return static_cast<double>(usage.ru_maxrss) / 1024.0; }

// Runs a program and waits for it; returns its exit code (-1 when it did
// not exit normally) and, when asked, its resource use.
int run(std::vector<const char*> argv, rusage* usage) {
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  rusage ignored{};
  if (wait4(pid, &status, 0, usage ? usage : &ignored) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Setup {
  fs::path dir;
  fs::path pdf;
  Document document;
  std::vector<Span> spans;  // "Jane Doe" on every line of the affected pages
};

const Setup& setup() {
  static const Setup* made = [] {
    char pattern[] = "/tmp/nuvrel-pdf-bench-XXXXXX";
    auto* s = new Setup{mkdtemp(pattern), {}, {}, {}};
    const auto checkout = platform::development_checkout();
    if (!checkout) std::abort();
    const std::string tool = (*checkout / "tools" / "make_pdf_fixtures.py").string();
    if (run({"/usr/bin/python3", tool.c_str(), "--bench", s->dir.c_str()}, nullptr) != 0) std::abort();
    s->pdf = s->dir / "bench20.pdf";
    auto document = load_document(s->pdf, nullptr);
    if (!document) std::abort();
    s->document = std::move(*document);
    const auto& content = std::get<PdfContent>(s->document.layout);
    for (size_t page : kAffected) {
      const PdfPage& p = content.pages[page];
      for (size_t at = s->document.text.find("Jane Doe", p.start); at < p.end;
           at = s->document.text.find("Jane Doe", at + 1)) {
        s->spans.push_back({at, at + 8});
      }
    }
    std::atexit([] { fs::remove_all(setup().dir); });
    return s;
  }();
  return *made;
}

// The peak resident memory of a child that runs `body`.
template <typename Body>
double child_peak_mb(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return 0;
  return peak_mb(usage);
}

void BM_WritePdfCopy(benchmark::State& state) {
  const Setup& s = setup();
  const bool redact = state.range(0) != 0;
  const std::vector<Span> spans = redact ? s.spans : std::vector<Span>{};
  const fs::path out = s.dir / "copy.pdf";
  size_t rasterized = 0;
  for (auto _ : state) {
    auto result = write_pdf_copy(s.document, spans, out, CopyOptions{});
    if (!result) {
      state.SkipWithError(result.error().text().c_str());
      return;
    }
    rasterized = result->pages_rasterized.size();
  }
  state.counters["pages_rasterized"] = static_cast<double>(rasterized);
  state.counters["copy_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
  state.counters["peak_rss_MB"] =
      child_peak_mb([&] { return static_cast<bool>(write_pdf_copy(s.document, spans, out, CopyOptions{})); });
  state.counters["idle_rss_MB"] = child_peak_mb([] { return true; });
}
BENCHMARK(BM_WritePdfCopy)->ArgName("redacted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

struct LongSetup {
  fs::path pdf;
  Document document;
  std::vector<Span> spans;  // one invoice number on the first page
};

const LongSetup& long_setup() {
  static const LongSetup* made = [] {
    auto* s = new LongSetup{setup().dir / "bench1000.pdf", {}, {}};
    const auto checkout = platform::development_checkout();
    if (!checkout) std::abort();
    const std::string tool = (*checkout / "tools" / "make_pdf_fixtures.py").string();
    if (run({"/usr/bin/python3", tool.c_str(), "--bench-long", setup().dir.c_str()}, nullptr) != 0) std::abort();
    auto document = load_document(s->pdf, nullptr);
    if (!document) std::abort();
    s->document = std::move(*document);
    const size_t at = s->document.text.find("invoice 0005");
    if (at == std::string::npos) std::abort();
    s->spans.push_back({at, at + 12});
    return s;
  }();
  return *made;
}

// The search alone: opening the file with qpdf and walking every object of
// the 999 pages copied as they are.
void BM_KeptCarrierSearch1000Pages(benchmark::State& state) {
  const LongSetup& s = long_setup();
  const KeptTexts kept(s.document.text, s.spans);
  std::vector<CarrierSearchScope> scopes(1000, CarrierSearchScope::kEverything);
  scopes[0] = CarrierSearchScope::kAnnotations;
  size_t holding = 0;
  for (auto _ : state) {
    QPDF pdf;
    pdf.processFile(s.pdf.c_str());
    auto found = find_kept_carriers(pdf, scopes, kept);
    if (!found) {
      state.SkipWithError(found.error().text().c_str());
      return;
    }
    holding = static_cast<size_t>(std::count_if(found->begin(), found->end(), [](const auto& p) { return p.holds; }));
  }
  state.counters["pages_holding"] = static_cast<double>(holding);
}
BENCHMARK(BM_KeptCarrierSearch1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening the file with qpdf alone, which the copy did before the search.
void BM_QpdfOpen1000Pages(benchmark::State& state) {
  const LongSetup& s = long_setup();
  for (auto _ : state) {
    QPDF pdf;
    pdf.processFile(s.pdf.c_str());
    benchmark::DoNotOptimize(pdf.getAllPages().size());
  }
}
BENCHMARK(BM_QpdfOpen1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePdfCopy1000Pages(benchmark::State& state) {
  const LongSetup& s = long_setup();
  const fs::path out = setup().dir / "copy1000.pdf";
  size_t rasterized = 0;
  for (auto _ : state) {
    auto result = write_pdf_copy(s.document, s.spans, out, CopyOptions{});
    if (!result) {
      state.SkipWithError(result.error().text().c_str());
      return;
    }
    rasterized = result->pages_rasterized.size();
  }
  state.counters["pages_rasterized"] = static_cast<double>(rasterized);
  state.counters["peak_rss_MB"] =
      child_peak_mb([&] { return static_cast<bool>(write_pdf_copy(s.document, s.spans, out, CopyOptions{})); });
}
BENCHMARK(BM_WritePdfCopy1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime();

// pdftoppm -r 200 for each of the five pages, one process per page as a
// viewer would draw them; the peak is the largest of the five.
void BM_Pdftoppm200Dpi(benchmark::State& state) {
  const Setup& s = setup();
  double peak = 0;
  for (auto _ : state) {
    for (size_t page : kAffected) {
      const std::string n = std::to_string(page + 1);
      const std::string prefix = (s.dir / "ppm").string();
      rusage usage{};
      if (run({"pdftoppm", "-r", "200", "-f", n.c_str(), "-l", n.c_str(), s.pdf.c_str(), prefix.c_str()}, &usage) != 0) {
        state.SkipWithError("pdftoppm failed");
        return;
      }
      peak = std::max(peak, peak_mb(usage));
    }
  }
  state.counters["peak_rss_MB"] = peak;
}
BENCHMARK(BM_Pdftoppm200Dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, keeping the mean real time of each run by name.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
  }
  std::optional<double> seconds(const std::string& name) const {
    auto it = seconds_.find(name);
    return it == seconds_.end() ? std::nullopt : std::optional<double>(it->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const double load_before = load_average();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto copy = reporter.seconds("BM_WritePdfCopy/redacted:1/real_time");
  const auto pdftoppm = reporter.seconds("BM_Pdftoppm200Dpi/real_time");
  std::printf("load average %.1f before, %.1f after; %ld processors available\n", load_before, load_average(),
              sysconf(_SC_NPROCESSORS_ONLN));
  if (copy && pdftoppm) {
    std::printf("copy of 5 redacted pages %.3f s, pdftoppm -r 200 on the same pages %.3f s: %.2fx\n", *copy, *pdftoppm,
                *copy / *pdftoppm);
  }
  return 0;
}

// Detection over a 10,000-word text with the development stand-in model: how
// long detection spends outside the model runs (tokenizing, building tensors,
// decoding, rules, terms, merging), in total and per window.
//
// The stand-in model is tiny, so its runs are not the production model's; the
// figures that matter are those outside the runs. After the benchmarks, a
// summary splits one detection into its parts, each the fastest of several
// repetitions (the least disturbed by other work on the machine).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/detect/detection.h"
#include "core/detect/rule_scanner.h"
#include "core/model/gliner_engine.h"

namespace nuvrel {
namespace {

constexpr size_t kWords = 10000;
// Model inputs are grouped by this many windows, so 10 windows make batches of 4, 4 and 2.
constexpr size_t kBatch = 4;

const GlinerEngine& engine() {
  // The lambda runs once, on the first call, and later calls reuse its engine. The object is never
  // deleted, so the reference stays valid until the process ends. A failed load ends the program
  // with status 1.
  static const GlinerEngine* loaded = [] {
    auto e = load_gliner_engine(std::filesystem::path(NUVREL_SOURCE_DIR) / "spike/models/nuvrel");
    if (!e) {
      std::fprintf(stderr, "cannot load the stand-in model: %s\n", error_text(e.error()).c_str());
      std::exit(1);
    }
    return new GlinerEngine(std::move(*e));
  }();
  return *loaded;
}

// Prose-like filler with entities of every kind the rules and the stand-in
// know, made the same way every time.
const std::string& sample_text() {
  static const std::string text = [] {
    const char* filler[] = {"the",     "report", "was",  "sent", "to",       "our",    "office", "on",
                            "Monday,", "and",    "it",   "said", "nothing.", "Please", "call",   "back"};
    const char* entities[] = {"Alice Smith",       "Acme Corp",       "Bob",         "diabetes",
                              "jo.doe@example.com", "+1 555 123 4567", "2021-03-04", "192.168.10.12"};
    std::string out;
    unsigned state = 12345;
    size_t words = 0;
    // Counts pieces rather than space-separated words: "Alice Smith" or a spaced phone number adds
    // one, so the text can hold more than kWords words.
    while (words < kWords) {
      // Unsigned arithmetic wraps modulo 2^32, which gives the same sequence on every run. The
      // first step turns 12345 into 3554416254; shifted right by 16 that is 54236, which leaves 2
      // modulo 23, so a filler is taken. Shifted by 12 it is 867777, which leaves 1 modulo 16, so
      // the text starts with "report".
      state = state * 1103515245u + 12345u;
      if (!out.empty()) out += ' ';
      // About one piece in 23 is an entity. The choices use shifted bits because the lowest bits
      // of such a generator repeat after very few steps.
      if ((state >> 16) % 23 == 0) {
        out += entities[(state >> 8) % 8];
      } else {
        out += filler[(state >> 12) % 16];
      }
      ++words;
    }
    return out;
  }();
  return text;
}

DetectOptions all_categories() {
  DetectOptions options;
  options.categories.assign(kAllCategories.begin(), kAllCategories.end());
  // Both terms occur in the sample text, one as an entity and one as a common filler word, so the
  // term search has many matches to handle.
  options.terms = {"Acme Corp", "office"};
  return options;
}

// Declared ahead of its definition because model_windows_of below already needs the labels.
const std::vector<std::string>& labels();

// The windows detection gives the model.
std::vector<std::pair<size_t, size_t>> model_windows_of(const std::string& text) {
  auto windows = model_windows(engine(), text, labels());
  if (!windows) {
    std::fprintf(stderr, "cannot cut the text into windows: %s\n", error_text(windows.error()).c_str());
    std::exit(1);
  }
  return std::move(*windows);
}

// Cuts the sample text into windows and copies each window's text into groups of kBatch, the form
// that prepare takes. Order is kept, and the last group may be shorter.
std::vector<std::vector<std::string>> window_batches() {
  const std::string& text = sample_text();
  const auto windows = model_windows_of(text);
  std::vector<std::vector<std::string>> batches;
  for (size_t i = 0; i < windows.size(); i += kBatch) {
    std::vector<std::string> texts;
    for (size_t j = i; j < std::min(i + kBatch, windows.size()); ++j) {
      // A window is a start and an end offset, while substr wants a length: a window (100, 180)
      // becomes substr(100, 80).
      texts.emplace_back(text.substr(windows[j].first, windows[j].second - windows[j].first));
    }
    batches.push_back(std::move(texts));
  }
  return batches;
}

const std::vector<std::string>& labels() {
  // Built on the first call and kept, so that the timed loops that ask for the labels do not pay
  // for building them.
  static const auto all = labels_for_categories({kAllCategories.begin(), kAllCategories.end()});
  return all;
}

void BM_DetectEntities(benchmark::State& state) {
  const std::string& text = sample_text();
  const DetectOptions options = all_categories();
  // Holds the count of the latest iteration. The text and options are the same each time, so it is
  // reported once, after the loop.
  size_t found = 0;
  for (auto _ : state) {
    auto result = detect_entities(engine(), text, options);
    if (!result) state.SkipWithError(error_text(result.error()).c_str());
    found = result ? result->size() : 0;
  }
  state.counters["entities"] = static_cast<double>(found);
  // Cutting the windows again happens after the loop and so adds nothing to the measured time.
  state.counters["windows"] = static_cast<double>(model_windows_of(text).size());
}
BENCHMARK(BM_DetectEntities)->Unit(benchmark::kMillisecond);

void BM_PrepareInputs(benchmark::State& state) {
  // The windows are cut and copied before the loop. One iteration then prepares every batch, so
  // the reported time is for the whole text, not for one batch.
  const auto batches = window_batches();
  for (auto _ : state) {
    for (const auto& texts : batches) benchmark::DoNotOptimize(engine().prepare(texts, labels()));
  }
}
BENCHMARK(BM_PrepareInputs)->Unit(benchmark::kMillisecond);

void BM_ModelRuns(benchmark::State& state) {
  std::vector<SpanBatch> prepared;
  // Inputs are prepared ahead, so that the loop times only the model runs.
  for (const auto& texts : window_batches()) prepared.push_back(*engine().prepare(texts, labels()));
  for (auto _ : state) {
    for (const SpanBatch& batch : prepared) benchmark::DoNotOptimize(engine().run(batch));
  }
}
BENCHMARK(BM_ModelRuns)->Unit(benchmark::kMillisecond);

void BM_DecodeLogits(benchmark::State& state) {
  std::vector<SpanBatch> prepared;
  std::vector<Tensor> logits;
  for (const auto& texts : window_batches()) {
    // A batch and its logits share an index in the two vectors, since decode needs the logits
    // together with the batch they came from. The push must come before the run, which reads the
    // batch back from the vector.
    prepared.push_back(*engine().prepare(texts, labels()));
    logits.push_back(*engine().run(prepared.back()));
  }
  for (auto _ : state) {
    for (size_t i = 0; i < prepared.size(); ++i) benchmark::DoNotOptimize(engine().decode(prepared[i], logits[i]));
  }
}
BENCHMARK(BM_DecodeLogits)->Unit(benchmark::kMillisecond);

// Calls f repeatedly and keeps the shortest wall time in milliseconds. Whatever f refers to must
// stay usable after each call, since the same work is done every time. repetitions must be at
// least 1, because the minimum of an empty list has no element to read.
template <typename F>
double fastest_ms(F&& f, int repetitions = 15) {
  std::vector<double> ms;
  for (int i = 0; i < repetitions; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return *std::min_element(ms.begin(), ms.end());
}

// Every part outside the model runs is timed on its own, so that the sum does
// not depend on how the runtime's threads fare on a busy machine.
void print_summary() {
  const std::string& text = sample_text();
  const DetectOptions options = all_categories();
  const std::vector<CategoryKey> categories(kAllCategories.begin(), kAllCategories.end());
  const auto batches = window_batches();
  std::vector<SpanBatch> prepared;
  std::vector<Tensor> logits;
  for (const auto& texts : batches) {
    prepared.push_back(*engine().prepare(texts, labels()));
    logits.push_back(*engine().run(prepared.back()));
  }
  const size_t windows = model_windows_of(text).size();
  size_t rows = 0;
  for (const SpanBatch& b : prepared) rows += b.rows.size();
  // With custom as the sole category and the same terms as the full call, this detection gives the
  // term entities and is timed below as the cost of terms.
  DetectOptions terms_only;
  terms_only.categories = {CategoryKey::custom};
  terms_only.terms = options.terms;
  // The working list the merge sees: the whole call's result is no stand-in
  // for it, so gather rules, terms and every model span again.
  std::vector<Entity> working = scan_rules(text, categories);
  auto term_entities = detect_entities(engine(), text, terms_only);
  for (Entity& e : *term_entities) working.push_back(std::move(e));
  const auto found = detect_entities(engine(), text, options);
  for (const Entity& e : *found) {
    // Rule and term entities were already added above, so taking them from the full result as well
    // would put them in the list twice.
    if (e.source == EntitySource::Ml) working.push_back(e);
  }

  const double total = fastest_ms([&] { benchmark::DoNotOptimize(detect_entities(engine(), text, options)); });
  const double run = fastest_ms([&] {
    for (const SpanBatch& b : prepared) benchmark::DoNotOptimize(engine().run(b));
  });
  const double rules = fastest_ms([&] { benchmark::DoNotOptimize(scan_rules(text, categories)); });
  const double terms = fastest_ms([&] { benchmark::DoNotOptimize(detect_entities(engine(), text, terms_only)); });
  const double split = fastest_ms([&] { benchmark::DoNotOptimize(model_windows_of(text)); });
  const double prepare = fastest_ms([&] {
    for (const auto& texts : batches) benchmark::DoNotOptimize(engine().prepare(texts, labels()));
  });
  const double decode = fastest_ms([&] {
    for (size_t i = 0; i < prepared.size(); ++i) benchmark::DoNotOptimize(engine().decode(prepared[i], logits[i]));
  });
  const double merge = fastest_ms([&] { benchmark::DoNotOptimize(merge_entities(working, text)); });
  // Adds up separate minima, so it need not equal any single detection. The whole call and the
  // model runs are left out and printed only for scale.
  const double outside = rules + terms + split + prepare + decode + merge;
  // Still the sum over all windows; the division comes at printing. With 5 ms to prepare, 4 ms to
  // decode and 50 windows, the line shows 0.180 ms per window and 9.00 ms in all.
  const double per_window = prepare + decode;

  std::printf("\nSummary: %zu words, %zu windows in %zu batches (%zu model inputs), %zu labels, %zu entities\n",
              kWords, windows, batches.size(), rows, labels().size(), found->size());
  std::printf("  outside the model runs                 %9.2f ms\n", outside);
  std::printf("    per window: tokens, tensors, decoding %8.3f ms  (%.2f ms in all)\n", per_window / windows,
              per_window);
  std::printf("      words, tokens and tensors        %9.2f ms\n", prepare);
  std::printf("      decoding the logits              %9.2f ms\n", decode);
  std::printf("    once per call: rules               %9.2f ms\n", rules);
  std::printf("    once per call: terms and merge of them %5.2f ms\n", terms);
  std::printf("    once per call: words, tokens, windows %6.2f ms\n", split);
  std::printf("    once per call: sort and merge      %9.2f ms  (%zu entities in)\n", merge, working.size());
  std::printf("  for scale, busy-machine sensitive:\n");
  std::printf("    detect_entities, whole call        %9.2f ms\n", total);
  std::printf("    model runs (stand-in model)        %9.2f ms\n", run);
}

}  // namespace
}  // namespace nuvrel

int main(int argc, char** argv) {
  // Takes the library's own flags out of argv, so whatever is left for the next check is unknown
  // and ends the program.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Runs after the benchmarks whichever of them a filter selected, and does its own timing rather
  // than reusing their results.
  nuvrel::print_summary();
  return 0;
}

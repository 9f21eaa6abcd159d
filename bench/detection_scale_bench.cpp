// Detection at scale: one detection over a generated text, in a process of
// its own so that its peak memory is its own, then the same model inputs run
// through a bare session of the same model (the floor that no detection can
// go under). Prints one row of figures.
//
// usage: detection_scale_bench [--model DIR] [--text prose|dots|csv|json]
//                              (--words N | --bytes N) [--no-floor]
//        detection_scale_bench --session-only [--threads T] [--batch K] [--no-spin] ...
//
// --model defaults to spike/models/nuvrel-large, the full-size stand-in
// (made by `make large-span-model`). prose is realistic running text with
// names, addresses, numbers and punctuation; dots is "a.a.a..." with no
// space; csv is lines of 200 numeric columns; json is a minified document.
// --session-only times the bare session alone, with T intra-op threads on
// batches of K windows (and with idle threads sleeping at once when
// --no-spin), for comparing other settings with the ones used.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/detect/detection.h"
#include "core/model/gliner_engine.h"
#include "core/model/onnx_runtime.h"

namespace nuvrel {
namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path model = fs::path(NUVREL_SOURCE_DIR) / "spike/models/nuvrel-large";
  std::string text = "prose";
  size_t words = 0;
  size_t bytes = 0;
  bool floor = true;
  bool session_only = false;
  int threads = 4;
  size_t batch = 4;
  bool spin = true;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "detection_scale_bench: %s\n", why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&] {
      if (i + 1 >= argc) usage("an option lacks its value");
      return std::string(argv[++i]);
    };
    if (a == "--model") o.model = value();
    else if (a == "--text") o.text = value();
    else if (a == "--words") o.words = std::stoul(value());
    else if (a == "--bytes") o.bytes = std::stoul(value());
    else if (a == "--no-floor") o.floor = false;
    else if (a == "--session-only") o.session_only = true;
    else if (a == "--threads") o.threads = std::stoi(value());
    else if (a == "--batch") o.batch = std::stoul(value());
    else if (a == "--no-spin") o.spin = false;
    else usage("unknown option");
  }
  if ((o.words == 0) == (o.bytes == 0)) usage("give one of --words N and --bytes N");
  return o;
}

// A fixed pseudo-random sequence, the same on every run.
struct Lcg {
  uint32_t state = 12345;
  uint32_t next(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  }
};

// Running text as a letter or a report reads: sentences of common words with
// names, organisations, places, dates, numbers, e-mail addresses and phone
// numbers, commas and full stops attached to words.
bool add_prose_word(std::string& out, Lcg& rng, size_t& words) {
  static const char* common[] = {
      "the",     "of",       "and",      "to",        "in",      "a",         "is",       "that",    "for",
      "it",      "as",       "was",      "with",      "be",      "by",        "on",       "not",     "he",
      "this",    "are",      "or",       "his",       "from",    "at",        "which",    "but",     "have",
      "an",      "had",      "they",     "you",       "were",    "their",     "one",      "all",     "we",
      "can",     "her",      "has",      "there",     "been",    "if",        "more",     "when",    "will",
      "would",   "who",      "so",       "no",        "agreement", "party",   "payment",  "invoice", "contract",
      "office",  "account",  "period",   "services",  "notice",  "written",   "shall",    "terms",   "company",
      "received", "schedule", "meeting", "report",    "medical", "treatment", "patient",  "records", "insurance",
      "address", "delivery", "employee", "confidential", "pursuant", "hereby", "obligations", "approximately"};
  static const char* names[] = {"Alice Smith", "Bob Jones",      "Jordan Lee",   "María García", "Chen Wei",
                                "Olga Petrova", "Dr. Samuel Okafor", "Priya Natarajan", "Hans Müller"};
  static const char* others[] = {"Acme Corp",     "Globex Inc.",       "St. Mary's Hospital", "Springfield",
                                 "March 4, 2021", "$12,450.00",        "jo.doe@example.com",  "+1 (555) 123-4567",
                                 "42 Baker Street", "192.168.10.12",   "SSN 078-05-1120",     "diabetes"};
  const uint32_t pick = rng.next(100);
  std::string piece;
  if (pick < 3) piece = names[rng.next(std::size(names))];
  else if (pick < 6) piece = others[rng.next(std::size(others))];
  else piece = common[rng.next(std::size(common))];
  for (char c : piece) words += c == ' ';
  ++words;
  if (!out.empty()) out += ' ';
  out += piece;
  const uint32_t mark = rng.next(20);
  if (mark == 0) out += ',';
  if (mark == 1) out += ".";
  return true;
}

std::string make_text(const Options& o) {
  std::string out;
  Lcg rng;
  size_t words = 0;
  auto enough = [&] { return o.words ? words >= o.words : out.size() >= o.bytes; };
  if (o.text == "prose") {
    while (!enough()) add_prose_word(out, rng, words);
  } else if (o.text == "dots") {
    while (!enough()) out += "a.", ++words;
  } else if (o.text == "csv") {
    while (!enough()) {
      for (int c = 0; c < 200; ++c) out += (c ? "," : "") + std::to_string(rng.next(100000));
      out += '\n';
      ++words;
    }
  } else if (o.text == "json") {
    out = "{\"records\":[";
    for (size_t i = 0; !enough(); ++i, ++words) {
      out += (i ? ",{" : "{") + std::string("\"id\":") + std::to_string(i) + ",\"name\":\"user" +
             std::to_string(rng.next(100000)) + "\",\"score\":" + std::to_string(rng.next(1000)) +
             ".5,\"tags\":[\"a\",\"b\"],\"ok\":true}";
    }
    out += "]}";
  } else {
    usage("unknown --text");
  }
  return out;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The model inputs of the windows, in batches of `batch` windows, as
// detection forms them.
std::vector<SpanBatch> prepare_batches(const GlinerEngine& engine, std::string_view text, size_t batch) {
  const auto labels = labels_for_categories({kAllCategories.begin(), kAllCategories.end()});
  auto fitted = model_windows(engine, text, labels);
  if (!fitted) usage(error_text(fitted.error()).c_str());
  const auto& windows = *fitted;
  std::vector<SpanBatch> out;
  for (size_t i = 0; i < windows.size(); i += batch) {
    std::vector<std::string> texts;
    for (size_t j = i; j < std::min(i + batch, windows.size()); ++j) {
      texts.emplace_back(text.substr(windows[j].first, windows[j].second - windows[j].first));
    }
    auto prepared = engine.prepare(texts, labels);
    if (!prepared) usage(error_text(prepared.error()).c_str());
    out.push_back(std::move(*prepared));
  }
  return out;
}

// Runs the batches' tensors through `session` and answers the wall seconds.
double session_seconds(const OnnxSession& session, const std::vector<SpanBatch>& batches, size_t& inputs) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const SpanBatch& b : batches) {
    for (const auto& tensors : std::vector<std::vector<Tensor>>{b.tensors}) {
      auto out = session.run(tensors, {"logits"});
      if (!out) usage(error_text(out.error()).c_str());
      inputs += static_cast<size_t>(tensors.front().shape.front());
    }
  }
  return seconds_since(t0);
}

Result<OnnxSession> bare_session(const fs::path& model, int threads, bool spin = true) {
  SessionConfig config;
  config.intra_op_threads = threads;
  config.spin_waiting = spin;
  config.graph_optimization_level = 99;
  return OnnxSession::create(model / "model_quint8.onnx", config);
}

int run(const Options& o) {
  const std::string text = make_text(o);
  const double base_mb = peak_mb();
  auto t_load = std::chrono::steady_clock::now();
  auto engine = load_gliner_engine(o.model);
  if (!engine) usage(error_text(engine.error()).c_str());
  const double load_s = seconds_since(t_load);
  const double loaded_mb = peak_mb();

  if (o.session_only) {
    auto session = bare_session(o.model, o.threads, o.spin);
    if (!session) usage(error_text(session.error()).c_str());
    const auto batches = prepare_batches(*engine, text, o.batch);
    size_t inputs = 0;
    const double cpu0 = cpu_seconds();
    const double wall = session_seconds(*session, batches, inputs);
    size_t windows = 0;
    for (const SpanBatch& b : batches) windows += b.words.size();
    std::printf("session-only text=%s bytes=%zu threads=%d batch=%zu spin=%d windows=%zu inputs=%zu wall_s=%.2f cpu_s=%.2f "
                "windows_per_s=%.2f\n",
                o.text.c_str(), text.size(), o.threads, o.batch, o.spin ? 1 : 0, windows, inputs, wall, cpu_seconds() - cpu0,
                static_cast<double>(windows) / wall);
    return 0;
  }

  DetectOptions options;
  options.categories.assign(kAllCategories.begin(), kAllCategories.end());
  size_t windows = 0;
  options.progress = [&](size_t, size_t total) {
    windows = total;
    return true;
  };
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  auto found = detect_entities(*engine, text, options);
  const double wall = seconds_since(t0);
  const double cpu = cpu_seconds() - cpu0;
  const double peak = peak_mb();
  if (!found) usage(error_text(found.error()).c_str());

  std::printf("text=%s words=%zu bytes=%zu windows=%zu entities=%zu load_s=%.2f wall_s=%.2f cpu_s=%.2f "
              "windows_per_s=%.2f peak_mb=%.0f after_load_mb=%.0f before_load_mb=%.0f",
              o.text.c_str(), o.words, text.size(), windows, found->size(), load_s, wall, cpu,
              static_cast<double>(windows) / wall, peak, loaded_mb, base_mb);
  if (o.floor) {
    // The same model inputs again, through a session of our own: the time
    // of the runs alone. Our share is everything else in the detection.
    auto session = bare_session(o.model, 4);
    if (!session) usage(error_text(session.error()).c_str());
    const auto batches = prepare_batches(*engine, text, 4);
    size_t inputs = 0;
    const double floor_cpu0 = cpu_seconds();
    const double floor = session_seconds(*session, batches, inputs);
    std::printf(" inputs=%zu session_s=%.2f session_cpu_s=%.2f overhead_pct=%.1f", inputs, floor,
                cpu_seconds() - floor_cpu0, 100.0 * (wall - floor) / floor);
  }
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace nuvrel

int main(int argc, char** argv) { return nuvrel::run(nuvrel::parse(argc, argv)); }

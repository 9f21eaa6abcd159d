// Prints how fast the server answers what an assistant sends first
// (initialize, then tools/list, timed from the process start) and how long
// detect_pii takes on a ten-page text: the first call includes loading the
// models, the second does not.
//
// usage: build/bench/mcp_startup_bench [start-up runs] [detect runs] [pages] [model folder]
// (after a build of the whole tree: it runs build/mcp/nuvrel-mcp). Pages
// hold about 500 words each; the model folder defaults to the development
// one (spike/models/nuvrel-large is the full-size stand-in).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "mcp/tests/server_process.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using nuvrel::mcp::testing::ServerProcess;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The server reads one message per line. dump() without an indent writes no line breaks and
// escapes those inside strings, so the added newline is the only one.
std::string request(int id, const std::string& method, const json& params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n";
}

json initialize_params() {
  return {{"protocolVersion", "2025-06-18"},
          {"capabilities", json::object()},
          {"clientInfo", {{"name", "bench"}, {"version", "1"}}}};
}

// Roughly 500 words a page, with names, organisations, e-mail addresses,
// phone numbers and identifiers spread through it; the same text every run.
std::string page_text(int pages) {
  const char* sentences[] = {
      "The committee reviewed the quarterly figures and agreed to revisit the budget next month.",
      "Alice Smith asked for the minutes to be sent to alice.smith@example.com before Friday.",
      "Bob Jones of Acme Corp confirmed the delivery schedule by phone at 555-201-4477.",
      "The patient record notes diabetes and a follow-up appointment in the spring.",
      "Payment was made from the account on file; the reference SSN is 078-05-1120.",
      "Nothing in this paragraph names anyone, it only describes the weather and the roads.",
      "Jordan Smith from Globex Inc will join the call, reachable at jordan@globex.example.",
      "Servers at 192.0.2.17 and 198.51.100.4 were restarted during the maintenance window.",
  };
  std::string text;
  // Set once, outside the page loop, so the sequence runs on from page to page and the pages
  // differ from each other.
  uint32_t state = 12345;
  for (int page = 1; page <= pages; ++page) {
    text += fmt::format("Page {}\n\n", page);
    size_t words = 0;
    // Whole sentences are added until the count reaches 500. The longest has 14 words, so a page
    // holds at most 513, its heading aside.
    while (words < 500) {
      state = state * 1664525u + 1013904223u;
      const std::string sentence = sentences[(state >> 16) % std::size(sentences)];
      text += sentence;
      // Bits 8 and 9 are both clear about one time in four, and then a paragraph ends.
      text += (state & 0x300) == 0 ? "\n\n" : " ";
      words += static_cast<size_t>(std::count(sentence.begin(), sentence.end(), ' ')) + 1;
    }
    text += "\n\f";
  }
  return text;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For an
// even count the upper middle value is used: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void startup(int runs) {
  std::vector<double> init, list;
  for (int i = 0; i < runs; ++i) {
    // Taken before the process is started, so launching it counts towards both figures.
    const auto start = Clock::now();
    ServerProcess server;
    server.write(request(1, "initialize", initialize_params()));
    if (!server.read_line()) throw std::runtime_error("no answer to initialize");
    init.push_back(ms_since(start));
    // The notification has no id and gets no answer, so the next line read belongs to tools/list.
    server.write("{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n" + request(2, "tools/list", json::object()));
    if (!server.read_line()) throw std::runtime_error("no answer to tools/list");
    // Measured from the same start, so it includes the time to the initialize answer.
    list.push_back(ms_since(start));
    server.finish();
  }
  fmt::print("start to initialize answer:  median {:.2f} ms, max {:.2f} ms ({} runs)\n", median(init),
             *std::max_element(init.begin(), init.end()), runs);
  fmt::print("start to tools/list answer:  median {:.2f} ms, max {:.2f} ms ({} runs)\n", median(list),
             *std::max_element(list.begin(), list.end()), runs);
}

// The server's peak resident memory so far, in MB (0 when unknown).
double peak_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The value follows the six characters of the label, and atof skips the blanks and stops
    // before the unit: "VmHWM: 204800 kB" gives 200.
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

void detect(int runs, int pages, const std::string& models) {
  const auto folder = std::filesystem::temp_directory_path() / "nuvrel-mcp-bench";
  std::filesystem::create_directories(folder);
  const auto document = folder / "pages.txt";
  const std::string text = page_text(pages);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a server is asked to read it.
  std::ofstream(document, std::ios::binary) << text;
  fmt::print("document: {} bytes, {} pages; models: {}\n", text.size(), pages, models);
  for (int run = 1; run <= runs; ++run) {
    // Each run gets a fresh process, so its first call finds no models loaded; the second call
    // goes to the same process.
    ServerProcess server({{"NUVREL_MODEL_DIR", models}});
    server.write(request(1, "initialize", initialize_params()));
    server.read_line();
    double times[2];
    size_t found = 0;
    for (int call = 0; call < 2; ++call) {
      const auto start = Clock::now();
      server.write(request(10 + call, "tools/call",
                           {{"name", "detect_pii"}, {"arguments", {{"path", document.native()}}}}));
      const auto line = server.read_line(std::chrono::minutes(30));
      // Stopped before the answer is parsed, so the benchmark's own JSON work is not counted.
      times[call] = ms_since(start);
      if (!line) throw std::runtime_error("no answer to detect_pii");
      const json result = json::parse(*line)["result"];
      if (result["isError"] == true) throw std::runtime_error(result["content"][0]["text"].get<std::string>());
      // The tool's text is itself a JSON document inside the answer, hence the second parse; its
      // size is the number of entities.
      found = json::parse(result["content"][0]["text"].get<std::string>()).size();
    }
    // Must be read before finish(), since the /proc entry goes away with the process.
    const double peak = peak_mb(server.pid());
    server.finish();
    fmt::print("run {}: first detect_pii {:.0f} ms (with model loading), second {:.0f} ms; {} entities; "
               "server peak {:.0f} MB\n",
               run, times[0], times[1], found, peak);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and the max calls below raise that to 1, so median
  // never gets an empty list.
  const int startup_runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const int detect_runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const int pages = argc > 3 ? std::atoi(argv[3]) : 10;
  const std::string models = argc > 4 ? argv[4] : std::string(NUVREL_SOURCE_DIR) + "/spike/models/nuvrel";
  try {
    startup(std::max(1, startup_runs));
    detect(std::max(1, detect_runs), std::max(1, pages), models);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

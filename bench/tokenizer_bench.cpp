// Tokenizer figures, printed as text: the time to load a tokenizer.json
// (best of several loads), and encoding throughput on one thread over a
// corpus of texts (tokens per second, special tokens included).
//
//   tokenizer_bench TOKENIZER.json CORPUS.json [LOADS]
//
// bench/tokenizer_bench.sh runs it beside the reference implementation on
// the same files and text.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/tokenizer/tokenizer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tokenizer_bench TOKENIZER.json CORPUS.json [LOADS]\n");
    return 2;
  }
  const int loads = argc > 3 ? std::atoi(argv[3]) : 5;
  using clock = std::chrono::steady_clock;
  double best_load = 1e300;
  std::optional<nuvrel::Tokenizer> tokenizer;
  for (int i = 0; i < loads; ++i) {
    auto start = clock::now();
    auto t = nuvrel::Tokenizer::from_file(argv[1]);
    double ms = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    if (!t) {
      std::fprintf(stderr, "%s\n", nuvrel::error_text(t.error()).c_str());
      return 1;
    }
    best_load = std::min(best_load, ms);
    tokenizer.emplace(std::move(*t));
  }
  std::ifstream in(argv[2]);
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<std::string> texts;
  for (const auto& item : nlohmann::json::parse(ss.str())) texts.push_back(item["text"].get<std::string>());

  // One pass to warm up, then the timed pass.
  size_t tokens = 0;
  for (int pass = 0; pass < 2; ++pass) {
    tokens = 0;
    auto start = clock::now();
    for (const auto& text : texts) {
      auto e = tokenizer->encode(text, true);
      if (e) tokens += e->ids.size();
    }
    double s = std::chrono::duration<double>(clock::now() - start).count();
    if (pass == 1) {
      std::printf("ours       load %8.1f ms   encode %10.0f tokens/s   (%zu texts, %zu tokens, %.2f s)\n", best_load,
                  tokens / s, texts.size(), tokens, s);
    }
  }
  return 0;
}

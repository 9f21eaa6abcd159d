// scan_rules with every category over 10 MB of mixed text, on one thread.
//
//   rule_scanner_bench [benchmark flags]
//   rule_scanner_bench --write-text=PATH   writes the text and exits
//
// rule_scanner_vs_python.py runs both and Python's `re` over the same text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/detect/entity.h"
#include "core/detect/rule_scanner.h"

namespace {

// Decimal megabytes, not 10 × 1024 × 1024. The finished text may be a few bytes shorter, because
// bench_text trims its end.
constexpr size_t kTextBytes = 10 * 1000 * 1000;

// A small deterministic generator (xorshift64*), so that every run and the
// Python side see the same text.
class Random {
 public:
  // The state must never be zero, since shifts and xors of zero give zero again and the sequence
  // would stick there. From a nonzero start these steps cannot reach it.
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // n must not be zero. The result lies in 0 to n - 1, so callers add their own lowest value, as
  // in 1 + below(12) for a month.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  template <typename T, size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }
  std::string digits(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += static_cast<char>('0' + below(10));
    return out;
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// The accented words put multi-byte characters into the text, which is why bench_text takes care
// where it cuts. "May" and "March" also appear here as plain words, away from any date.
const char* const kWords[] = {
    "the",     "patient", "account", "was",      "reviewed", "on",     "by",       "and",    "for",
    "invoice", "number",  "please",  "contact",  "our",      "office", "regarding", "payment", "records",
    "Müller",  "café",    "résumé",  "meeting",  "address",  "street", "report",   "status", "with",
    "from",    "total",   "amount",  "customer", "support",  "May",    "March",    "order",  "routing"};
const char* const kNames[] = {"jane.doe", "j.smith", "m.mueller", "ops-team", "billing", "k_lee"};
const char* const kDomains[] = {"example.com", "mail.example.org", "corp.example.co.uk", "example.net"};
const char* const kMonths[] = {"Jan", "February", "Mar.", "april", "May", "June", "Sept", "October", "Dec"};
const char* const kLevels[] = {"INFO", "WARN", "ERROR", "DEBUG"};

// Builds a 16-digit number that passes the Luhn check: 15 digits, then the check digit. With "4"
// and fourteen zeros, the 4 is at i = 14 and doubles to 8, so the check digit is 2.
std::string luhn_card(Random& rng) {
  std::string digits = "4" + rng.digits(14);
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - '0';
    if (i % 2 == 0) {  // these become the even positions once the check digit is appended
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  // The outer % 10 turns 10 into 0 when the sum is already a multiple of ten.
  digits += static_cast<char>('0' + (10 - sum % 10) % 10);
  return digits.substr(0, 4) + " " + digits.substr(4, 4) + " " + digits.substr(8, 4) + " " + digits.substr(12, 4);
}

std::string gb_iban(Random& rng) {
  const std::string bban = "WEST" + rng.digits(14);
  // Check digits: 98 - (BBAN + "GB00" as numbers) mod 97.
  std::string rearranged = bban + "GB00";
  uint32_t r = 0;
  for (char c : rearranged) {
    uint32_t v = c >= 'A' ? static_cast<uint32_t>(c - 'A' + 10) : static_cast<uint32_t>(c - '0');
    // A letter stands for two decimal digits (A is 10, W is 32), so it shifts the remainder by 100
    // where a digit shifts it by 10. Reducing at each step keeps r below 97, and the long number
    // never has to fit an integer.
    r = v < 10 ? (r * 10 + v) % 97 : (r * 100 + v) % 97;
  }
  // r is 0 to 96, so the check value is 2 to 98 and {:02} always yields two digits, for 22
  // characters in all.
  const std::string compact = fmt::format("GB{:02}", 98 - r) + bban;
  std::string out;
  for (size_t i = 0; i < compact.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    out += compact[i];
  }
  return out;
}

std::string prose(Random& rng) {
  std::string out;
  const size_t n = 8 + rng.below(12);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    out += rng.pick(kWords);
  }
  return out + ".";
}

std::string make_line(Random& rng) {
  // Of twelve equally likely values, two give log lines, 2 to 7 give one kind each, and the
  // remaining four fall through to prose. Each line draws from the shared generator, so changing
  // the draws in one kind changes all text after it.
  switch (rng.below(12)) {
    case 0:
    case 1:
      return fmt::format("2024-{:02}-{:02} {:02}:{:02}:{:02} {} [worker-{}] request from 10.{}.{}.{} took {} ms",
                         1 + rng.below(12), 1 + rng.below(28), rng.below(24), rng.below(60), rng.below(60),
                         rng.pick(kLevels), rng.below(16), rng.below(256), rng.below(256), rng.below(256),
                         rng.below(5000));
    case 2:
      return fmt::format("Contact {}@{} or call ({}) {}-{} about order {}.", rng.pick(kNames), rng.pick(kDomains),
                         rng.digits(3), rng.digits(3), rng.digits(4), rng.digits(6));
    case 3:
      return fmt::format("Intl desk: +44 20 {} {}, fax {}.{}.{}; ref {}", rng.digits(4), rng.digits(4),
                         rng.digits(3), rng.digits(3), rng.digits(4), rng.digits(5));
    case 4:
      return fmt::format("Card {} exp {:02}/{} amount {}.{:02} EUR", luhn_card(rng), 1 + rng.below(12),
                         27 + rng.below(5), rng.below(10000), rng.below(100));
    case 5:
      // The routing number is fixed and passes its 3-7-1 weighted checksum: 7 × (1 + 1) + 1 + 5 =
      // 20, a multiple of ten.
      return fmt::format("Transfer to IBAN {} (routing 011000015) on {}/{}/20{}", gb_iban(rng), 1 + rng.below(12),
                         1 + rng.below(28), 10 + rng.below(15));
    case 6:
      return fmt::format("Born {} {}, {}; visit on {} {} {}; SSN: {}-{}-{}", rng.pick(kMonths), 1 + rng.below(28),
                         1950 + rng.below(60), 1 + rng.below(28), rng.pick(kMonths), 2000 + rng.below(25),
                         100 + rng.below(799), 10 + rng.below(89), 1000 + rng.below(8999));
    case 7:
      return fmt::format("host fe80::{:x}:{:x}:{:x} port {} values {} {} {} {}", rng.below(65536), rng.below(65536),
                         rng.below(65536), rng.below(65536), rng.digits(2), rng.digits(7), rng.digits(9),
                         rng.digits(4));
    default:
      return prose(rng);
  }
}

const std::string& bench_text() {
  static const std::string text = [] {
    Random rng;
    std::string out;
    // The extra 256 bytes hold the last line's overshoot: the longest prose, 19 words of at most 9
    // bytes, stays under 200.
    out.reserve(kTextBytes + 256);
    while (out.size() < kTextBytes) {
      out += make_line(rng);
      out += '\n';
    }
    // This cut can split a character. The loop below drops trailing non-ASCII bytes, so a complete
    // accented letter at the very end goes too.
    out.resize(kTextBytes);
    // Never end inside a multi-byte character.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80) != 0) out.pop_back();
    return out;
  }();
  return text;
}

const std::vector<nuvrel::CategoryKey> kAll(nuvrel::kAllCategories.begin(), nuvrel::kAllCategories.end());

void BM_ScanRulesAllCategories(benchmark::State& state) {
  // The text is built on the first call, so fetching it here keeps generation out of the timed
  // loop.
  const std::string& text = bench_text();
  nuvrel::scan_rules("warm up", kAll);  // compiles the patterns outside the timing
  size_t entities = 0;
  for (auto _ : state) {
    std::vector<nuvrel::Entity> found = nuvrel::scan_rules(text, kAll);
    entities = found.size();
    // Keeps the compiler from discarding the scan as unused work.
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["entities"] = static_cast<double>(entities);
}
BENCHMARK(BM_ScanRulesAllCategories)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    constexpr std::string_view kFlag = "--write-text=";
    // Handled before benchmark::Initialize, because the library does not know this flag and the
    // check for unrecognized arguments would end the run with 1.
    if (std::string_view(argv[i]).starts_with(kFlag)) {
      std::ofstream out(argv[i] + kFlag.size(), std::ios::binary);
      out << bench_text();
      return out ? 0 : 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

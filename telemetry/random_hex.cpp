/*
 * Draws bytes from the kernel's random source and spells them as hexadecimal text; random_hex
 * fills the buffer and hex_digits formats it. A count of 0 gives an empty string.
 */
#include "telemetry/random_hex.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace nuvrel::telemetry {

std::string hex_digits(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    // The high half comes first: 0xA3 becomes "a3".
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0f];
  }
  return out;
}

std::string random_hex(size_t count) {
  std::vector<uint8_t> bytes(count);
  size_t filled = 0;
  while (filled < count) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
    // again for the remainder.
    ssize_t n = ::getrandom(bytes.data() + filled, count - filled, 0);
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled < count) {
    // The kernel's source does not fail on a running system; should it, an
    // id that is unique enough still beats none.
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(::getpid()) << 40);
    // Bytes already drawn stay. The top byte of each step is used because the low bits of a
    // product modulo 2^64 repeat after short cycles.
    for (size_t i = filled; i < count; ++i) {
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
      bytes[i] = static_cast<uint8_t>(mix >> 56);
    }
  }
  return hex_digits(bytes);
}

}  // namespace nuvrel::telemetry

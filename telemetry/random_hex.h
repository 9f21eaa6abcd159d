// Identifiers drawn from the system's cryptographic random source.
#ifndef NUVREL_TELEMETRY_RANDOM_HEX_H_
#define NUVREL_TELEMETRY_RANDOM_HEX_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace nuvrel::telemetry {

// Each byte as two lower-case hexadecimal digits, high digit first.
std::string hex_digits(std::span<const uint8_t> bytes);

// `count` random bytes as 2 * `count` lower-case hexadecimal digits.
std::string random_hex(size_t count);

}  // namespace nuvrel::telemetry

#endif  // NUVREL_TELEMETRY_RANDOM_HEX_H_

// Reading a JPEG file's header segments, to check how it was encoded.
#ifndef NUVREL_CORE_TESTS_JPEG_MARKERS_H_
#define NUVREL_CORE_TESTS_JPEG_MARKERS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace nuvrel::testing {

// The payload of the first segment with `marker` (0xDB: quantisation tables,
// 0xC0: baseline frame), empty when there is none before the scan.
inline std::string jpeg_segment(const std::string& jpeg, unsigned char marker) {
  for (size_t i = 2; i + 4 <= jpeg.size();) {
    const auto found = static_cast<unsigned char>(jpeg[i + 1]);
    const size_t length = (static_cast<unsigned char>(jpeg[i + 2]) << 8) | static_cast<unsigned char>(jpeg[i + 3]);
    if (found == marker) return jpeg.substr(i + 4, length - 2);
    if (found == 0xDA) break;
    i += 2 + length;
  }
  return {};
}

// The luminance quantisation table of a baseline JPEG (the first DQT).
inline std::vector<int> luminance_table(const std::string& jpeg) {
  const std::string segment = jpeg_segment(jpeg, 0xDB);
  std::vector<int> table;
  for (size_t k = 0; k < 64 && k + 1 < segment.size(); ++k) table.push_back(static_cast<unsigned char>(segment[k + 1]));
  return table;
}

// Each component's sampling factors as the frame header stores them
// (horizontal in the high nibble): 0x11 for every component is 4:4:4.
inline std::vector<int> jpeg_sampling_factors(const std::string& jpeg) {
  const std::string frame = jpeg_segment(jpeg, 0xC0);
  std::vector<int> factors;
  if (frame.size() < 6) return factors;
  const size_t components = static_cast<unsigned char>(frame[5]);
  for (size_t c = 0; c < components && 6 + 3 * c + 2 < frame.size(); ++c) {
    factors.push_back(static_cast<unsigned char>(frame[6 + 3 * c + 1]));
  }
  return factors;
}

}  // namespace nuvrel::testing

#endif  // NUVREL_CORE_TESTS_JPEG_MARKERS_H_

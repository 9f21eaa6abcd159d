// What a copy writes for redacted characters, for tests to compare with.
#ifndef NUVREL_CORE_TESTS_MASKS_H_
#define NUVREL_CORE_TESTS_MASKS_H_

#include <cstddef>
#include <string>

namespace nuvrel::testing {

// n times U+2588, the mask both programs use.
inline std::string masks(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += "\xE2\x96\x88";
  return out;
}

}  // namespace nuvrel::testing

#endif  // NUVREL_CORE_TESTS_MASKS_H_

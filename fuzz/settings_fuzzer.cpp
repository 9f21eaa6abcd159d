// The settings file's reader: any text is read or refused, and what is read
// is written back as a text that reads as the same settings.
#include <cmath>
#include <cstdint>

#include "desktop/services/settings.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = nuvrel::fuzz;
  using nuvrel::desktop::Settings;
  auto settings = nuvrel::desktop::parse_settings_text(fuzz::as_text(data, size));
  if (!settings) return 0;
  const std::string written = nuvrel::desktop::settings_file_text(*settings);
  auto again = nuvrel::desktop::parse_settings_text(written);
  if (!again) fuzz::fail("the written settings do not read back: " + again.error().text() + "\n" + written);
  Settings expected = *settings;
  // A dpi that is not a finite number is written as null.
  if (expected.dpi && !std::isfinite(*expected.dpi)) expected.dpi.reset();
  if (!(*again == expected)) fuzz::fail("the written settings read back differently:\n" + written);
  (void)nuvrel::desktop::settings_response(*settings).dump();
  return 0;
}

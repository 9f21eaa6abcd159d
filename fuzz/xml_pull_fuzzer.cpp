// The XML pull reader: it must fail cleanly or hand back every byte of the
// input, in order, as its events' raw text; text events unescape or fail.
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/docx/xml_pull_reader.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fuzz = nuvrel::fuzz;
  const std::string_view input = fuzz::as_text(data, size);
  nuvrel::XmlPullReader reader(input);
  size_t consumed = 0;
  std::string text;
  for (;;) {
    auto event = reader.next();
    if (!event) return 0;
    if (!*event) break;
    const nuvrel::XmlEvent& e = **event;
    if (e.raw.data() != input.data() + consumed) {
      fuzz::fail(fmt::format("event at byte {} does not follow the previous one (ends at {})",
                             e.raw.data() - input.data(), consumed));
    }
    consumed += e.raw.size();
    if (e.kind == nuvrel::XmlEventKind::kText) {
      text.clear();
      (void)nuvrel::xml_unescape_append(text, e.raw);
    }
  }
  if (consumed != input.size()) fuzz::fail(fmt::format("events cover {} of {} bytes", consumed, input.size()));
  return 0;
}

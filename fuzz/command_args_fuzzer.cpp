// The desktop commands' argument reader over any JSON the page could send:
// every reader on every key either reads a value or refuses it with a text.
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "desktop/commands/command_args.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nlohmann::json json = nlohmann::json::parse(nuvrel::fuzz::as_text(data, size), nullptr, false);
  if (json.is_discarded()) return -1;
  const nuvrel::desktop::InvokeArgs args = std::move(json);  // the reader keeps a reference to it
  const nuvrel::desktop::CommandArgs reader("fuzz", args);
  for (const char* key : {"path", "paths", "spans", "dest", "outDir", "terms", "settings", "page", "width", "dpi",
                          "threshold", "audit", "id"}) {
    (void)reader.text(key);
    (void)reader.boolean(key);
    (void)reader.unsigned_integer(key);
    (void)reader.optional_u32(key);
    (void)reader.optional_number(key);
    (void)reader.texts(key);
    (void)reader.spans(key);
    (void)reader.settings(key);
  }
  return 0;
}

// A tools/call's arguments with the development models loaded, over the fixed
// documents of each kind. The first byte picks the tool, the second the
// document; the rest is the arguments' JSON text.
//
// `path` is always one of the fixed documents and `output_path`, when it is a
// text, is kept inside the scratch folder (only its last component is used):
// a fuzzer must not read or write wherever an input points.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "mcp/mcp_server.h"
#include "mcp/tool_calls.h"

namespace {

using nlohmann::json;
namespace fuzz = nuvrel::fuzz;

constexpr const char* kDocuments[] = {"sample.txt", "sample.pdf", "sample.docx", "sample.png", "sample.jpg"};

std::string confined_name(const std::string& asked) {
  std::string name;
  for (const char c : std::filesystem::path(asked).filename().native()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == ' ';
    if (plain && name.size() < 64) name += c;
  }
  if (name.empty() || name == "." || name == "..") name = "out";
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("NUVREL_MODEL_DIR", fuzz::kDevModels.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nuvrel::mcp::ToolHandlerState state;
  fuzz::InputReader input(data, size);
  const std::string tool = input.take(1) % 2 == 0 ? "detect_pii" : "redact_document";
  const char* document = kDocuments[input.take(1) % std::size(kDocuments)];
  json arguments = json::parse(input.rest(), nullptr, false);
  if (arguments.is_discarded()) return -1;
  std::filesystem::path output;
  if (arguments.is_object()) {
    arguments["path"] = (fuzz::kFixtures / document).native();
    if (auto it = arguments.find("output_path"); it != arguments.end() && it->is_string()) {
      output = fuzz::scratch() / confined_name(it->get<std::string>());
      *it = output.native();
    } else if (tool == "redact_document") {
      output = nuvrel::mcp::default_redacted_path(fuzz::kFixtures / document);
    }
  }
  const nuvrel::mcp::ToolOutcome outcome = nuvrel::mcp::handle_tool_call(state, tool, arguments);
  if (!output.empty()) {
    std::error_code ec;
    std::filesystem::remove(output, ec);
  }
  (void)outcome;
  return 0;
}

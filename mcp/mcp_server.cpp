/*
 * Assembles the server's tool list, argument schemas, instructions and call handler, and passes
 * them to the JSON-RPC loop. The loop answers listing requests from this data and sends calls of
 * listed tools to the handler. The handler keeps one state for the whole run, so successive calls
 * share it. The ONNX Runtime path is settled in the environment before the loop starts.
 */
#include "mcp/mcp_server.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "core/model/onnx_runtime.h"
#include "mcp/json_rpc.h"
#include "mcp/tool_calls.h"

namespace nuvrel::mcp {
namespace {

using nlohmann::json;

constexpr const char* kDetectDescription =
    "Scan a document for personal information (names, addresses, phone numbers, emails, IDs, financial and "
    "medical details, ...). Returns the detected entities as JSON with byte offsets, labels, categories, and "
    "confidences. Nothing is modified or uploaded.";

constexpr const char* kRedactDescription =
    "Write a redacted copy of a document: every entity at or above the confidence threshold is permanently "
    "removed (true redaction, not a black box over selectable text). Returns the output path and a summary. "
    "The original file is never modified.";

json argument(const char* type, const char* description) {
  return json{{"type", type}, {"description", description}};
}

// `json` keeps object members in byte order of their keys, which is the order
// the schemas are written in at every level.
json input_schema(bool with_output_path) {
  // These members are common to both tools; only the path ends up required.
  json properties = {
      {"path", argument("string", "Absolute path of the document (txt, md, csv, pdf, docx, png, jpg).")},
      {"categories",
       {{"type", "array"},
        {"items", {{"type", "string"}}},
        {"description",
         "PII categories to look for: name, organization, address, date, phone, email, gov_id, financial, "
         "medical, ip. Omit for all."}}},
      {"threshold", argument("number", "Minimum confidence 0-1. Default 0.3.")},
  };
  // Only the redacting tool writes a file, so only its schema offers a destination.
  if (with_output_path) {
    properties["output_path"] =
        argument("string", "Where to write the redacted copy. Default: '<name> (redacted).<ext>' next to the original.");
  }
  return json{{"type", "object"}, {"properties", std::move(properties)}, {"required", json::array({"path"})}};
}

}  // namespace

const char* const kInstructions =
    "Marlowick Nuvrel finds and redacts personal information (PII) in documents, entirely on this machine. "
    "Nothing is uploaded. Supports txt, md, csv, pdf, docx, and images (png/jpg, via built-in OCR). Pass "
    "absolute file paths. The first call loads the models and can take a few seconds.";

std::vector<ToolSpec> tool_catalogue() {
  // A call must match one of these names exactly: answer_tool_call refuses others as invalid
  // parameters before the handler runs.
  return {
      ToolSpec{"detect_pii", kDetectDescription, input_schema(false)},
      ToolSpec{"redact_document", kRedactDescription, input_schema(true)},
  };
}

McpServer build_server() {
  // The handler outlives this function, so it shares ownership of the state; copies of the handler
  // still use the same one.
  auto state = std::make_shared<ToolHandlerState>();
  return McpServer{
      tool_catalogue(),
      kServerName,
      kServerVersion,
      kInstructions,
      [state](const std::string& tool_name, const json& arguments) {
        return handle_tool_call(*state, tool_name, arguments);
      },
  };
}

void use_development_onnx_runtime() {
  // Set, even to an empty text, means someone chose: leave it.
  if (std::getenv("ORT_DYLIB_PATH") != nullptr) return;
  // When no library is found the variable stays unset.
  if (auto library = development_onnx_runtime()) {
    ::setenv("ORT_DYLIB_PATH", library->c_str(), 1);
  }
}

void mcp_main() {
  // This must come first: serve_stdio starts the watch thread, and changing the environment while
  // other threads may read it is a data race.
  use_development_onnx_runtime();
  serve_stdio(build_server());
}

}  // namespace nuvrel::mcp

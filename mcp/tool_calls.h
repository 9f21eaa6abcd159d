// The two tools: reading a call's arguments, loading the models on first
// use, detecting, and answering entities as JSON or writing a redacted copy.
#ifndef NUVREL_MCP_TOOL_CALLS_H_
#define NUVREL_MCP_TOOL_CALLS_H_

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/copy/redacted_copy.h"
#include "core/detect/entity.h"
#include "mcp/mcp_server.h"

namespace nuvrel::mcp {

inline constexpr const char* kModelsMissing =
    "the Nuvrel models are not installed. Open the Marlowick Nuvrel app once and let it download its models, "
    "then retry.";

// Serves one tools/call: never fails the request itself, every failure is an
// outcome with is_error set. Loads the engines into `state` on the first call
// that gets past the argument checks.
ToolOutcome handle_tool_call(ToolHandlerState& state, const std::string& tool_name, const nlohmann::json& arguments);

// One element of `categories`: a non-string counts as the empty text.
std::expected<CategoryKey, std::string> parse_category_key(const nlohmann::json& element);

// The entities whose confidence is at least `threshold`, in order.
std::vector<Entity> keep_above_threshold(std::vector<Entity> entities, float threshold);

// The entities as a pretty JSON array with a two-space indent ("[]" when
// empty), or the writer's error text.
std::expected<std::string, std::string> entity_to_json(const std::vector<Entity>& entities);

// The shortest decimal text that reads back as the same 32-bit float, always
// with a fraction or an exponent ("0.97", "1.0", "1e-5"); "null" when not
// finite.
std::string confidence_json(float value);

std::vector<Span> entities_to_ranges(const std::vector<Entity>& entities);

// "<stem> (redacted).<ext>" (or "<stem> (redacted)" without an extension)
// beside the input.
std::filesystem::path default_redacted_path(const std::filesystem::path& input);

}  // namespace nuvrel::mcp

#endif  // NUVREL_MCP_TOOL_CALLS_H_

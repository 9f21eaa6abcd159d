/*
 * Answers tool calls that find personal data in a document and either list it as JSON or write a
 * redacted copy. A call goes through argument checks, engine loading, document loading, detection
 * and the confidence filter; only then does the tool name choose between the JSON answer and the
 * copy. The engines live in the caller's state, filled by the first call that gets past the
 * argument checks and reused by later ones. Helpers report errors as text in std::expected, and
 * the handler turns that text into a failed outcome.
 */
#include "mcp/tool_calls.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/base/utf8.h"
#include "core/detect/detection.h"
#include "core/document.h"
#include "core/model/engines.h"
#include "core/model/gliner_engine.h"
#include "core/model/ocr_engine.h"
#include "mcp/client_watch.h"
#include "mcp/model_folder.h"

namespace nuvrel::mcp {
namespace {

using nlohmann::json;

// Applies when the threshold is missing or not a number. The comparison is inclusive, so an entity
// scored exactly at the threshold stays.
constexpr float kDefaultThreshold = 0.3f;

// Solid block mask, 200 dots per inch for rasterized pages, metadata scrubbed.
const CopyOptions kCopyOptions{U'\u2588', 200.0f, true};

ToolOutcome failure(std::string text) { return ToolOutcome{true, std::move(text)}; }

// A text with a NUL byte names no file here: the system would read it only
// up to the NUL, which is a different path from the one asked for.
bool names_a_path(const std::string& text) { return text.find('\0') == std::string::npos; }

// The error_code overload makes a failed lookup, such as a denied directory, return false instead
// of throwing. Directories are refused too, since only regular files pass.
bool is_existing_file(const std::string& path) {
  std::error_code ec;
  return names_a_path(path) && std::filesystem::is_regular_file(path, ec);
}

// A missing or non-array value selects all categories, while an empty array gives an empty list.
// The first unknown key rejects the whole request, and duplicates are passed on as they came.
std::expected<std::vector<CategoryKey>, std::string> requested_categories(const json& arguments) {
  const auto it = arguments.find("categories");
  if (it == arguments.end() || !it->is_array()) return std::vector<CategoryKey>(kAllCategories.begin(), kAllCategories.end());
  std::vector<CategoryKey> categories;
  for (const json& element : *it) {
    auto key = parse_category_key(element);
    if (!key) return std::unexpected(std::move(key.error()));
    categories.push_back(*key);
  }
  return categories;
}

float requested_threshold(const json& arguments) {
  const auto it = arguments.find("threshold");
  if (it == arguments.end() || !it->is_number()) return kDefaultThreshold;
  const double value = it->get<double>();
  // Out of float range saturates rather than being undefined.
  constexpr double kMax = std::numeric_limits<float>::max();
  // For example 1e39 becomes infinity, which no finite confidence reaches, so those entities are
  // all dropped; -1e39 becomes minus infinity and keeps them.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Resolves the model folder and loads the engines; nothing is kept on failure.
std::expected<Engines, std::string> load_engines() {
  const auto folder = resolve_model_folder();
  if (!folder) return std::unexpected(std::string(kModelsMissing));
  // OCR is optional: without its models the field stays empty and loading goes on. Models that are
  // present but fail to load fail the whole call, as does any failure of the GLiNER engine.
  std::optional<OcrEngine> ocr;
  if (ocr_models_present(*folder)) {
    auto loaded = load_ocr_engine(*folder);
    if (!loaded) return std::unexpected(error_text(loaded.error()));
    ocr = std::move(*loaded);
  }
  auto gliner = load_gliner_engine(*folder);
  if (!gliner) return std::unexpected(error_text(gliner.error()));
  std::fprintf(stderr, "[nuvrel-mcp] models loaded from %s\n", path_display(*folder).c_str());
  std::fflush(stderr);
  return Engines{std::move(*gliner), std::move(ocr)};
}

std::string json_string(const std::string& text) { return json(text).dump(); }

}  // namespace

// A non-string element is looked up as empty text, because get<std::string>() would throw on it.
std::expected<CategoryKey, std::string> parse_category_key(const json& element) {
  const std::string text = element.is_string() ? element.get<std::string>() : std::string();
  if (auto key = category_from_key(text)) return *key;
  return std::unexpected(fmt::format("unknown category: {}", text));
}

std::vector<Entity> keep_above_threshold(std::vector<Entity> entities, float threshold) {
  // The negated >= also drops a NaN confidence, which a plain < test would keep.
  std::erase_if(entities, [threshold](const Entity& entity) { return !(entity.confidence >= threshold); });
  return entities;
}

std::string confidence_json(float value) {
  // JSON has no literal for NaN or infinity.
  if (!std::isfinite(value)) return "null";
  std::string text = fmt::format("{}", value);
  const size_t e = text.find('e');
  if (e == std::string::npos) {
    // The formatter writes 1.0f as "1"; the suffix makes it "1.0", so the value still reads as a
    // floating-point number.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1e-05" and "1e+20" from the formatter; the shortest form is "1e-5", "1e20".
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  std::string sign;
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
    if (exponent[0] == '-') sign = "-";
    exponent.erase(0, 1);
  }
  // Strips the zero padding: "-05" has lost its sign by now, "05" becomes "5", and the result is
  // "1e-5". An exponent made only of zeros is reduced to a single "0".
  const size_t digits = exponent.find_first_not_of('0');
  exponent = digits == std::string::npos ? "0" : exponent.substr(digits);
  return mantissa + "e" + sign + exponent;
}

std::expected<std::string, std::string> entity_to_json(const std::vector<Entity>& entities) {
  // Without this early return an empty list would come out as a bracket pair split over two lines.
  if (entities.empty()) return std::string("[]");
  std::string out = "[";
  // Dumping a string that is not valid UTF-8 throws. The catch turns that into an error and
  // discards the partial array.
  try {
    for (size_t i = 0; i < entities.size(); ++i) {
      const Entity& entity = entities[i];
      out += i == 0 ? "\n" : ",\n";
      out += fmt::format(
          "  {{\n"
          "    \"start\": {},\n"
          "    \"end\": {},\n"
          "    \"text\": {},\n"
          "    \"label\": {},\n"
          "    \"category\": {},\n"
          "    \"confidence\": {},\n"
          "    \"source\": {}\n"
          "  }}",
          entity.start, entity.end, json_string(entity.text), json_string(entity.label),
          json_string(std::string(category_key_text(entity.category))), confidence_json(entity.confidence),
          json_string(std::string(entity_source_json(entity.source))));
    }
  } catch (const json::exception& fault) {
    return std::unexpected(std::string(fault.what()));
  }
  out += "\n]";
  return out;
}

std::vector<Span> entities_to_ranges(const std::vector<Entity>& entities) {
  std::vector<Span> spans;
  spans.reserve(entities.size());
  for (const Entity& entity : entities) spans.push_back(Span{entity.start, entity.end});
  return spans;
}

std::filesystem::path default_redacted_path(const std::filesystem::path& input) {
  const std::string name = input.filename().native();
  const size_t dot = name.rfind('.');
  std::string redacted;
  if (dot == std::string::npos || dot == 0) {
    redacted = name + " (redacted)";
  } else {
    redacted = fmt::format("{} (redacted).{}", name.substr(0, dot), name.substr(dot + 1));
  }
  std::filesystem::path output = input;
  output.replace_filename(redacted);
  return output;
}

ToolOutcome handle_tool_call(ToolHandlerState& state, const std::string& tool_name, const json& arguments) {
  // 1-4: the arguments, checked before any model work so that a bad request
  // is answered at once.
  if (!arguments.is_object()) return failure("missing required argument: path");
  const auto path_it = arguments.find("path");
  if (path_it == arguments.end() || !path_it->is_string()) return failure("missing required argument: path");
  const std::string path = path_it->get<std::string>();
  if (!is_existing_file(path)) return failure(fmt::format("file not found: {}", path));
  auto categories = requested_categories(arguments);
  if (!categories) return failure(std::move(categories.error()));
  const float threshold = requested_threshold(arguments);

  // A failed load leaves the state empty, so the next valid call tries again.
  if (!state.engines) {
    auto engines = load_engines();
    if (!engines) return failure(std::move(engines.error()));
    state.engines.emplace(std::move(*engines));
  }
  const Engines& engines = *state.engines;

  // A null pointer tells the loader that no OCR engine is available.
  auto document = load_document(path, engines.ocr ? &*engines.ocr : nullptr);
  if (!document) return failure(error_text(document.error()));
  auto detected = detect_entities(engines.gliner, document->text, DetectOptions{std::move(*categories), {}, {}});
  if (!detected) return failure(error_text(detected.error()));
  const std::vector<Entity> kept = keep_above_threshold(std::move(*detected), threshold);

  // Detection answers here, before any output path is worked out or written.
  if (tool_name == "detect_pii") {
    auto text = entity_to_json(kept);
    if (!text) return failure(std::move(text.error()));
    return ToolOutcome{false, std::move(*text)};
  }
  if (tool_name != "redact_document") return failure(fmt::format("unknown tool: {}", tool_name));

  std::string output;
  // An output_path that is not a string counts as absent, and the default name beside the input is
  // used.
  if (auto it = arguments.find("output_path"); it != arguments.end() && it->is_string()) {
    output = it->get<std::string>();
    if (!names_a_path(output)) return failure("cannot write the redacted copy: the output path contains a NUL character");
  } else {
    output = default_redacted_path(path).native();
  }
  // A destination that is the input file itself is refused by the writer, so
  // the original is never modified.
  auto copy = [&] {
    const FileWriteGuard writing;
    return write_redacted_copy(*document, entities_to_ranges(kept), output, kCopyOptions);
  }();
  if (!copy) return failure(error_text(copy.error()));
  // The total is counted after the threshold filter, so entities dropped for low confidence are
  // not in it.
  std::string answer = fmt::format("Redacted {} of {} detected entities into {}", copy->spans_redacted, kept.size(), output);
  for (const std::string& warning : copy->warnings) answer += fmt::format("\nWarning: {}", warning);
  return ToolOutcome{false, std::move(answer)};
}

}  // namespace nuvrel::mcp

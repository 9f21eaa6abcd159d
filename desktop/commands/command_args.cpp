/*
 * Turns the JSON payload of a command into typed values, one key per call. The typed readers find
 * their value through lookup, or through required when the key must be there, and check its JSON
 * kind before converting it, since a conversion of the wrong kind would throw. The path readers
 * build on the text readers and add the check for an absolute path. Rejections are worded by
 * invalid, which adds the key and the command, so an error that comes back from another reader is
 * passed on as it is and not wrapped again.
 */
#include "desktop/commands/command_args.h"

#include <limits>

#include "desktop/services/json_values.h"

namespace nuvrel::desktop {
namespace {

using nlohmann::json;

std::string wrong_type(const json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_kind_text(value), expected);
}

// An unsigned integer no larger than `max`; `name` is the reader's type
// name ("u64", "u32"). Fails with the reason text.
std::expected<uint64_t, std::string> read_unsigned(const json& value, uint64_t max, std::string_view name) {
  // Must be tested first: is_number_integer is also true for unsigned values, and one above the
  // int64_t range would be misread as negative there.
  if (value.is_number_unsigned()) {
    uint64_t n = value.get<uint64_t>();
    if (n > max) return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name));
    return n;
  }
  if (value.is_number_integer()) {
    int64_t n = value.get<int64_t>();
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615.
    if (n < 0 || static_cast<uint64_t>(n) > max) {
      return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, name));
    }
    return static_cast<uint64_t>(n);
  }
  // Fractions end here too, and so does 3.0, which JSON holds as a floating-point number.
  return std::unexpected(wrong_type(value, name));
}

// Gives the reason for a refusal, or nullopt when the path is accepted. Only the leading slash is
// tested, so an empty path is refused as well.
std::optional<std::string> relative_path_reason(const std::string& path) {
  if (path.starts_with('/')) return std::nullopt;
  return fmt::format("expected an absolute path, found `{}`", path);
}

}  // namespace

std::unexpected<CoreError> CommandArgs::invalid(std::string_view key, std::string_view reason) const {
  return fail("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

Result<const json*> CommandArgs::lookup(std::string_view key) const {
  // A bytes payload has no keys, so even an optional argument fails here instead of counting as
  // absent.
  if (std::holds_alternative<std::vector<uint8_t>>(args_)) {
    return invalid(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    command_, key));
  }
  const json& object = std::get<json>(args_);
  // For a payload that is no object, optional readers give nullopt and required ones report a
  // missing key.
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  if (found == object.end()) return nullptr;
  // Points into the caller's arguments, so it is valid only as long as they are.
  return &*found;
}

Result<const json*> CommandArgs::required(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return value;
  // Only an absent key is caught here. A null value goes through and fails the kind check of the
  // reader.
  if (!*value) return invalid(key, fmt::format("command {} missing required key {}", command_, key));
  return value;
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_string()) return invalid(key, wrong_type(**value, "a string"));
  return (*value)->get<std::string>();
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_boolean()) return invalid(key, wrong_type(**value, "a boolean"));
  return (*value)->get<bool>();
}

Result<uint64_t> CommandArgs::unsigned_integer(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(std::move(value.error()));
  auto n = read_unsigned(**value, std::numeric_limits<uint64_t>::max(), "u64");
  if (!n) return invalid(key, n.error());
  return *n;
}

Result<std::optional<uint32_t>> CommandArgs::optional_u32(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value || (*value)->is_null()) return std::nullopt;
  // The limit makes the cast below lossless: 4294967295 passes and 4294967296 is refused.
  auto n = read_unsigned(**value, std::numeric_limits<uint32_t>::max(), "u32");
  if (!n) return invalid(key, n.error());
  return static_cast<uint32_t>(*n);
}

// Takes whole numbers as well as fractions, and narrows to float without a range check of its own.
Result<std::optional<float>> CommandArgs::optional_number(std::string_view key) const {
  auto value = lookup(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value || (*value)->is_null()) return std::nullopt;
  if (!(*value)->is_number()) return invalid(key, wrong_type(**value, "f32"));
  return static_cast<float>((*value)->get<double>());
}

// One element that is no string rejects the whole list; an empty array gives an empty list.
Result<std::vector<std::string>> CommandArgs::texts(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) return invalid(key, wrong_type(**value, "a sequence"));
  std::vector<std::string> out;
  for (const json& item : **value) {
    if (!item.is_string()) return invalid(key, wrong_type(item, "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::string> CommandArgs::absolute_path(std::string_view key) const {
  auto path = text(key);
  if (!path) return path;
  if (auto reason = relative_path_reason(*path)) return invalid(key, *reason);
  return path;
}

// The first relative path rejects the whole list, so a command never gets part of its files.
Result<std::vector<std::string>> CommandArgs::absolute_paths(std::string_view key) const {
  auto paths = texts(key);
  if (!paths) return paths;
  for (const std::string& path : *paths) {
    if (auto reason = relative_path_reason(path)) return invalid(key, *reason);
  }
  return paths;
}

// [[0, 4], [10, 12]] gives two spans in the order of the array. Checked are the shape and that
// each bound is an unsigned integer; how start and end relate is not looked at.
Result<std::vector<Span>> CommandArgs::spans(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) return invalid(key, wrong_type(**value, "a sequence"));
  std::vector<Span> out;
  for (const json& item : **value) {
    // Tested before the size, because a JSON object with two keys also has size 2.
    if (!item.is_array()) return invalid(key, wrong_type(item, "a tuple of size 2"));
    if (item.size() != 2) return invalid(key, fmt::format("invalid length {}, expected a tuple of size 2", item.size()));
    uint64_t bounds[2];
    for (size_t i = 0; i < 2; ++i) {
      auto n = read_unsigned(item[i], std::numeric_limits<uint64_t>::max(), "u64");
      if (!n) return invalid(key, n.error());
      bounds[i] = *n;
    }
    out.push_back(Span{bounds[0], bounds[1]});
  }
  return out;
}

// The reason text comes from settings_from_json and gets the key and command in front.
Result<Settings> CommandArgs::settings(std::string_view key) const {
  auto value = required(key);
  if (!value) return std::unexpected(std::move(value.error()));
  auto read = settings_from_json(**value);
  if (!read) return invalid(key, read.error().text());
  return *read;
}

}  // namespace nuvrel::desktop

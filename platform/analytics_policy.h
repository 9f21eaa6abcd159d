// The administrator's policy that switches usage statistics off.
//
// On Windows it is the registry value Software\Marlowick\DisableAnalytics,
// current user first, then local machine. Here each root is a file whose
// content is read as a string value: marlowick/DisableAnalytics in the
// roaming folder, then /etc/marlowick/DisableAnalytics. The rules for the
// registry's value kinds are kept as one pure function over bytes, so they
// hold and are tested the same on every system.
#ifndef NUVREL_PLATFORM_ANALYTICS_POLICY_H_
#define NUVREL_PLATFORM_ANALYTICS_POLICY_H_

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace nuvrel::platform {

// Registry value kinds, numbered as Windows numbers them.
enum class RegistryKind : uint32_t {
  kString = 1,            // REG_SZ
  kExpandableString = 2,  // REG_EXPAND_SZ
  kBinary = 3,            // REG_BINARY
  kNumber32 = 4,          // REG_DWORD, little-endian
  kNumber32BigEndian = 5, // REG_DWORD_BIG_ENDIAN
  kMultiString = 7,       // REG_MULTI_SZ
  kNumber64 = 11,         // REG_QWORD
};

// What one root's DisableAnalytics value says: true blocks telemetry, false
// sends the check on to the next root. A 32-bit number of exactly 4 bytes
// blocks when non-zero; a string, expandable string or multi-string (UTF-16LE)
// blocks when its text does (policy_text_blocks); every other kind or size
// does not.
bool registry_value_blocks(RegistryKind kind, std::span<const uint8_t> data);

// The text rule: Unicode white space trimmed at both ends, ASCII letters
// lower-cased, then exactly "1", "on", "yes" or "true" blocks.
bool policy_text_blocks(std::string_view utf8);

// The two stand-in files, current user first.
std::vector<std::filesystem::path> analytics_policy_files();

// True when one of `files`, in order, blocks by the text rule. A file that is
// missing or cannot be read counts as a root without the value.
bool analytics_disabled_by_policy(std::span<const std::filesystem::path> files);
bool analytics_disabled_by_policy();

}  // namespace nuvrel::platform

#endif  // NUVREL_PLATFORM_ANALYTICS_POLICY_H_

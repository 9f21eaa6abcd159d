// The page compiled into the program: index.html, its module script and its
// stylesheet, each stored Brotli-compressed under its path ("/index.html"),
// with the Content-Security-Policy hash source of every script.
#ifndef NUVREL_DESKTOP_SHELL_WEB_ASSETS_H_
#define NUVREL_DESKTOP_SHELL_WEB_ASSETS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvrel::desktop {

struct WebAsset {
  std::string_view key;
  std::span<const uint8_t> brotli;
  size_t size;  // uncompressed
  std::string_view mime;
};

// Made at build time: `slots` is a perfect-hash table of the keys (an index
// into `assets`, or -1), found with `seed`.
struct WebAssetTable {
  std::span<const WebAsset> assets;
  std::span<const int> slots;
  uint32_t seed;
  // "'sha256-<base64>'" of every script file's uncompressed bytes.
  std::span<const std::string_view> script_hashes;
};

// The table generated from desktop/ui by the build.
const WebAssetTable& compiled_web_assets();

// The entry of exactly `key`, or nullptr.
const WebAsset* find_web_asset(const WebAssetTable& table, std::string_view key);

// The entry's uncompressed bytes; nullopt when its stream does not decode to
// exactly its recorded size.
std::optional<std::string> decompress_web_asset(const WebAsset& asset);

// The script-src sources a page adds to the policy: every script's hash, then
// the page's own inline scripts (our page has none).
std::vector<std::string> page_script_hashes(const WebAssetTable& table, std::string_view page_key);

// The hash the table's lookup uses (FNV-1a over the seed's bytes, then the key).
uint32_t web_asset_key_hash(uint32_t seed, std::string_view key);

}  // namespace nuvrel::desktop

#endif  // NUVREL_DESKTOP_SHELL_WEB_ASSETS_H_

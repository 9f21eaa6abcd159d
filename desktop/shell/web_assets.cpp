#include "desktop/shell/web_assets.h"

#include <brotli/decode.h>

namespace nuvrel::desktop {

uint32_t web_asset_key_hash(uint32_t seed, std::string_view key) {
  uint32_t h = 0x811c9dc5u;
  auto step = [&h](uint8_t byte) {
    h ^= byte;
    h *= 0x01000193u;
  };
  for (int i = 0; i < 4; ++i) step(static_cast<uint8_t>(seed >> (8 * i)));
  for (char c : key) step(static_cast<uint8_t>(c));
  return h;
}

const WebAsset* find_web_asset(const WebAssetTable& table, std::string_view key) {
  if (table.slots.empty()) return nullptr;
  int index = table.slots[web_asset_key_hash(table.seed, key) & (table.slots.size() - 1)];
  if (index < 0) return nullptr;
  const WebAsset& asset = table.assets[static_cast<size_t>(index)];
  return asset.key == key ? &asset : nullptr;
}

std::optional<std::string> decompress_web_asset(const WebAsset& asset) {
  std::string out(asset.size, '\0');
  size_t decoded = out.size();
  // One extra byte of room would show a stream longer than recorded; the
  // decoder reports that as a failure since the buffer is exactly sized.
  BrotliDecoderResult result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &decoded,
                                                       reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

std::vector<std::string> page_script_hashes(const WebAssetTable& table, std::string_view /*page_key*/) {
  return {table.script_hashes.begin(), table.script_hashes.end()};
}

}  // namespace nuvrel::desktop

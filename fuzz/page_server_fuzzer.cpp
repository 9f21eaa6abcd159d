// The page's own files over any request path, with the table the build made:
// every answer is one bundled file, whole, with that file's content type, and
// it is the file an independent reading of the path names (the path, with
// ".html", with "/index.html"), else the page itself; only the page carries
// the security policy; nothing throws. The table's hashed lookup agrees with
// a plain search of its keys for every path tried.
//
// Input: one byte, then the text. The byte picks a bundled file whose key goes
// before the text (the keys carry a content hash a fuzzer cannot guess), or
// none when it is past the last file.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/shell/page_server.h"
#include "desktop/shell/web_assets.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fuzz = nuvrel::fuzz;
using nuvrel::desktop::WebAsset;
using nuvrel::desktop::WebAssetTable;

struct Bundle {
  const WebAssetTable& table = nuvrel::desktop::compiled_web_assets();
  std::vector<std::string> bodies;  // each asset's bytes, in table order
  std::string policy;               // what the page's answer must carry

  Bundle() {
    for (const WebAsset& asset : table.assets) {
      auto bytes = nuvrel::desktop::decompress_web_asset(asset);
      if (!bytes) fuzz::fail("a bundled file does not decompress: " + std::string(asset.key));
      bodies.push_back(std::move(*bytes));
    }
    std::vector<std::string> sources(table.script_hashes.begin(), table.script_hashes.end());
    policy = nuvrel::desktop::page_security_policy(sources);
  }

  // The index of the asset whose key is exactly `key`, found by looking at
  // every key.
  std::optional<size_t> search(std::string_view key) const {
    for (size_t i = 0; i < table.assets.size(); ++i) {
      if (table.assets[i].key == key) return i;
    }
    return std::nullopt;
  }
};

const Bundle& bundle() {
  static const Bundle made;
  return made;
}


std::string header(const nuvrel::desktop::SchemeResponse& answer, std::string_view name) {
  for (const auto& [key, value] : answer.headers) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bundle& b = bundle();
  fuzz::InputReader input(data, size);
  const size_t pick = static_cast<size_t>(input.take(1));
  std::string request = pick < b.table.assets.size() ? std::string(b.table.assets[pick].key) : std::string();
  request += input.rest();
  const std::string shown = "request \"" + fuzz::printable(request) + "\"";

  // Which file the answer must be.
  std::string path = fuzz::percent_decoded(request);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) path = "/index.html";
  std::optional<size_t> expected;
  for (const std::string& key : {path, path + ".html", path + "/index.html", std::string("/index.html")}) {
    const WebAsset* hashed = nuvrel::desktop::find_web_asset(b.table, key);
    std::optional<size_t> searched = b.search(key);
    if ((hashed == nullptr) != !searched || (hashed && hashed != &b.table.assets[*searched])) {
      fuzz::fail("the hashed lookup and the search disagree on \"" + fuzz::printable(key) + "\"");
    }
    if (searched) {
      expected = searched;
      break;
    }
  }
  if (!expected) fuzz::fail("the bundle has no /index.html");

  std::optional<nuvrel::desktop::SchemeResponse> answer;
  try {
    answer = nuvrel::desktop::serve_page(b.table, request);
  } catch (const std::exception& e) {
    fuzz::fail("serve_page threw " + std::string(e.what()) + " for " + shown);
  } catch (...) {
    fuzz::fail("serve_page threw for " + shown);
  }
  if (!answer) fuzz::fail("no answer for " + shown);
  const WebAsset& asset = b.table.assets[*expected];
  if (answer->status != 200 || answer->mime != asset.mime || answer->body != b.bodies[*expected]) {
    fuzz::fail("the answer is not " + std::string(asset.key) + " (" + std::string(asset.mime) + ") for " + shown);
  }
  if (header(*answer, "Cache-Control") != "no-store") fuzz::fail("no Cache-Control: no-store for " + shown);
  const std::string policy = header(*answer, "Content-Security-Policy");
  if (asset.mime == "text/html" ? policy != b.policy : !policy.empty()) {
    fuzz::fail("the wrong Content-Security-Policy \"" + policy + "\" for " + shown);
  }
  return 0;
}

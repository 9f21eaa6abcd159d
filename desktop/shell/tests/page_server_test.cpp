// Serving the compiled-in page: lookup with its fallbacks, decompression and
// the security policy with the script's hash.
#include "desktop/shell/page_server.h"

#include <glib.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/shell/web_assets.h"

namespace nuvrel::desktop {
namespace {

// Computes the hash apart from the code under test, in the form a policy source uses: 32 digest
// bytes become 44 Base64 characters.
std::string base64_sha256(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
  // encoder then uses.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  gchar* text = g_base64_encode(digest, length);
  // Copied before the GLib buffer is released, since the caller gets a string of its own.
  std::string out(text);
  g_free(text);
  return out;
}

// Finds an asset by its ending because the part of the key after "index-" is not known to the
// tests. The first match is returned, and a missing asset throws, which fails the test instead of
// handing back a null.
const WebAsset& asset_ending(std::string_view suffix) {
  for (const auto& asset : compiled_web_assets().assets) {
    if (asset.key.ends_with(suffix)) return asset;
  }
  throw std::runtime_error("no such asset");
}

TEST(CompiledAssetsTest, HoldThePageItsScriptAndItsStylesheet) {
  const auto& table = compiled_web_assets();
  ASSERT_EQ(table.assets.size(), 3u);
  auto page = serve_page(table, "/index.html");
  ASSERT_TRUE(page);
  const WebAsset& script = asset_ending(".js");
  const WebAsset& style = asset_ending(".css");
  EXPECT_TRUE(script.key.starts_with("/assets/index-"));
  EXPECT_TRUE(style.key.starts_with("/assets/index-"));
  // The page names both files and carries no inline script.
  EXPECT_NE(page->body.find(fmt::format("<script type=\"module\" crossorigin src=\"{}\"></script>", script.key)),
            std::string::npos);
  EXPECT_NE(page->body.find(fmt::format("<link rel=\"stylesheet\" crossorigin href=\"{}\">", style.key)),
            std::string::npos);
  EXPECT_NE(page->body.find("<div id=\"app\"></div>"), std::string::npos);
  EXPECT_NE(page->body.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(page->body.find("<title>Marlowick Nuvrel</title>"), std::string::npos);
  // Stored compressed.
  for (const auto& asset : table.assets) EXPECT_LT(asset.brotli.size(), asset.size) << asset.key;
}

TEST(CompiledAssetsTest, ThePolicyHashesTheScriptAsServed) {
  const auto& table = compiled_web_assets();
  // The hash is taken over the served, decompressed body, because a browser hashes the script it
  // receives. A hash of the stored stream would block the page's own script.
  auto script = serve_page(table, std::string(asset_ending(".js").key));
  ASSERT_TRUE(script);
  EXPECT_EQ(script->mime, "text/javascript");
  std::string source = "'sha256-" + base64_sha256(script->body) + "'";
  ASSERT_EQ(table.script_hashes.size(), 1u);
  EXPECT_EQ(table.script_hashes[0], source);
  // The opening quote and "sha256-" make 8 characters, the Base64 text 44 and the closing quote 1.
  EXPECT_EQ(source.size(), 53u);

  auto page = serve_page(table, "/");
  ASSERT_TRUE(page);
  std::string policy;
  for (const auto& [name, value] : page->headers) {
    if (name == "Content-Security-Policy") policy = value;
  }
  // Compared as a whole, so a source added or dropped in any directive fails here. The expected
  // script hash is the one computed above from the served body.
  EXPECT_EQ(policy,
            "default-src 'self'; img-src 'self' asset: http://asset.localhost data:; style-src 'self' "
            "'unsafe-inline'; script-src 'self' " + source);
  // The script and the stylesheet carry no policy of their own.
  for (const auto& [name, value] : script->headers) EXPECT_NE(name, "Content-Security-Policy");
}

TEST(CompiledAssetsTest, EveryAddressWithoutAFileGetsThePage) {
  const auto& table = compiled_web_assets();
  auto page = serve_page(table, "/index.html");
  ASSERT_TRUE(page);
  struct Case {
    std::string path;
    std::string mime;
  };
  std::string style_key(asset_ending(".css").key);
  // Unknown paths answer 200 with the page, not 404, even when they look like a script, as
  // "/no/such/file.js" does. The MIME type therefore tells whether a real file or the fallback was
  // found.
  const Case cases[] = {
      {"", "text/html"},
      {"/", "text/html"},
      {"/index.html", "text/html"},
      {"/settings", "text/html"},
      {"/settings/", "text/html"},
      {"/no/such/file.js", "text/html"},
      {"/index", "text/html"},            // gets ".html" appended
      {"/%69ndex.html", "text/html"},     // percent-decoded before lookup
      {style_key, "text/css"},
      {style_key + "/", "text/css"},      // a trailing slash is dropped
  };
  for (const auto& c : cases) {
    auto answer = serve_page(table, c.path);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, 200) << c.path;
    EXPECT_EQ(answer->mime, c.mime) << c.path;
    if (c.mime == "text/html") {
      EXPECT_EQ(answer->body, page->body) << c.path;
    }
  }
}

TEST(WebAssetTableTest, FindsOnlyExactKeysAndRefusesADamagedStream) {
  const auto& table = compiled_web_assets();
  EXPECT_NE(find_web_asset(table, "/index.html"), nullptr);
  // The lookup itself does no tidying: case, a missing first slash and a trailing slash all count.
  // The empty path misses here although serve_page answers it with the page, so the fallbacks
  // belong to serve_page.
  for (std::string_view miss : {"/index.htm", "/INDEX.HTML", "index.html", "/index.html/", ""}) {
    EXPECT_EQ(find_web_asset(table, miss), nullptr) << miss;
  }
  const WebAsset& page = *find_web_asset(table, "/index.html");
  std::vector<uint8_t> damaged(page.brotli.begin(), page.brotli.end());
  // Half of a valid stream ends before the decoder has finished, which must be a failure and not a
  // shortened page.
  damaged.resize(damaged.size() / 2);
  WebAsset broken{page.key, damaged, page.size, page.mime};
  EXPECT_FALSE(decompress_web_asset(broken));
  // The stream is intact, but the stated size is one byte more than it yields; the decompressed
  // length has to match exactly.
  WebAsset wrong_size{page.key, page.brotli, page.size + 1, page.mime};
  EXPECT_FALSE(decompress_web_asset(wrong_size));
}

}  // namespace
}  // namespace nuvrel::desktop

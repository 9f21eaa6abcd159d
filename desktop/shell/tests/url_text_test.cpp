// The opener's allow-list compares the parsed scheme and host, never a
// prefix of the text; percent-decoding happens once.
#include "desktop/shell/url_text.h"

#include <gtest/gtest.h>

namespace nuvrel::desktop {
namespace {

TEST(UrlTextTest, OpensOnlyHttpsAddressesOfTheMakersHost) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // Scheme and host compare without regard to case, and port 443 is accepted because it is the
  // https default. A user part is refused even before the right host, and a subdomain is a
  // different host. A leading space or a missing "//" is refused, not repaired as a browser would
  // do.
  const Case cases[] = {
      {"https://marlowick.com", true},
      {"https://marlowick.com/", true},
      {"https://marlowick.com/download?x=1#y", true},
      {"https://MARLOWICK.com/a", true},
      {"HTTPS://marlowick.com/", true},
      {"https://marlowick.com:443/", true},
      {"http://marlowick.com/", false},
      {"https://marlowick.com.evil.example/", false},
      {"https://evil.example/marlowick.com", false},
      {"https://evil.example/?https://marlowick.com", false},
      {"https://marlowick.com@evil.example/", false},
      {"https://user@marlowick.com/", false},
      {"https://www.marlowick.com/", false},
      {"https://marlowick.com:8443/", false},
      {"https://marlowick.co/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {" https://marlowick.com/", false},
      {"https:marlowick.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(https_address_on_host(c.url, "marlowick.com"), c.allowed) << c.url;
}

TEST(UrlTextTest, PercentDecodesOnce) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "%252e" stops at "%2e", since a second pass would turn it into a dot. Incomplete or non-hex
  // escapes stay as they are, and decoding works on bytes, so a two-byte UTF-8 character comes out
  // whole.
  const Case cases[] = {
      {"%2Ftmp%2Fa%20b.jpg", "/tmp/a b.jpg"},
      {"%2e%2E", ".."},
      {"%252e", "%2e"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"%C3%A9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace nuvrel::desktop

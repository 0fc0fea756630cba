#include "url/url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varquil::url {
namespace {

// Items that read as URLs, with the parts this program uses.
struct Accepted {
  std::string text;
  std::string scheme;
  std::string opaque;
  std::string host;
  std::string path;
  std::string user = "";
  std::string query = "";
  std::string fragment = "";
};

TEST(UrlParseTest, Accepts) {
  const std::vector<Accepted> kCases = {
      // No scheme: the whole text is a path.
      {"", "", "", "", ""},
      {"example.com", "", "", "", "example.com"},
      {"127.0.0.1", "", "", "", "127.0.0.1"},
      {"/etc/ssl/cert.pem", "", "", "", "/etc/ssl/cert.pem"},
      {"no/such:file", "", "", "", "no/such:file"},
      {"./a:b", "", "", "", "./a:b"},
      {"1abc", "", "", "", "1abc"},
      // A name, ":" and a port read as a scheme with an opaque rest, which
      // is not examined.
      {"localhost:8443", "localhost", "8443", "", ""},
      {"example:%zz", "example", "%zz", "", ""},
      {"mailto:someone@example.com", "mailto", "someone@example.com", "", ""},
      {"a+b-c.9:x", "a+b-c.9", "x", "", ""},
      // Scheme case is folded.
      {"HTTPS://example.com", "https", "", "example.com", ""},
      // Authority and path.
      {"https://example.com:8443/a/b", "https", "", "example.com:8443", "/a/b"},
      {"ftp://example.com", "ftp", "", "example.com", ""},
      {"//example.com/x", "", "", "example.com", "/x"},
      {"///example.com/x", "", "", "", "///example.com/x"},
      {"http:///x", "http", "", "", "/x"},
      {"https://", "https", "", "", ""},
      {"http://h:", "http", "", "h:", ""},
      {"http://:80", "http", "", ":80", ""},
      {"http://a:b:80", "http", "", "a:b:80", ""},
      {"http://a_b~c!$&'()*+,;=", "http", "", "a_b~c!$&'()*+,;=", ""},
      // User information is dropped from the host; the split is at the last
      // "@".
      {"https://user:pw@example.com:1/", "https", "", "example.com:1", "/",
       "user:pw"},
      {"https://a@b@example.com", "https", "", "example.com", "", "a@b"},
      {"https://us%41r@h", "https", "", "h", "", "usAr"},
      {"https://@h", "https", "", "h", ""},
      {"https://u/x@h", "https", "", "u", "/x@h"},
      // IPv6 literals: the bracketed address, an optional zone after "%25"
      // and an optional port; text before the literal is dropped.
      {"https://[::1]:8443/x", "https", "", "[::1]:8443", "/x"},
      {"https://[::1]", "https", "", "[::1]", ""},
      {"https://[::1]:", "https", "", "[::1]:", ""},
      {"https://[2001:db8::ffff:192.0.2.1]", "https", "",
       "[2001:db8::ffff:192.0.2.1]", ""},
      {"https://[fe80::1%25eth0]:80", "https", "", "[fe80::1%eth0]:80", ""},
      {"https://[fe80::1%25en%300]", "https", "", "[fe80::1%en00]", ""},
      {"https://x[::1]:80", "https", "", "[::1]:80", ""},
      // Percent escapes in host and path are decoded, UTF-8 included.
      {"https://%C3%A9x.example/a%20b", "https", "", "\xC3\xA9x.example",
       "/a b"},
      {"https://h%41", "https", "", "hA", ""},
      {"/a%2Fb%25", "", "", "", "/a/b%"},
      {"https://h/a b", "https", "", "h", "/a b"},
      // Query set aside unexamined; fragment set aside after decoding.
      {"https://h:1/p?q=%zz:x#f%41", "https", "", "h:1", "/p", "", "q=%zz:x",
       "fA"},
      {"h?x:y", "", "", "", "h", "", "x:y"},
      {"h#x:y", "", "", "", "h", "", "", "x:y"},
      {"#", "", "", "", ""},
      {"#%41", "", "", "", "", "", "", "A"},
      {"localhost?q#f", "", "", "", "localhost", "", "q", "f"},
  };
  for (const Accepted& c : kCases) {
    SCOPED_TRACE(c.text);
    auto url = Parse(c.text);
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->opaque, c.opaque);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->user, c.user);
    EXPECT_EQ(url->raw_query, c.query);
    EXPECT_EQ(url->fragment, c.fragment);
  }
}

TEST(UrlParseTest, Rejects) {
  const std::vector<std::string> kCases = {
      // Control bytes anywhere, fragment and query included.
      std::string("exa\x01mple"),
      std::string("exa\x7fmple"),
      std::string("https://h/\tx"),
      std::string("https://h/?q\n"),
      std::string("https://h/#f\x1f"),
      std::string("a\0b", 3),
      // A leading ":" (no scheme).
      ":",
      ":443",
      ":x",
      "://example.com",
      // No scheme, and a ":" in the first path segment.
      "127.0.0.1:443",
      "[::1]:443",
      "ex_ample:443",
      "1http://example.com",
      "-a:b",
      // Bad percent escapes in fragment, path, host, user information.
      "https://h/p#a%zz",
      "https://h/p#%4",
      "/a%zz",
      "/a%",
      "https://h/%2",
      "https://h%zz",
      "https://h%",
      "https://u%zz@h",
      "https://u%4@h",
      // Escapes that decode to control bytes in the host.
      "https://a%00b",
      "https://[fe80::1%25a%0A]",
      // User information with characters it may not hold.
      "https://us er@h",
      "https://u\"@h",
      "https://u[@h",
      // Host with a character it may not hold.
      "https://a b",
      "https://a<b",
      "https://a\"b",
      "https://a{b}",
      "https://a|b",
      "https://a\\b",
      "https://a]b",
      "https://a b[::1]",
      // Port that is not all digits.
      "https://h:80x",
      "https://h:-1",
      "https://h:x",
      "https://::1]",
      "https://[::1]x",
      "https://[::1]:8x",
      "https://[::1]::80",
      // Brackets: unclosed, or not an IPv6 address.
      "https://[::1",
      "https://]::1[",
      "https://[1.2.3.4]",
      "https://[example.com]:443",
      "https://[]",
      "https://[::1%eth0]",
      "https://[fe80::1%25]",
      "https://[fe80::1%25e~x!]",
  };
  for (const std::string& text : kCases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_FALSE(Parse(text).has_value());
  }
}

TEST(UrlHostPortTest, SplitsAtTheLastColonBeforeDigits) {
  struct Case {
    std::string field, hostname, port;
  };
  const std::vector<Case> kCases = {
      {"", "", ""},
      {"example.com", "example.com", ""},
      {"example.com:8443", "example.com", "8443"},
      {"example.com:", "example.com", ""},
      {":443", "", "443"},
      {"a:b:80", "a:b", "80"},
      {"h:x", "h:x", ""},
      {"no/such/file:443", "no/such/file", "443"},
      {"[::1]", "::1", ""},
      {"[::1]:8443", "::1", "8443"},
      {"[::1]:", "::1", ""},
      {"[fe80::1%eth0]:80", "fe80::1%eth0", "80"},
      {"[]", "", ""},
      {"[", "[", ""},
      {"[x", "[x", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(Hostname(c.field), c.hostname);
    EXPECT_EQ(Port(c.field), c.port);
  }
}

}  // namespace
}  // namespace varquil::url

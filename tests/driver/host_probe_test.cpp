#include "driver/host_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varquil::driver {
namespace {

struct Case {
  std::string item;
  std::vector<std::string> lines;
  std::string host;
  std::string port;
};

TEST(PlanHostProbeTest, LinesAndTarget) {
  const std::vector<Case> kCases = {
      // A bare name or address is a path that becomes the host; port 443.
      {"example.com",
       {"", "", "Reading from host: example.com 443"},
       "example.com",
       "443"},
      {"127.0.0.1",
       {"", "", "Reading from host: 127.0.0.1 443"},
       "127.0.0.1",
       "443"},
      {"help", {"", "", "Reading from host: help 443"}, "help", "443"},
      {"user@example.com",
       {"", "", "Reading from host: user@example.com 443"},
       "user@example.com",
       "443"},
      // Paths that name no file are probed as hosts too.
      {"no/such/file",
       {"", "", "Reading from host: no/such/file 443"},
       "no/such/file",
       "443"},
      {"/no/such/dir",
       {"", "", "Reading from host: /no/such/dir 443"},
       "/no/such/dir",
       "443"},
      {"/a%20b", {"", "", "Reading from host: /a b 443"}, "/a b", "443"},
      // A port in the path is the port of the host field.
      {"/:80", {"", "80", "Reading from host: / 80"}, "/", "80"},
      // Name and port read as scheme and opaque rest: the item is split.
      {"example.com:8443",
       {"", "", "Reading from host: example.com:8443"},
       "example.com",
       "8443"},
      {"a:b:c", {"", "", "Reading from host: a:b:c"}, "a", "b"},
      {"localhost:",
       {"", "", "Reading from host: localhost:"},
       "localhost",
       ""},
      {"https://", {"", "", "Reading from host: https://"}, "https", "//"},
      // The empty item.
      {"", {"", "", "Reading from host: "}, "", "443"},
      // URLs with an authority: port 443 whatever the scheme.
      {"https://example.com",
       {"example.com", "", "Reading from host: example.com 443"},
       "example.com",
       "443"},
      {"http://example.com",
       {"example.com", "", "Reading from host: example.com 443"},
       "example.com",
       "443"},
      {"https://user:pw@example.com:8443/a/b",
       {"example.com", "8443", "Reading from host: example.com 8443"},
       "example.com",
       "8443"},
      {"https://example.com:8443/p?q=1:2#frag",
       {"example.com", "8443", "Reading from host: example.com 8443"},
       "example.com",
       "8443"},
      {"example.com?q=1:2#f:g",
       {"", "", "Reading from host: example.com 443"},
       "example.com",
       "443"},
      {"https://[::1]:8443",
       {"::1", "8443", "Reading from host: ::1 8443"},
       "::1",
       "8443"},
      // The host field holds a ":", so no port is added.
      {"https://[::1]", {"::1", "", "Reading from host: ::1 "}, "::1", ""},
      {"https://example.com:",
       {"example.com", "", "Reading from host: example.com "},
       "example.com",
       ""},
      // No host name in the authority: the item is split.
      {"https://:80",
       {"", "", "Reading from host: https://:80"},
       "https",
       "//"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.item);
    auto probe = PlanHostProbe(c.item);
    ASSERT_TRUE(probe.has_value()) << probe.error().message;
    EXPECT_EQ(probe->lines, c.lines);
    EXPECT_EQ(probe->host, c.host);
    EXPECT_EQ(probe->port, c.port);
  }
}

TEST(PlanHostProbeTest, NotAUrlIsFatal) {
  for (const std::string item :
       {"127.0.0.1:443", "[::1]:443", "ex_ample:443", ":443", ":x",
        "https://example.com:x", "https://[::1", "exa\x01mple"}) {
    SCOPED_TRACE(item);
    auto probe = PlanHostProbe(item);
    ASSERT_FALSE(probe.has_value());
    EXPECT_EQ(probe.error().message,
              "Could not determine if input is a path or URwriter. Please "
              "specify --path or --urwriter.");
  }
}

}  // namespace
}  // namespace varquil::driver

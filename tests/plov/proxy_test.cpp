// Choosing a proxy from the environment, without any peer.

#include "plov/proxy.h"

#include <gtest/gtest.h>

#include "plov/local_server.h"

namespace varquil::plov {
namespace {

using Variables = std::map<std::string, std::string>;

// One row of the proxy table: the variables and the request's target go in, and the outcome comes
// back flattened to a single string. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct ProxyCase {
  std::string name;
  Variables variables;
  std::string scheme;
  std::string host;
  std::string port;
  std::string expected;  // the proxy, "direct", or "error: " and the cause
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name where
// it would otherwise dump the value's raw bytes.
void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }

class ProxyForTest : public ::testing::TestWithParam<ProxyCase> {};

// The variables reach ProxyFor through FakeEnvironment, so proxy settings on the machine running
// the test cannot change a result.
TEST_P(ProxyForTest, ChoosesFromTheEnvironment) {
  const ProxyCase& c = GetParam();
  auto proxy =
      ProxyFor(c.scheme, c.host, c.port, testing::FakeEnvironment(c.variables));
  // The result has two layers: an outer error and, inside a success, an optional proxy. The error
  // must be ruled out first, since the inner value exists only on success. A success holding an
  // empty optional reads as "direct", and one holding a proxy reads as its address.
  std::string got = !proxy               ? "error: " + proxy.error().message
                    : proxy->has_value() ? **proxy
                                         : "direct";
  EXPECT_EQ(got, c.expected);
}

// The two proxies have different hosts, so the expected address shows which variable was chosen.
const Variables kBoth = {{"HTTP_PROXY", "http://p1:3128"},
                         {"HTTPS_PROXY", "http://p2:3128"}};

// Takes base by value, so kBoth stays unchanged for other rows. Entries in more replace those of
// the same name: adding NO_PROXY to kBoth gives three variables.
Variables With(Variables base, const Variables& more) {
  for (const auto& [name, value] : more) base[name] = value;
  return base;
}

// The rows pin down precedence as well as single rules. An upper-case variable wins over its
// lower-case twin, but an empty one counts as unset. REQUEST_METHOD blocks only the upper-case
// HTTP_PROXY, and a host matched by NO_PROXY still goes direct, so the bypass has to take effect
// before that refusal. The lambda at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyForTest,
    ::testing::Values(
        ProxyCase{"NoVariables", {}, "http", "ca.test", "", "direct"},
        ProxyCase{"HttpTakesHttpProxy", kBoth, "http", "ca.test", "",
                  "http://p1:3128"},
        ProxyCase{"HttpsTakesHttpsProxy", kBoth, "https", "ca.test", "",
                  "http://p2:3128"},
        ProxyCase{"HttpsIgnoresHttpProxy",
                  {{"HTTP_PROXY", "http://p1:3128"}},
                  "https",
                  "ca.test",
                  "",
                  "direct"},
        ProxyCase{"UpperCaseFirst",
                  {{"HTTP_PROXY", "http://upper:1"},
                   {"http_proxy", "http://lower:1"}},
                  "http",
                  "ca.test",
                  "",
                  "http://upper:1"},
        ProxyCase{"LowerCaseWhenUpperIsEmpty",
                  {{"HTTP_PROXY", ""}, {"http_proxy", "http://lower:1"}},
                  "http",
                  "ca.test",
                  "",
                  "http://lower:1"},
        ProxyCase{"SchemeAddedWhenMissing",
                  {{"HTTP_PROXY", "p1:3128"}},
                  "http",
                  "ca.test",
                  "",
                  "http://p1:3128"},
        ProxyCase{"SocksKept",
                  {{"HTTPS_PROXY", "socks5://p:1080"}},
                  "https",
                  "ca.test",
                  "",
                  "socks5://p:1080"},
        ProxyCase{"UnknownProxySchemeFails",
                  {{"HTTP_PROXY", "gopher://p:70"}},
                  "http",
                  "ca.test",
                  "",
                  "error: invalid proxy address \"gopher://p:70\": "
                  "unsupported proxy scheme \"gopher\""},
        ProxyCase{"LocalhostDirect", kBoth, "http", "localhost", "8080",
                  "direct"},
        ProxyCase{"LocalhostAnyCaseDirect", kBoth, "http", "LocalHost", "",
                  "direct"},
        ProxyCase{"LoopbackV4Direct", kBoth, "https", "127.3.4.5", "",
                  "direct"},
        ProxyCase{"LoopbackV6Direct", kBoth, "http", "::1", "", "direct"},
        ProxyCase{"NoProxyName", With(kBoth, {{"NO_PROXY", "ca.test"}}), "http",
                  "ca.test", "", "direct"},
        ProxyCase{"NoProxyLowerCase", With(kBoth, {{"no_proxy", "ca.test"}}),
                  "http", "ca.test", "", "direct"},
        ProxyCase{
            "NoProxyUpperCaseFirst",
            With(kBoth, {{"NO_PROXY", "other.test"}, {"no_proxy", "ca.test"}}),
            "http", "ca.test", "", "http://p1:3128"},
        ProxyCase{"CgiRefusesHttpProxy",
                  With(kBoth, {{"REQUEST_METHOD", "GET"}}), "http", "ca.test",
                  "",
                  "error: refusing to use HTTP_PROXY while REQUEST_METHOD "
                  "is set (CGI request)"},
        ProxyCase{"CgiKeepsHttpsProxy",
                  With(kBoth, {{"REQUEST_METHOD", "GET"}}), "https", "ca.test",
                  "", "http://p2:3128"},
        ProxyCase{"CgiKeepsLowerCaseHttpProxy",
                  {{"http_proxy", "http://lower:1"}, {"REQUEST_METHOD", "GET"}},
                  "http",
                  "ca.test",
                  "",
                  "http://lower:1"},
        ProxyCase{
            "CgiDirectHostsStillWork",
            With(kBoth, {{"REQUEST_METHOD", "GET"}, {"NO_PROXY", "ca.test"}}),
            "http", "ca.test", "", "direct"}),
    [](const auto& row) { return row.param.name; });

// One row of the exclusion-list table; direct is true when the list exempts this host and port
// from the proxy. Rows have no name, so GoogleTest numbers them, and inserting one shifts the
// numbers after it.
struct NoProxyCase {
  std::string list;
  std::string host;
  std::string port;
  bool direct;
};

// The quotes keep an empty list, or spaces at its ends, visible in the output.
void PrintTo(const NoProxyCase& c, std::ostream* out) {
  *out << "\"" << c.list << "\" " << c.host << ":" << c.port;
}

class MatchesNoProxyTest : public ::testing::TestWithParam<NoProxyCase> {};

// Calls the matcher directly with the raw list, so these rows leave out the environment lookup and
// the loopback rule that ProxyFor's rows cover.
TEST_P(MatchesNoProxyTest, Matches) {
  const NoProxyCase& c = GetParam();
  EXPECT_EQ(MatchesNoProxy(c.list, c.host, c.port), c.direct)
      << c.list << " vs " << c.host << ":" << c.port;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MatchesNoProxyTest,
    ::testing::Values(
        NoProxyCase{"*", "anything.test", "80", true},
        NoProxyCase{"", "ca.test", "80", false},
        NoProxyCase{"example.com", "example.com", "80", true},
        NoProxyCase{"example.com", "ca.example.com", "80", true},
        NoProxyCase{"example.com", "badexample.com", "80", false},
        NoProxyCase{".example.com", "example.com", "80", false},
        NoProxyCase{".example.com", "ca.example.com", "80", true},
        NoProxyCase{"*.example.com", "ca.example.com", "80", true},
        NoProxyCase{"*.example.com", "example.com", "80", false},
        NoProxyCase{"EXAMPLE.com", "ca.Example.COM", "80", true},
        NoProxyCase{" a.test , example.com ", "example.com", "443", true},
        NoProxyCase{"example.com:8080", "example.com", "8080", true},
        NoProxyCase{"example.com:8080", "example.com", "80", false},
        NoProxyCase{"10.1.2.3", "10.1.2.3", "80", true},
        NoProxyCase{"10.1.2.3", "10.1.2.4", "80", false},
        NoProxyCase{"10.0.0.0/8", "10.200.1.1", "80", true},
        NoProxyCase{"10.0.0.0/8", "11.0.0.1", "80", false},
        NoProxyCase{"10.0.0.0/8", "ten.test", "80", false},
        NoProxyCase{"192.168.4.0/23", "192.168.5.9", "80", true},
        NoProxyCase{"192.168.4.0/23", "192.168.6.1", "80", false},
        NoProxyCase{"2001:db8::/32", "2001:db8:1::5", "443", true},
        NoProxyCase{"2001:db8::1", "2001:db8::1", "443", true},
        NoProxyCase{"[2001:db8::1]:443", "2001:db8::1", "443", true},
        NoProxyCase{"[2001:db8::1]:443", "2001:db8::1", "80", false},
        NoProxyCase{"10.0.0.0/99", "10.0.0.1", "80", false}));

}  // namespace
}  // namespace varquil::plov

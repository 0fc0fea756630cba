/*
 * Decides from the environment whether a request goes through a proxy, and through which one.
 * ProxyFor picks the variable for the scheme, lets loopback hosts and NO_PROXY matches go direct,
 * and only then checks the proxy address itself. MatchesNoProxy walks the comma-separated list and
 * leaves each entry to EntryMatches, which compares address blocks, single addresses or domain
 * names. Names are lower-cased before they are compared, since the helpers compare exactly.
 */
#include "plov/proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

#include "base/ascii.h"
#include "base/quote.h"
#include "fmt/format.h"
#include "url/url.h"

namespace varquil::plov {
namespace {

// An IPv4 address fills the first 4 bytes and leaves the other 12 zero, so whole arrays can be
// compared once the families agree.
struct IpAddress {
  int family = 0;  // AF_INET or AF_INET6
  std::array<uint8_t, 16> bytes{};
  size_t size() const { return family == AF_INET ? 4 : 16; }
};

std::optional<IpAddress> ParseIp(std::string_view text) {
  // inet_pton needs a terminated string, which a view does not promise.
  std::string copy(text);
  IpAddress ip;
  if (inet_pton(AF_INET, copy.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET;
    return ip;
  }
  if (inet_pton(AF_INET6, copy.c_str(), ip.bytes.data()) == 1) {
    ip.family = AF_INET6;
    return ip;
  }
  return std::nullopt;
}

bool IsLoopback(std::string_view host) {
  if (host == "localhost") return true;
  std::optional<IpAddress> ip = ParseIp(host);
  if (!ip) return false;
  if (ip->family == AF_INET) return ip->bytes[0] == 127;
  static constexpr std::array<uint8_t, 16> kV6Loopback = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return ip->bytes == kV6Loopback;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// Splits a NO_PROXY entry into host and port ("[v6]:port", "name:port", a
// bare IPv6 address, or a host alone).
std::pair<std::string_view, std::string_view> SplitEntry(
    std::string_view entry) {
  if (entry.starts_with('[')) {
    size_t close = entry.find(']');
    // An entry without its closing bracket is kept whole, so it parses as no address.
    if (close == std::string_view::npos) return {entry, {}};
    std::string_view rest = entry.substr(close + 1);
    return {entry.substr(1, close - 1),
            rest.starts_with(':') ? rest.substr(1) : std::string_view()};
  }
  // Exactly one colon separates a port; more than one means a bare IPv6 address, as in "fe80::1",
  // which has to stay in one piece.
  if (std::ranges::count(entry, ':') == 1) {
    size_t colon = entry.find(':');
    return {entry.substr(0, colon), entry.substr(colon + 1)};
  }
  return {entry, {}};
}

// Whether `ip` lies in the block written as "address/bits".
bool InBlock(const IpAddress& ip, std::string_view block) {
  size_t slash = block.find('/');
  std::optional<IpAddress> network = ParseIp(block.substr(0, slash));
  if (!network || network->family != ip.family) return false;
  std::string_view bits_text = block.substr(slash + 1);
  unsigned bits = 0;
  auto [end, ec] = std::from_chars(bits_text.data(),
                                   bits_text.data() + bits_text.size(), bits);
  // The number must take up the whole text and fit the family, so "/8x", an empty length and "/33"
  // on IPv4 match nothing.
  if (ec != std::errc() || end != bits_text.data() + bits_text.size() ||
      bits > ip.size() * 8) {
    return false;
  }
  for (size_t i = 0; i < ip.size() && bits > 0; ++i) {
    unsigned take = std::min(bits, 8u);
    uint8_t mask = static_cast<uint8_t>(0xff00 >> take);
    if ((ip.bytes[i] & mask) != (network->bytes[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

bool EntryMatches(std::string_view entry, std::string_view host,
                  std::string_view port) {
  std::optional<IpAddress> host_ip = ParseIp(host);
  // Blocks are handled before the split, as the colons of an IPv6 block would confuse it. InBlock
  // relies on the slash being there.
  if (entry.find('/') != std::string_view::npos) {
    return host_ip && InBlock(*host_ip, entry);
  }
  auto [entry_host, entry_port] = SplitEntry(entry);
  // Ports are compared as text; an entry without one applies to every port.
  if (!entry_port.empty() && entry_port != port) return false;
  if (std::optional<IpAddress> entry_ip = ParseIp(entry_host)) {
    // Comparing bytes makes different spellings of one address equal, such as "::1" and
    // "0:0:0:0:0:0:0:1".
    return host_ip && host_ip->family == entry_ip->family &&
           host_ip->bytes == entry_ip->bytes;
  }
  // "*.example.com" becomes ".example.com", which covers a.example.com but not example.com itself.
  if (entry_host.starts_with("*.")) entry_host.remove_prefix(1);
  if (entry_host.empty()) return false;
  if (entry_host.starts_with('.')) return host.ends_with(entry_host);
  // A plain name covers itself and its subdomains. The dot check keeps "example.com" from matching
  // badexample.com, and the size check keeps the index from wrapping below zero.
  return host == entry_host ||
         (host.size() > entry_host.size() && host.ends_with(entry_host) &&
          host[host.size() - entry_host.size() - 1] == '.');
}

// The first of the variables that is set and not empty, with its name.
std::optional<std::pair<std::string, std::string>> FirstSet(
    const Environment& environment, std::string_view upper,
    std::string_view lower) {
  for (std::string_view name : {upper, lower}) {
    std::optional<std::string> value = environment.get(name);
    // A variable set to nothing counts as unset, so the lower-case one still gets its turn.
    if (value && !value->empty()) {
      return std::pair(std::string(name), std::move(*value));
    }
  }
  return std::nullopt;
}

Result<std::string> ProxyUrl(const std::string& value) {
  std::string text =
      value.find("://") == std::string::npos ? "http://" + value : value;
  auto parsed = url::Parse(text);
  if (!parsed) {
    return MakeError(fmt::format("invalid proxy address {}: {}",
                                 QuoteText(value), parsed.error().message));
  }
  static constexpr std::string_view kSchemes[] = {"http", "https", "socks5",
                                                  "socks5h"};
  if (std::ranges::find(kSchemes, parsed->scheme) == std::end(kSchemes)) {
    return MakeError(
        fmt::format("invalid proxy address {}: unsupported proxy scheme {}",
                    QuoteText(value), QuoteText(parsed->scheme)));
  }
  if (url::Hostname(parsed->host).empty()) {
    return MakeError(fmt::format("invalid proxy address {}: no host name",
                                 QuoteText(value)));
  }
  return text;
}

}  // namespace

bool MatchesNoProxy(std::string_view list, std::string_view host,
                    std::string_view port) {
  std::string lower_host = ToLowerAscii(host);
  std::string lower_list = ToLowerAscii(list);
  // A view into lower_list, which therefore has to stay alive and unchanged for the whole loop.
  std::string_view rest = lower_list;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view entry = Trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view()
                                           : rest.substr(comma + 1);
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (EntryMatches(entry, lower_host, port)) return true;
  }
  return false;
}

Result<std::optional<std::string>> ProxyFor(std::string_view scheme,
                                            std::string_view host,
                                            std::string_view port,
                                            const Environment& environment) {
  auto variable = scheme == "https"
                      ? FirstSet(environment, "HTTPS_PROXY", "https_proxy")
                      : FirstSet(environment, "HTTP_PROXY", "http_proxy");
  if (!variable) return std::nullopt;
  std::string lower_host = ToLowerAscii(host);
  if (IsLoopback(lower_host)) return std::nullopt;
  std::string effective_port(port);
  // Filled in so that an entry such as "example.com:443" also matches an https URL that names no
  // port.
  if (effective_port.empty()) effective_port = scheme == "https" ? "443" : "80";
  if (auto no_proxy = FirstSet(environment, "NO_PROXY", "no_proxy");
      no_proxy &&
      MatchesNoProxy(no_proxy->second, lower_host, effective_port)) {
    return std::nullopt;
  }
  // A CGI server passes a request's "Proxy" header on as HTTP_PROXY, so a client could choose the
  // proxy. The lower-case name cannot arise that way and is accepted. Coming after the NO_PROXY
  // check, this refusal does not affect hosts that are reached directly.
  if (variable->first == "HTTP_PROXY" &&
      environment.get("REQUEST_METHOD").has_value()) {
    return MakeError(
        "refusing to use HTTP_PROXY while REQUEST_METHOD is set (CGI request)");
  }
  auto proxy = ProxyUrl(variable->second);
  if (!proxy) return std::unexpected(proxy.error());
  return *proxy;
}

}  // namespace varquil::plov

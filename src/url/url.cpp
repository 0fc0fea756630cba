/*
 * Splits a URL into decoded parts and keeps the undecoded text of its components beside them.
 * Parse cuts off the fragment first, then the scheme, the query and the authority, and what
 * remains is the path; this order decides which part a delimiter belongs to. Decoding follows the
 * cutting, so an escaped "?" stays in the path instead of starting a query. The host field keeps
 * its port, and Hostname and Port separate the two later, using the same test on the last colon so
 * that their answers agree.
 */
#include "url/url.h"

#include <arpa/inet.h>

#include <algorithm>

#include "base/ascii.h"
#include "base/quote.h"
#include "fmt/format.h"

namespace varquil::url {
namespace {

// Takes an unsigned char because a plain char may be signed: the UTF-8 byte 0xC3 would then be -61
// and pass for a control byte.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// True for an empty text as well, which is why "host:" with nothing after the colon is accepted as
// a host field.
bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// User information: unreserved, sub-delims and ":". The "@" is let through
// as well, since the authority is split at its last "@".
bool IsUserinfoChar(char c) {
  return IsUnreserved(c) || IsSubDelim(c) || c == ':' || c == '@';
}

// A registered name: unreserved and sub-delims, plus raw UTF-8 bytes for
// internationalised names. ":" may stand in it; the port rule has already
// looked at the last one.
bool IsRegNameChar(char c) {
  return IsUnreserved(c) || IsSubDelim(c) || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Decodes "%XX" escapes. `allowed` judges every byte that is not part of an
// escape. Fails on a "%" without two hexadecimal digits after it, or on a
// byte `allowed` refuses.
template <typename Allowed>
Result<std::string> Unescape(std::string_view text, std::string_view what,
                             Allowed allowed) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" at the end has size 2, and 0 + 2 >= 2 fails
      // here before text[i + 2] is read.
      if (i + 2 >= text.size()) {
        return MakeError(fmt::format("bad percent escape {} in {}",
                                     QuoteText(text.substr(i)), what));
      }
      if (!IsAsciiHexDigit(text[i + 1]) || !IsAsciiHexDigit(text[i + 2])) {
        return MakeError(fmt::format("bad percent escape {} in {}",
                                     QuoteText(text.substr(i, 3)), what));
      }
      out.push_back(static_cast<char>(HexByteValue(text[i + 1], text[i + 2])));
      i += 2;
      continue;
    }
    if (!allowed(c)) {
      return MakeError(fmt::format("character {} not allowed in {}",
                                   QuoteText(std::string_view(&c, 1)), what));
    }
    out.push_back(c);
  }
  return out;
}

// For paths and fragments, where only a malformed escape is an error; Parse has already refused
// raw control bytes.
bool AnyByte(char) { return true; }

// A decoded host part must not smuggle in control bytes that the raw text
// could not hold.
Result<std::string> UnescapeHostPart(std::string_view text,
                                     std::string_view what,
                                     bool (*allowed)(char)) {
  auto decoded = Unescape(text, what, allowed);
  if (!decoded) return decoded;
  // Looks at the decoded bytes because Unescape does not put escapes to `allowed`: "a%0Ab" gets
  // through it with a line feed in the middle.
  if (std::any_of(decoded->begin(), decoded->end(), [](char c) {
        return IsControl(static_cast<unsigned char>(c));
      })) {
    return MakeError(fmt::format("escaped control byte in {}", what));
  }
  return decoded;
}

// The copy supplies the terminating null inet_pton needs. A zone is not accepted here, so the
// caller cuts it off first.
bool IsIpv6Address(std::string_view text) {
  unsigned char buffer[16];
  std::string copy(text);
  return inet_pton(AF_INET6, copy.c_str(), buffer) == 1;
}

// Checks the host field of an authority (user information already removed)
// and returns it decoded. An IP literal keeps only its brackets, address,
// zone and port.
Result<std::string> ReadHostField(std::string_view raw) {
  size_t open = raw.rfind('[');
  if (open != std::string_view::npos) {
    size_t close = raw.rfind(']');
    if (close == std::string_view::npos || close < open) {
      return MakeError(fmt::format("missing \"]\" in host {}", QuoteText(raw)));
    }
    // Whatever stands before the literal is dropped, but only once it has
    // passed the checks of a registered name.
    if (auto prefix =
            UnescapeHostPart(raw.substr(0, open), "host", IsRegNameChar);
        !prefix) {
      return std::unexpected(prefix.error());
    }
    // Keeps its colon: "", ":" and ":443" pass, while "443" or ":x" right after the bracket is an
    // error.
    std::string_view colon_port = raw.substr(close + 1);
    if (!colon_port.empty() &&
        (colon_port[0] != ':' || !AllDigits(colon_port.substr(1)))) {
      return MakeError(fmt::format("bad port {} after host {}",
                                   QuoteText(colon_port), QuoteText(raw)));
    }
    std::string_view literal = raw.substr(open + 1, close - open - 1);
    // The zone separator is an escaped "%". "[fe80::1%25eth0]:443" gives the address "fe80::1" and
    // the zone "eth0", and is returned as "[fe80::1%eth0]:443".
    size_t zone_at = literal.find("%25");
    std::string_view address = literal.substr(0, zone_at);
    if (!IsIpv6Address(address)) {
      return MakeError(
          fmt::format("{} is not an IPv6 address", QuoteText(address)));
    }
    std::string host = "[";
    host.append(address);
    if (zone_at != std::string_view::npos) {
      std::string_view zone = literal.substr(zone_at + 3);
      if (zone.empty()) {
        return MakeError(fmt::format("empty zone in host {}", QuoteText(raw)));
      }
      auto decoded = UnescapeHostPart(zone, "zone", IsUnreserved);
      if (!decoded) return std::unexpected(decoded.error());
      host.push_back('%');
      host.append(*decoded);
    }
    host.push_back(']');
    host.append(colon_port);
    return host;
  }

  // Only the last colon can start a port: "a:b:80" is the name "a:b" with ":80", whereas "a:b"
  // fails because "b" is not a number.
  size_t colon = raw.rfind(':');
  std::string_view name = raw.substr(0, colon);
  std::string_view colon_port;
  if (colon != std::string_view::npos) {
    colon_port = raw.substr(colon);
    if (!AllDigits(colon_port.substr(1))) {
      return MakeError(fmt::format("bad port {} after host {}",
                                   QuoteText(colon_port), QuoteText(raw)));
    }
  }
  auto host = UnescapeHostPart(name, "host", IsRegNameChar);
  if (!host) return host;
  // The port goes back on with its colon, the form that Hostname and Port take apart.
  host->append(colon_port);
  return host;
}

}  // namespace

Result<Url> Parse(std::string_view text) {
  // Covers the whole text up front, since the query and the opaque rest are copied below without
  // any check of their own.
  if (std::any_of(text.begin(), text.end(), [](char c) {
        return IsControl(static_cast<unsigned char>(c));
      })) {
    return MakeError("control character in URL");
  }

  Url url;
  std::string_view rest = text;
  // Cut first, because "?", ":" and "/" have no special meaning after "#": "a#b?c" has the
  // fragment "b?c" and no query.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    auto fragment = Unescape(rest.substr(hash + 1), "fragment", AnyByte);
    if (!fragment) return std::unexpected(fragment.error());
    url.fragment = std::move(*fragment);
    url.written.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }

  if (!rest.empty() && rest[0] == ':') {
    return MakeError("URL begins with \":\": missing scheme");
  }
  if (!rest.empty() && IsAsciiLetter(rest[0])) {
    size_t colon = rest.find(':');
    // Every character before the first colon must suit a scheme, otherwise the text has none: in
    // "a?b:c" the "?" rules it out, and the colon ends up in the query.
    if (colon != std::string_view::npos &&
        std::all_of(rest.begin(), rest.begin() + colon, IsSchemeChar)) {
      url.written.scheme = rest.substr(0, colon);
      url.scheme = ToLowerAscii(*url.written.scheme);
      rest = rest.substr(colon + 1);
    }
  }

  if (size_t question = rest.find('?'); question != std::string_view::npos) {
    url.raw_query = rest.substr(question + 1);
    url.written.query = url.raw_query;
    rest = rest.substr(0, question);
  }

  bool has_scheme = !url.scheme.empty();
  // "mailto:a@b?x" ends here with the opaque text "a@b" and the query "x"; `user`, `host` and
  // `path` stay empty.
  if (has_scheme && !rest.starts_with('/')) {
    url.opaque = rest;
    url.written.path = rest;
    return url;
  }
  // Without this, "1a:b", whose leading digit rules out a scheme, would pass as a path. "./1a:b"
  // is accepted, its first segment being ".".
  if (!has_scheme && !rest.starts_with('/')) {
    std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return MakeError(
          fmt::format("colon in first path segment of {}", QuoteText(text)));
    }
  }

  std::string_view raw_path = rest;
  // After a scheme, "///p" is an empty authority and the path "/p". Without a scheme, three
  // slashes are all path, and `written` gets no authority.
  if (rest.starts_with("//") && (has_scheme || !rest.starts_with("///"))) {
    std::string_view authority = rest.substr(2);
    size_t slash = authority.find('/');
    // An authority that runs to the end leaves an empty path, not "/".
    raw_path = slash == std::string_view::npos ? std::string_view()
                                               : authority.substr(slash);
    authority = authority.substr(0, slash);
    url.written.authority = authority;

    std::string_view raw_host = authority;
    // The last "@" separates, so "a@b@h" has the user information "a@b" and the host "h".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      auto user =
          Unescape(authority.substr(0, at), "user information", IsUserinfoChar);
      if (!user) return std::unexpected(user.error());
      url.user = std::move(*user);
      raw_host = authority.substr(at + 1);
    }
    auto host = ReadHostField(raw_host);
    if (!host) return std::unexpected(host.error());
    url.host = std::move(*host);
  }

  auto path = Unescape(raw_path, "path", AnyByte);
  if (!path) return std::unexpected(path.error());
  url.path = std::move(*path);
  // The undecoded path is kept because decoding loses distinctions: "/a%2Fb" becomes "/a/b" in
  // `path` but stays "/a%2Fb" here.
  url.written.path = raw_path;
  return url;
}

std::string Hostname(std::string_view host_field) {
  std::string_view name = host_field;
  // The digits test keeps an address without a port whole: in "[::1]" the last colon is followed
  // by "1]", so nothing is cut. "[::1]:443" loses ":443" first, and both then lose their brackets
  // to give "::1".
  if (size_t colon = host_field.rfind(':');
      colon != std::string_view::npos &&
      AllDigits(host_field.substr(colon + 1))) {
    name = host_field.substr(0, colon);
  }
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  return std::string(name);
}

// "h:" and "h" both give an empty port, so a caller cannot tell them apart by this result.
std::string Port(std::string_view host_field) {
  size_t colon = host_field.rfind(':');
  if (colon == std::string_view::npos ||
      !AllDigits(host_field.substr(colon + 1))) {
    return {};
  }
  return std::string(host_field.substr(colon + 1));
}

}  // namespace varquil::url

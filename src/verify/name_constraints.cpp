#include "verify/name_constraints.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/ip_address_text.h"
#include "base/quote.h"
#include "url/url.h"
#include "verify/verify_name_match.h"

namespace varquil::verify {
namespace {

using x509::GeneralNames;

// emailAddress 1.2.840.113549.1.9.1
constexpr uint8_t kEmailAddress[] = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                     0x0d, 0x01, 0x09, 0x01};

constexpr std::string_view kNotAuthorized =
    "x509: a root or intermediate certificate is not authorized to sign for "
    "this name: ";
constexpr std::string_view kUnconstrained =
    "x509: issuer has name constraints but leaf contains unknown or "
    "unconstrained name: ";

// A host name as constraints can judge it: non-empty ASCII labels of
// printable characters; a trailing dot is not allowed.
bool IsCheckableDomain(std::string_view name) {
  if (name.empty()) return false;
  size_t label = 0;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f) return false;
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else {
      ++label;
    }
  }
  return label != 0;
}

// A DNS name of a subjectAltName: a host name, or a wildcard that stands
// for any one label in front of one ("*.example.com"). A "*" anywhere
// else cannot be judged.
bool IsCheckableDnsName(std::string_view name) {
  if (name.starts_with("*.")) name.remove_prefix(2);
  return IsCheckableDomain(name) && name.find('*') == std::string_view::npos;
}

// dNSName constraints (RFC 5280 4.2.1.10): "example.com" covers the domain
// and every host below it; ".example.com" only the hosts below it; an empty
// constraint covers every name.
bool DomainMatches(std::string_view name, std::string_view constraint) {
  if (constraint.empty()) return true;
  if (constraint.front() == '.') {
    return name.size() > constraint.size() &&
           EndsWithIgnoringAsciiCase(name, constraint);
  }
  if (EqualsIgnoringAsciiCase(name, constraint)) return true;
  return name.size() > constraint.size() &&
         name[name.size() - constraint.size() - 1] == '.' &&
         EndsWithIgnoringAsciiCase(name, constraint);
}

// Whether an excluded subtree holds `name` or, for a wildcard name, any of
// the names it stands for: "*.example.com" stands for "bad.example.com",
// which "bad.example.com" excludes, though the wildcard text itself lies
// outside that subtree.
bool DomainExcluded(std::string_view name, std::string_view constraint) {
  if (DomainMatches(name, constraint)) return true;
  if (!name.starts_with("*.") || constraint.starts_with('.')) return false;
  const std::string_view base = name.substr(1);  // ".example.com"
  if (constraint.size() <= base.size() ||
      !EndsWithIgnoringAsciiCase(constraint, base)) {
    return false;
  }
  const std::string_view label =
      constraint.substr(0, constraint.size() - base.size());
  return label.find('.') == std::string_view::npos;
}

// uniformResourceIdentifier constraints apply to the host: ".example.com"
// covers the hosts below the domain, "host.example.com" that host alone.
bool UriHostMatches(std::string_view host, std::string_view constraint) {
  if (constraint.empty()) return true;
  if (constraint.front() == '.') {
    return host.size() > constraint.size() &&
           EndsWithIgnoringAsciiCase(host, constraint);
  }
  return EqualsIgnoringAsciiCase(host, constraint);
}

struct Mailbox {
  std::string_view local;
  std::string_view domain;
};

std::optional<Mailbox> ParseMailbox(std::string_view address) {
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  Mailbox box{address.substr(0, at), address.substr(at + 1)};
  if (!IsCheckableDomain(box.domain)) return std::nullopt;
  return box;
}

// rfc822Name constraints: a whole mailbox, a host ("example.com": mail at
// that host), or a domain (".example.com": mail at any host below it).
bool MailboxMatches(const Mailbox& box, std::string_view constraint) {
  if (constraint.find('@') != std::string_view::npos) {
    auto wanted = ParseMailbox(constraint);
    return wanted && wanted->local == box.local &&
           EqualsIgnoringAsciiCase(wanted->domain, box.domain);
  }
  if (!constraint.empty() && constraint.front() == '.') {
    return box.domain.size() > constraint.size() &&
           EndsWithIgnoringAsciiCase(box.domain, constraint);
  }
  return constraint.empty() || EqualsIgnoringAsciiCase(box.domain, constraint);
}

// The host of an absolute URI with an authority, its percent-escapes
// decoded; nullopt when it has none, when the authority holds a character
// RFC 3986 does not allow there (a backslash, say, which some URL readers
// take for a slash, so that they would see another host), or when the host
// is an IP address, which URI constraints do not describe.
std::optional<std::string> UriHost(std::string_view uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  for (size_t i = 0; i < authority.size(); ++i) {
    const char c = authority[i];
    if (c == '%') {
      if (i + 2 >= authority.size() || !IsAsciiHexDigit(authority[i + 1]) ||
          !IsAsciiHexDigit(authority[i + 2])) {
        return std::nullopt;
      }
    } else if (!url::IsUnreserved(c) && !url::IsSubDelim(c) && c != ':' &&
               c != '@') {
      return std::nullopt;
    }
  }
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view encoded = authority.substr(0, authority.find(':'));
  std::string host;
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%') {
      host += static_cast<char>(AsciiHexValue(encoded[i + 1]) * 16 +
                                AsciiHexValue(encoded[i + 2]));
      i += 2;
    } else {
      host += encoded[i];
    }
  }
  const bool name_characters = std::ranges::all_of(host, [](char c) {
    return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_';
  });
  if (!name_characters || !IsCheckableDomain(host)) return std::nullopt;
  if (std::ranges::all_of(host,
                          [](char c) { return c == '.' || IsAsciiDigit(c); })) {
    return std::nullopt;
  }
  return host;
}

// The IPv4 address an IPv4-mapped IPv6 address (::ffff:a.b.c.d) stands for.
std::optional<ByteView> MappedIpv4(ByteView address) {
  static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0,    0,
                                                0, 0, 0, 0, 0xff, 0xff};
  if (address.size() != 16 ||
      !std::ranges::equal(address.first(12), kMappedPrefix)) {
    return std::nullopt;
  }
  return address.last(4);
}

bool MaskedEqual(ByteView address, ByteView constraint) {
  if (constraint.size() != 2 * address.size()) return false;
  for (size_t i = 0; i < address.size(); ++i) {
    const uint8_t mask = constraint[address.size() + i];
    if ((address[i] & mask) != (constraint[i] & mask)) return false;
  }
  return true;
}

// iPAddress constraints hold the address and then the mask. An
// IPv4-mapped IPv6 address reaches the same host as its IPv4 address, so
// constraints of either form judge both.
bool IpMatches(ByteView address, ByteView constraint) {
  if (MaskedEqual(address, constraint)) return true;
  if (auto ipv4 = MappedIpv4(address)) return MaskedEqual(*ipv4, constraint);
  if (address.size() == 4) {
    Bytes mapped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    mapped.insert(mapped.end(), address.begin(), address.end());
    return MaskedEqual(mapped, constraint);
  }
  return false;
}

std::string HexText(ByteView bytes) {
  std::string text;
  for (uint8_t b : bytes) text += fmt::format("{:02x}", b);
  return text;
}

// A constraint as address "/" prefix length, or address "/" mask when the
// mask's ones do not all lead.
std::string IpConstraintText(ByteView constraint) {
  if (constraint.size() != 8 && constraint.size() != 32) {
    return HexText(constraint);
  }
  const size_t half = constraint.size() / 2;
  const ByteView mask = constraint.subspan(half);
  auto bit = [&](size_t i) { return ((mask[i / 8] >> (7 - i % 8)) & 1) != 0; };
  const size_t bits = mask.size() * 8;
  size_t ones = 0;
  while (ones < bits && bit(ones)) ++ones;
  size_t after = ones;
  while (after < bits && !bit(after)) ++after;
  // An IPv4-mapped range keeps the prefix that says it is one, as RFC 5952
  // 5 writes such addresses.
  const ByteView address = constraint.first(half);
  const std::string text =
      (MappedIpv4(address) ? "::ffff:" : "") + IpAddressText(address) + "/";
  if (after == bits) return text + std::to_string(ones);
  return text + IpAddressText(mask);
}

// A distinguished name as the hexadecimal of its encoding: the decoded
// text belongs to the report layer.
std::string DirectoryText(const x509::Name& name) { return HexText(name.tlv); }

// One name against the constraints of its form: an excluded subtree that
// holds it fails, and so does a non-empty permitted list that does not.
template <typename Name, typename Constraint, typename Excluded,
          typename Permitted, typename ConstraintText>
Result<void> CheckForm(std::string_view form, std::string_view shown,
                       const Name& name,
                       const std::vector<Constraint>& permitted,
                       const std::vector<Constraint>& excluded,
                       Excluded excluded_match, Permitted permitted_match,
                       ConstraintText constraint_text) {
  for (const Constraint& constraint : excluded) {
    if (excluded_match(name, constraint)) {
      return MakeError(fmt::format("{}{} {} is excluded by constraint {}",
                                   kNotAuthorized, form, QuoteText(shown),
                                   QuoteText(constraint_text(constraint))));
    }
  }
  if (permitted.empty()) return {};
  for (const Constraint& constraint : permitted) {
    if (permitted_match(name, constraint)) return {};
  }
  return MakeError(fmt::format("{}{} {} is not permitted by any constraint",
                               kNotAuthorized, form, QuoteText(shown)));
}

std::string Same(const std::string& text) { return text; }

uint64_t Pairs(size_t names, size_t permitted, size_t excluded) {
  return static_cast<uint64_t>(names) * (permitted + excluded);
}

}  // namespace

Result<void> CheckNameConstraints(const x509::Certificate& issuer,
                                  const x509::Certificate& subject,
                                  NameConstraintBudget& budget) {
  if (!issuer.name_constraints) return {};
  // A subtree this check cannot apply as RFC 5280 defines it leaves every
  // name unjudged.
  if (issuer.name_constraints->unprocessable) {
    return std::unexpected(*issuer.name_constraints->unprocessable);
  }
  const GeneralNames& permitted = issuer.name_constraints->permitted;
  const GeneralNames& excluded = issuer.name_constraints->excluded;

  static const GeneralNames kNone;
  const GeneralNames& names =
      subject.subject_alt_names ? *subject.subject_alt_names : kNone;

  std::vector<std::string> emails = names.email_addresses;
  for (const auto& rdn : subject.subject.rdns) {
    for (const auto& attribute : rdn) {
      if (std::ranges::equal(attribute.type.der, kEmailAddress)) {
        emails.push_back(attribute.value);
      }
    }
  }
  std::vector<const x509::Name*> directories;
  if (!subject.subject.rdns.empty()) directories.push_back(&subject.subject);
  for (const x509::Name& name : names.directory_names) {
    directories.push_back(&name);
  }

  // The whole work of this check is known before it starts.
  const uint64_t pairs =
      Pairs(names.dns_names.size(), permitted.dns_names.size(),
            excluded.dns_names.size()) +
      Pairs(emails.size(), permitted.email_addresses.size(),
            excluded.email_addresses.size()) +
      Pairs(names.ip_addresses.size(), permitted.ip_addresses.size(),
            excluded.ip_addresses.size()) +
      Pairs(names.uris.size(), permitted.uris.size(), excluded.uris.size()) +
      Pairs(directories.size(), permitted.directory_names.size(),
            excluded.directory_names.size());
  if (pairs > budget.remaining) {
    budget.remaining = 0;
    return MakeError(
        fmt::format("x509: too many name constraint comparisons (limit {})",
                    kMaxNameConstraintComparisons));
  }
  budget.remaining -= pairs;

  // Name forms this program does not read cannot be judged against
  // constraints of those forms.
  if (names.other_forms != 0 &&
      (permitted.other_forms != 0 || excluded.other_forms != 0)) {
    return MakeError(std::string(kUnconstrained) +
                     "a name form this program does not check");
  }

  for (const std::string& dns : names.dns_names) {
    if (!IsCheckableDnsName(dns)) {
      return MakeError(fmt::format("{}DNS name {} cannot be checked",
                                   kUnconstrained, QuoteText(dns)));
    }
    if (auto r = CheckForm(
            "DNS name", dns, dns, permitted.dns_names, excluded.dns_names,
            [](const std::string& n, const std::string& c) {
              return DomainExcluded(n, c);
            },
            [](const std::string& n, const std::string& c) {
              return DomainMatches(n, c);
            },
            Same);
        !r) {
      return r;
    }
  }

  if (!permitted.email_addresses.empty() || !excluded.email_addresses.empty()) {
    auto matches = [](const Mailbox& b, const std::string& c) {
      return MailboxMatches(b, c);
    };
    for (const std::string& email : emails) {
      auto box = ParseMailbox(email);
      if (!box) {
        return MakeError(fmt::format("{}email address {} cannot be checked",
                                     kUnconstrained, QuoteText(email)));
      }
      if (auto r =
              CheckForm("email address", email, *box, permitted.email_addresses,
                        excluded.email_addresses, matches, matches, Same);
          !r) {
        return r;
      }
    }
  }

  for (const ByteView ip : names.ip_addresses) {
    if (auto r = CheckForm("IP address", IpAddressText(ip), ip,
                           permitted.ip_addresses, excluded.ip_addresses,
                           IpMatches, IpMatches, IpConstraintText);
        !r) {
      return r;
    }
  }

  if (!permitted.uris.empty() || !excluded.uris.empty()) {
    auto matches = [](const std::string& h, const std::string& c) {
      return UriHostMatches(h, c);
    };
    for (const std::string& uri : names.uris) {
      auto host = UriHost(uri);
      if (!host) {
        return MakeError(fmt::format("{}URI {} has no host name to check",
                                     kUnconstrained, QuoteText(uri)));
      }
      if (auto r = CheckForm("URI", uri, *host, permitted.uris, excluded.uris,
                             matches, matches, Same);
          !r) {
        return r;
      }
    }
  }

  if (!permitted.directory_names.empty() || !excluded.directory_names.empty()) {
    std::vector<PreparedName> prepared_permitted;
    std::vector<PreparedName> prepared_excluded;
    for (const x509::Name& name : permitted.directory_names) {
      prepared_permitted.push_back(PrepareName(name));
    }
    for (const x509::Name& name : excluded.directory_names) {
      prepared_excluded.push_back(PrepareName(name));
    }
    for (const x509::Name* name : directories) {
      const PreparedName prepared = PrepareName(*name);
      // A value that cannot be prepared could be equal, under the
      // matching rules, to an excluded one written another way.
      if (prepared.has_unprepared_value) {
        return MakeError(fmt::format("{}directory name {} cannot be checked",
                                     kUnconstrained,
                                     QuoteText(DirectoryText(*name))));
      }
      for (size_t i = 0; i < prepared_excluded.size(); ++i) {
        if (NameInSubtree(prepared, prepared_excluded[i])) {
          return MakeError(fmt::format(
              "{}directory name {} is excluded by constraint {}",
              kNotAuthorized, QuoteText(DirectoryText(*name)),
              QuoteText(DirectoryText(excluded.directory_names[i]))));
        }
      }
      if (prepared_permitted.empty()) continue;
      const bool allowed = std::ranges::any_of(
          prepared_permitted,
          [&](const PreparedName& c) { return NameInSubtree(prepared, c); });
      if (!allowed) {
        return MakeError(fmt::format(
            "{}directory name {} is not permitted by any constraint",
            kNotAuthorized, QuoteText(DirectoryText(*name))));
      }
    }
  }
  return {};
}

Result<void> CheckNameConstraints(const x509::Certificate& issuer,
                                  const x509::Certificate& subject) {
  NameConstraintBudget budget;
  return CheckNameConstraints(issuer, subject, budget);
}

}  // namespace varquil::verify

#include "verify/name_constraints.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "cli/quote.h"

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

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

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

// dNSName constraints (RFC 5280 4.2.1.10): "example.com" covers the domain
// and every host below it; ".example.com" only the hosts below it; an empty
// constraint covers every name.
bool DomainMatches(std::string_view name, std::string_view constraint) {
  if (constraint.empty()) return true;
  if (constraint.front() == '.') {
    return name.size() > constraint.size() &&
           EndsWithIgnoringCase(name, constraint);
  }
  if (EqualsIgnoringCase(name, constraint)) return true;
  return name.size() > constraint.size() &&
         name[name.size() - constraint.size() - 1] == '.' &&
         EndsWithIgnoringCase(name, constraint);
}

// uniformResourceIdentifier constraints apply to the host: ".example.com"
// covers the hosts below the domain, "host.example.com" that host alone.
bool UriHostMatches(std::string_view host, std::string_view constraint) {
  if (constraint.empty()) return true;
  if (constraint.front() == '.') {
    return host.size() > constraint.size() &&
           EndsWithIgnoringCase(host, constraint);
  }
  return EqualsIgnoringCase(host, constraint);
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
           EqualsIgnoringCase(wanted->domain, box.domain);
  }
  if (!constraint.empty() && constraint.front() == '.') {
    return box.domain.size() > constraint.size() &&
           EndsWithIgnoringCase(box.domain, constraint);
  }
  return constraint.empty() || EqualsIgnoringCase(box.domain, constraint);
}

// The host of an absolute URI with an authority; nullopt when it has none
// or the host is an IP literal, which URI constraints do not describe.
std::optional<std::string_view> UriHost(std::string_view uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = uri.substr(colon + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with('[')) return std::nullopt;
  std::string_view host = authority.substr(0, authority.find(':'));
  if (!IsCheckableDomain(host)) return std::nullopt;
  if (std::ranges::all_of(host, [](char c) {
        return c == '.' || std::isdigit(static_cast<unsigned char>(c));
      })) {
    return std::nullopt;
  }
  return host;
}

// iPAddress constraints hold the address and then the mask.
bool IpMatches(const Bytes& address, const Bytes& constraint) {
  if (constraint.size() != 2 * address.size()) return false;
  for (size_t i = 0; i < address.size(); ++i) {
    const uint8_t mask = constraint[address.size() + i];
    if ((address[i] & mask) != (constraint[i] & mask)) return false;
  }
  return true;
}

// directoryName constraints: the constraint's RDNs begin the name.
bool DirectoryMatches(const x509::Name& name, const x509::Name& constraint) {
  if (constraint.rdns.size() > name.rdns.size()) return false;
  for (size_t i = 0; i < constraint.rdns.size(); ++i) {
    const auto& a = name.rdns[i];
    const auto& b = constraint.rdns[i];
    if (a.size() != b.size()) return false;
    for (size_t j = 0; j < a.size(); ++j) {
      if (a[j].type != b[j].type || a[j].value_tlv != b[j].value_tlv) {
        return false;
      }
    }
  }
  return true;
}

// One name of one form against the constraints of that form.
template <typename Name, typename Constraint, typename Matches>
Result<void> CheckForm(std::string_view form, std::string_view shown,
                       const Name& name,
                       const std::vector<Constraint>& permitted,
                       const std::vector<Constraint>& excluded, Matches matches,
                       auto constraint_text) {
  for (const Constraint& constraint : excluded) {
    if (matches(name, constraint)) {
      return MakeError(fmt::format(
          "{}{} {} is excluded by constraint {}", kNotAuthorized, form,
          cli::QuoteText(shown), cli::QuoteText(constraint_text(constraint))));
    }
  }
  if (permitted.empty()) return {};
  for (const Constraint& constraint : permitted) {
    if (matches(name, constraint)) return {};
  }
  return MakeError(fmt::format("{}{} {} is not permitted by any constraint",
                               kNotAuthorized, form, cli::QuoteText(shown)));
}

std::string Same(const std::string& text) { return text; }

std::string HexText(ByteView bytes) {
  std::string text;
  for (uint8_t b : bytes) text += fmt::format("{:02x}", b);
  return text;
}

// An address as dotted decimal (4 bytes) or eight colon-separated groups
// (16 bytes); a constraint as address "/" mask.
std::string IpText(const Bytes& bytes) {
  auto address = [](ByteView part) {
    std::string text;
    if (part.size() == 4) {
      for (size_t i = 0; i < 4; ++i) {
        text += fmt::format("{}{}", i == 0 ? "" : ".", part[i]);
      }
    } else {
      for (size_t i = 0; i + 1 < part.size(); i += 2) {
        text += fmt::format("{}{:x}", i == 0 ? "" : ":",
                            (part[i] << 8) | part[i + 1]);
      }
    }
    return text;
  };
  const ByteView view(bytes);
  if (bytes.size() == 4 || bytes.size() == 16) return address(view);
  if (bytes.size() == 8 || bytes.size() == 32) {
    const size_t half = bytes.size() / 2;
    return address(view.first(half)) + "/" + address(view.subspan(half));
  }
  return HexText(view);
}

// A distinguished name as the hexadecimal of its encoding: the decoded
// text belongs to the report layer.
std::string DirectoryText(const x509::Name& name) { return HexText(name.tlv); }

bool HasSanForms(const GeneralNames& names) {
  return !names.dns_names.empty() || !names.email_addresses.empty() ||
         !names.ip_addresses.empty() || !names.uris.empty() ||
         names.other_forms != 0;
}

}  // namespace

Result<void> CheckNameConstraints(const x509::Certificate& issuer,
                                  const x509::Certificate& subject) {
  if (!issuer.name_constraints) return {};
  const GeneralNames& permitted = issuer.name_constraints->permitted;
  const GeneralNames& excluded = issuer.name_constraints->excluded;

  if (!subject.subject_alt_names &&
      (HasSanForms(permitted) || HasSanForms(excluded))) {
    return MakeError(
        "x509: issuer has name constraints but leaf doesn't have a SAN "
        "extension");
  }
  static const GeneralNames kNone;
  const GeneralNames& names =
      subject.subject_alt_names ? *subject.subject_alt_names : kNone;

  // Name forms this program does not read cannot be judged against
  // constraints of those forms.
  if (names.other_forms != 0 &&
      (permitted.other_forms != 0 || excluded.other_forms != 0)) {
    return MakeError(std::string(kUnconstrained) +
                     "a name form this program does not check");
  }

  for (const std::string& dns : names.dns_names) {
    if (!IsCheckableDomain(dns)) {
      return MakeError(fmt::format("{}DNS name {} cannot be checked",
                                   kUnconstrained, cli::QuoteText(dns)));
    }
    if (auto r = CheckForm("DNS name", dns, dns, permitted.dns_names,
                           excluded.dns_names, DomainMatches, Same);
        !r) {
      return r;
    }
  }

  std::vector<std::string> emails = names.email_addresses;
  for (const auto& rdn : subject.subject.rdns) {
    for (const auto& attribute : rdn) {
      if (std::ranges::equal(attribute.type.der, kEmailAddress)) {
        emails.push_back(attribute.value);
      }
    }
  }
  for (const std::string& email : emails) {
    const bool constrained =
        !permitted.email_addresses.empty() || !excluded.email_addresses.empty();
    if (!constrained) break;
    auto box = ParseMailbox(email);
    if (!box) {
      return MakeError(fmt::format("{}email address {} cannot be checked",
                                   kUnconstrained, cli::QuoteText(email)));
    }
    if (auto r = CheckForm(
            "email address", email, *box, permitted.email_addresses,
            excluded.email_addresses,
            [](const Mailbox& b, const std::string& c) {
              return MailboxMatches(b, c);
            },
            Same);
        !r) {
      return r;
    }
  }

  for (const Bytes& ip : names.ip_addresses) {
    if (auto r = CheckForm("IP address", IpText(ip), ip, permitted.ip_addresses,
                           excluded.ip_addresses, IpMatches, IpText);
        !r) {
      return r;
    }
  }

  for (const std::string& uri : names.uris) {
    if (permitted.uris.empty() && excluded.uris.empty()) break;
    auto host = UriHost(uri);
    if (!host) {
      return MakeError(fmt::format("{}URI {} has no host name to check",
                                   kUnconstrained, cli::QuoteText(uri)));
    }
    if (auto r = CheckForm(
            "URI", uri, *host, permitted.uris, excluded.uris,
            [](std::string_view h, const std::string& c) {
              return UriHostMatches(h, c);
            },
            Same);
        !r) {
      return r;
    }
  }

  std::vector<const x509::Name*> directories;
  if (!subject.subject.rdns.empty()) directories.push_back(&subject.subject);
  for (const x509::Name& name : names.directory_names) {
    directories.push_back(&name);
  }
  for (const x509::Name* name : directories) {
    if (auto r = CheckForm("directory name", DirectoryText(*name), *name,
                           permitted.directory_names, excluded.directory_names,
                           DirectoryMatches, DirectoryText);
        !r) {
      return r;
    }
  }
  return {};
}

}  // namespace varquil::verify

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
#include "x509/oids.h"

namespace varquil::verify {
namespace {

using x509::GeneralNames;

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

// A host name of a mailbox or a URI: a checkable domain of letters,
// digits, '-' and '_'.
bool IsCheckableHostName(std::string_view name) {
  return IsCheckableDomain(name) && std::ranges::all_of(name, [](char c) {
           return IsAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_';
         });
}

// Whether `host` lies below the domain `dotted_domain`, written with its
// leading dot (".example.com"): a host of it, not the domain itself.
bool IsBelowDottedDomain(std::string_view host,
                         std::string_view dotted_domain) {
  return host.size() > dotted_domain.size() &&
         EndsWithIgnoringAsciiCase(host, dotted_domain);
}

// dNSName constraints (RFC 5280 4.2.1.10): "example.com" covers the domain
// and every host below it; ".example.com" only the hosts below it; an empty
// constraint covers every name.
bool DomainMatches(std::string_view name, std::string_view constraint) {
  if (constraint.empty()) return true;
  if (constraint.front() == '.') return IsBelowDottedDomain(name, constraint);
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
  if (constraint.front() == '.') return IsBelowDottedDomain(host, constraint);
  return EqualsIgnoringAsciiCase(host, constraint);
}

// An rfc822Name, a Mailbox of RFC 5321 4.1.2: a local part (a dot-string
// of atoms, or a quoted string) "@" a host name. `local` is the local
// part's value, a quoted string's quotes and escapes taken away, so that
// two spellings of one mailbox compare equal.
struct Mailbox {
  std::string local;
  std::string_view domain;
};

// RFC 5322 3.2.3 atext.
bool IsAtomCharacter(char c) {
  return IsAsciiAlphanumeric(c) ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) !=
             std::string_view::npos;
}

// The value of the local part at the start of `text`, which is advanced
// past it; nullopt when `text` does not start with one.
std::optional<std::string> ReadLocalPart(std::string_view& text) {
  std::string local;
  if (text.starts_with('"')) {
    // Quoted-string = DQUOTE *( qtextSMTP / "\" %d32-126 ) DQUOTE
    for (size_t i = 1; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        text.remove_prefix(i + 1);
        return local;
      }
      if (c == '\\') {
        if (++i == text.size() || text[i] < 0x20 || text[i] > 0x7e) break;
        local += text[i];
      } else if (c >= 0x20 && c <= 0x7e) {
        local += c;
      } else {
        break;
      }
    }
    return std::nullopt;
  }
  // Dot-string = Atom *("." Atom)
  size_t end = 0;
  while (end < text.size() &&
         (IsAtomCharacter(text[end]) || text[end] == '.')) {
    ++end;
  }
  local = text.substr(0, end);
  if (local.empty() || local.front() == '.' || local.back() == '.' ||
      local.find("..") != std::string::npos) {
    return std::nullopt;
  }
  text.remove_prefix(end);
  return local;
}

// Nullopt when `address` is not a mailbox this check can judge: it breaks
// the grammar (a second unquoted '@' say, which a reader could take either
// way), or its domain is an address literal.
std::optional<Mailbox> ParseMailbox(std::string_view address) {
  auto local = ReadLocalPart(address);
  if (!local || !address.starts_with('@')) return std::nullopt;
  address.remove_prefix(1);
  if (!IsCheckableHostName(address)) return std::nullopt;
  return Mailbox{std::move(*local), address};
}

// rfc822Name constraints: a whole mailbox, a host ("example.com": mail at
// that host), or a domain (".example.com": mail at any host below it); an
// empty one covers every mailbox.
struct MailboxConstraint {
  std::string_view text;
  std::optional<Mailbox> mailbox;  // for a whole mailbox
};

// Nullopt when `text` is of none of the forms.
std::optional<MailboxConstraint> ReadMailboxConstraint(std::string_view text) {
  if (text.find('@') != std::string_view::npos) {
    auto mailbox = ParseMailbox(text);
    if (!mailbox) return std::nullopt;
    return MailboxConstraint{text, std::move(mailbox)};
  }
  const std::string_view host = text.starts_with('.') ? text.substr(1) : text;
  if (!text.empty() && !IsCheckableHostName(host)) return std::nullopt;
  return MailboxConstraint{text, std::nullopt};
}

bool MailboxMatches(const Mailbox& box, const MailboxConstraint& constraint) {
  if (constraint.mailbox) {
    return constraint.mailbox->local == box.local &&
           EqualsIgnoringAsciiCase(constraint.mailbox->domain, box.domain);
  }
  const std::string_view text = constraint.text;
  if (text.starts_with('.')) return IsBelowDottedDomain(box.domain, text);
  return text.empty() || EqualsIgnoringAsciiCase(box.domain, text);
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
      host += static_cast<char>(HexByteValue(encoded[i + 1], encoded[i + 2]));
      i += 2;
    } else {
      host += encoded[i];
    }
  }
  if (!IsCheckableHostName(host)) return std::nullopt;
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

// A constraint as address "/" prefix length, or address "/" mask when the
// mask's ones do not all lead.
std::string IpConstraintText(ByteView constraint) {
  if (constraint.size() != 8 && constraint.size() != 32) {
    return LowerHex(constraint);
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
std::string DirectoryText(const x509::Name& name) { return LowerHex(name.tlv); }

// How the names and constraints of one form are read and matched. Each
// form's rules give:
//   kForm                    how messages call a name of the form;
//   kReadWithoutConstraints  whether a name must read as its form even
//                            when there is no constraint of the form;
//   kUnreadable              what a message says of a name that does not;
//   Text(x)                  a name or a constraint as messages show it;
//   ReadName(name)           the name as the matchers take it, nullopt
//                            when it does not read as the form;
//   ReadConstraint(c)        likewise for a constraint;
//   Excluded(name, c), Permitted(name, c)
//                            whether the subtree of c holds the name.
//
// Checks each name against the constraints of its form, read as that
// form: a name that does not read fails, and so does every name while a
// constraint does not; then an excluded subtree that holds the name fails
// it, and so does a non-empty permitted list that does not.
template <typename Rules, typename NameIn, typename ConstraintIn>
Result<void> CheckForm(const std::vector<NameIn>& names,
                       const std::vector<ConstraintIn>& permitted,
                       const std::vector<ConstraintIn>& excluded) {
  if (permitted.empty() && excluded.empty() &&
      !Rules::kReadWithoutConstraints) {
    return {};
  }
  using Constraint =
      typename std::invoke_result_t<decltype(Rules::ReadConstraint),
                                    const ConstraintIn&>::value_type;
  std::vector<Constraint> read_permitted;
  std::vector<Constraint> read_excluded;
  std::optional<std::string> unreadable;  // the first constraint that is not
  for (auto [from, to] : {std::pair{&excluded, &read_excluded},
                          std::pair{&permitted, &read_permitted}}) {
    for (const ConstraintIn& constraint : *from) {
      if (auto value = Rules::ReadConstraint(constraint)) {
        to->push_back(std::move(*value));
      } else if (!unreadable) {
        unreadable = std::string(Rules::Text(constraint));
      }
    }
  }
  for (const NameIn& name_in : names) {
    const std::string shown = QuoteText(Rules::Text(name_in));
    const auto name = Rules::ReadName(name_in);
    if (!name) {
      return MakeError(fmt::format("{}{} {} {}", kUnconstrained, Rules::kForm,
                                   shown, Rules::kUnreadable));
    }
    if (unreadable) {
      return MakeError(fmt::format(
          "{}{} {} cannot be checked against constraint {}", kUnconstrained,
          Rules::kForm, shown, QuoteText(*unreadable)));
    }
    for (const Constraint& constraint : read_excluded) {
      if (Rules::Excluded(*name, constraint)) {
        return MakeError(fmt::format("{}{} {} is excluded by constraint {}",
                                     kNotAuthorized, Rules::kForm, shown,
                                     QuoteText(Rules::Text(constraint))));
      }
    }
    if (read_permitted.empty()) continue;
    if (std::ranges::none_of(read_permitted, [&](const Constraint& c) {
          return Rules::Permitted(*name, c);
        })) {
      return MakeError(fmt::format("{}{} {} is not permitted by any constraint",
                                   kNotAuthorized, Rules::kForm, shown));
    }
  }
  return {};
}

// A constraint of a host-name form (DNS, URI): empty (every name), a
// domain, or a domain after a '.' (the hosts below it), the domain as
// `is_domain` wants it.
std::optional<std::string_view> ReadDomainConstraint(
    std::string_view constraint, bool (*is_domain)(std::string_view)) {
  const std::string_view domain =
      constraint.starts_with('.') ? constraint.substr(1) : constraint;
  if (!constraint.empty() && !is_domain(domain)) return std::nullopt;
  return constraint;
}

// What the rules of most forms share: names and constraints of text, shown
// as they stand, read only under constraints of their form.
struct TextFormRules {
  static constexpr bool kReadWithoutConstraints = false;
  static constexpr std::string_view kUnreadable = "cannot be checked";
  static std::string_view Text(std::string_view text) { return text; }
};

// dNSName: a host name, or a wildcard over one label; a constraint names
// no wildcard. A name that cannot be read fails under name constraints of
// any form.
struct DnsRules : TextFormRules {
  static constexpr std::string_view kForm = "DNS name";
  static constexpr bool kReadWithoutConstraints = true;
  static std::optional<std::string_view> ReadName(std::string_view name) {
    if (!IsCheckableDnsName(name)) return std::nullopt;
    return name;
  }
  static std::optional<std::string_view> ReadConstraint(std::string_view c) {
    return ReadDomainConstraint(c, [](std::string_view domain) {
      return IsCheckableDomain(domain) &&
             domain.find('*') == std::string_view::npos;
    });
  }
  static bool Excluded(std::string_view name, std::string_view c) {
    return DomainExcluded(name, c);
  }
  static bool Permitted(std::string_view name, std::string_view c) {
    return DomainMatches(name, c);
  }
};

// rfc822Name, which the emailAddress attributes of a subject name are too.
struct EmailRules : TextFormRules {
  static constexpr std::string_view kForm = "email address";
  using TextFormRules::Text;
  static std::string_view Text(const MailboxConstraint& c) { return c.text; }
  static std::optional<Mailbox> ReadName(std::string_view name) {
    return ParseMailbox(name);
  }
  static std::optional<MailboxConstraint> ReadConstraint(std::string_view c) {
    return ReadMailboxConstraint(c);
  }
  static bool Excluded(const Mailbox& box, const MailboxConstraint& c) {
    return MailboxMatches(box, c);
  }
  static bool Permitted(const Mailbox& box, const MailboxConstraint& c) {
    return MailboxMatches(box, c);
  }
};

// iPAddress: 4 or 16 bytes; a constraint, an address and its mask.
struct IpRules : TextFormRules {
  static constexpr std::string_view kForm = "IP address";
  // A constraint as address and mask, anything else as an address.
  static std::string Text(ByteView bytes) {
    return bytes.size() == 8 || bytes.size() == 32 ? IpConstraintText(bytes)
                                                   : IpAddressText(bytes);
  }
  static std::optional<ByteView> ReadName(ByteView name) {
    if (name.size() != 4 && name.size() != 16) return std::nullopt;
    return name;
  }
  static std::optional<ByteView> ReadConstraint(ByteView c) {
    if (c.size() != 8 && c.size() != 32) return std::nullopt;
    return c;
  }
  static bool Excluded(ByteView ip, ByteView c) { return IpMatches(ip, c); }
  static bool Permitted(ByteView ip, ByteView c) { return IpMatches(ip, c); }
};

// uniformResourceIdentifier: the host of the URI.
struct UriRules : TextFormRules {
  static constexpr std::string_view kForm = "URI";
  static constexpr std::string_view kUnreadable = "has no host name to check";
  static std::optional<std::string> ReadName(std::string_view uri) {
    return UriHost(uri);
  }
  static std::optional<std::string_view> ReadConstraint(std::string_view c) {
    return ReadDomainConstraint(c, IsCheckableHostName);
  }
  static bool Excluded(std::string_view host, std::string_view c) {
    return UriHostMatches(host, c);
  }
  static bool Permitted(std::string_view host, std::string_view c) {
    return UriHostMatches(host, c);
  }
};

// directoryName, the subject name among them: names compared as RFC 5280
// 7.1 says. A value that cannot be prepared could equal, under the
// matching rules, one written another way, on either side.
struct DirectoryRules : TextFormRules {
  struct Prepared {
    const x509::Name* name;
    PreparedName prepared;
  };
  static constexpr std::string_view kForm = "directory name";
  static std::string Text(const x509::Name* name) {
    return DirectoryText(*name);
  }
  static std::string Text(const x509::Name& name) {
    return DirectoryText(name);
  }
  static std::string Text(const Prepared& c) { return DirectoryText(*c.name); }
  static std::optional<Prepared> ReadName(const x509::Name* name) {
    Prepared out{name, PrepareName(*name)};
    if (out.prepared.has_unprepared_value) return std::nullopt;
    return out;
  }
  static std::optional<Prepared> ReadConstraint(const x509::Name& name) {
    return ReadName(&name);
  }
  static bool Excluded(const Prepared& name, const Prepared& base) {
    return NameInSubtree(name.prepared, base.prepared);
  }
  static bool Permitted(const Prepared& name, const Prepared& base) {
    return Excluded(name, base);
  }
};

// The names of a certificate that constraints judge, by form.
struct SubjectNames {
  const GeneralNames& alt_names;  // subjectAltName, or none
  // Those of subjectAltName, then the emailAddress attributes of the
  // subject name.
  std::vector<std::string_view> emails;
  std::vector<const x509::Name*> directories;
};

SubjectNames NamesOf(const x509::Certificate& subject) {
  SubjectNames out{subject.subject_alt_names.value_or_empty(), {}, {}};
  out.emails = out.alt_names.email_addresses;
  for (const auto& rdn : subject.subject.rdns) {
    for (const auto& attribute : rdn) {
      if (std::ranges::equal(attribute.type.der, x509::oids::kEmailAddress)) {
        out.emails.push_back(attribute.value_text);
      }
    }
  }
  if (!subject.subject.rdns.empty()) {
    out.directories.push_back(&subject.subject);
  }
  for (const x509::Name& name : out.alt_names.directory_names) {
    out.directories.push_back(&name);
  }
  return out;
}

uint64_t Pairs(size_t names, size_t permitted, size_t excluded) {
  return static_cast<uint64_t>(names) * (permitted + excluded);
}

// The whole work of a check is known before it starts: it is taken from
// the budget, or refused when the budget has not that much left.
Result<void> Spend(const SubjectNames& names, const GeneralNames& permitted,
                   const GeneralNames& excluded, NameConstraintBudget& budget) {
  const GeneralNames& alt = names.alt_names;
  const uint64_t pairs =
      Pairs(alt.dns_names.size(), permitted.dns_names.size(),
            excluded.dns_names.size()) +
      Pairs(names.emails.size(), permitted.email_addresses.size(),
            excluded.email_addresses.size()) +
      Pairs(alt.ip_addresses.size(), permitted.ip_addresses.size(),
            excluded.ip_addresses.size()) +
      Pairs(alt.uris.size(), permitted.uris.size(), excluded.uris.size()) +
      Pairs(names.directories.size(), permitted.directory_names.size(),
            excluded.directory_names.size());
  if (pairs > budget.remaining) {
    budget.remaining = 0;
    return MakeError(
        fmt::format("x509: too many name constraint comparisons (limit {})",
                    kMaxNameConstraintComparisons));
  }
  budget.remaining -= pairs;
  return {};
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
  const SubjectNames names = NamesOf(subject);
  if (auto r = Spend(names, permitted, excluded, budget); !r) return r;

  // Name forms this program does not read cannot be judged against
  // constraints of those forms.
  if (names.alt_names.other_forms != 0 &&
      (permitted.other_forms != 0 || excluded.other_forms != 0)) {
    return MakeError(std::string(kUnconstrained) +
                     "a name form this program does not check");
  }
  const GeneralNames& alt = names.alt_names;
  if (auto r = CheckForm<DnsRules>(alt.dns_names, permitted.dns_names,
                                   excluded.dns_names);
      !r) {
    return r;
  }
  if (auto r = CheckForm<EmailRules>(names.emails, permitted.email_addresses,
                                     excluded.email_addresses);
      !r) {
    return r;
  }
  if (auto r = CheckForm<IpRules>(alt.ip_addresses, permitted.ip_addresses,
                                  excluded.ip_addresses);
      !r) {
    return r;
  }
  if (auto r = CheckForm<UriRules>(alt.uris, permitted.uris, excluded.uris);
      !r) {
    return r;
  }
  return CheckForm<DirectoryRules>(names.directories, permitted.directory_names,
                                   excluded.directory_names);
}

Result<void> CheckNameConstraints(const x509::Certificate& issuer,
                                  const x509::Certificate& subject) {
  NameConstraintBudget budget;
  return CheckNameConstraints(issuer, subject, budget);
}

}  // namespace varquil::verify

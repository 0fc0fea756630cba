#include "report/value_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "asn1/der.h"
#include "base/utf8.h"
#include "report/report_tree.h"
#include "url/url.h"

namespace varquil::report {
namespace {

using x509::Oid;

struct NamedOid {
  std::string_view dotted;
  std::string_view name;
};

// Looks `oid` up in `table`; nullopt when it is not listed.
template <size_t N>
std::optional<std::string_view> Lookup(const std::array<NamedOid, N>& table,
                                       const Oid& oid) {
  for (const NamedOid& entry : table) {
    if (Oid::FromString(entry.dotted) == oid) return entry.name;
  }
  return std::nullopt;
}

constexpr std::string_view kRsaPss = "1.2.840.113549.1.1.10";
constexpr std::string_view kEd25519 = "1.3.101.112";
constexpr std::string_view kMgf1 = "1.2.840.113549.1.1.8";

constexpr std::array<NamedOid, 13> kSignatureAlgorithms = {{
    {"1.2.840.113549.1.1.4", "MD5-RSA"},
    {"1.2.840.113549.1.1.5", "SHA1-RSA"},
    {"1.3.14.3.2.29", "SHA1-RSA"},
    {"1.2.840.113549.1.1.11", "SHA256-RSA"},
    {"1.2.840.113549.1.1.12", "SHA384-RSA"},
    {"1.2.840.113549.1.1.13", "SHA512-RSA"},
    {"1.2.840.10040.4.3", "DSA-SHA1"},
    {"2.16.840.1.101.3.4.3.2", "DSA-SHA256"},
    {"1.2.840.10045.4.1", "ECDSA-SHA1"},
    {"1.2.840.10045.4.3.2", "ECDSA-SHA256"},
    {"1.2.840.10045.4.3.3", "ECDSA-SHA384"},
    {"1.2.840.10045.4.3.4", "ECDSA-SHA512"},
    {kEd25519, "Ed25519"},
}};

// The RSASSA-PSS parameter sets that get a name: hash, salt length, name.
struct PssVariant {
  std::string_view hash;
  int64_t salt_length;
  std::string_view name;
};
constexpr std::array<PssVariant, 3> kPssVariants = {{
    {"2.16.840.1.101.3.4.2.1", 32, "SHA256-RSAPSS"},
    {"2.16.840.1.101.3.4.2.2", 48, "SHA384-RSAPSS"},
    {"2.16.840.1.101.3.4.2.3", 64, "SHA512-RSAPSS"},
}};

constexpr std::array<NamedOid, 4> kPublicKeyAlgorithms = {{
    {"1.2.840.113549.1.1.1", "RSA"},
    {"1.2.840.10040.4.1", "DSA"},
    {"1.2.840.10045.2.1", "ECDSA"},
    {kEd25519, "Ed25519"},
}};

constexpr std::string_view kUnknownAlgorithm = "0";

// AlgorithmIdentifier ::= SEQUENCE { algorithm OID, parameters ANY }
// for a hash function, whose parameters must be absent or NULL. Returns the
// OID's content, or nullopt when the element is anything else.
std::optional<ByteView> ReadHashAlgorithm(asn1::Parser& parser) {
  asn1::Parser identifier;
  if (!parser.ReadSequence(&identifier)) return std::nullopt;
  auto oid = identifier.ReadOid();
  if (!oid) return std::nullopt;
  if (identifier.HasMore() && !identifier.ReadNull()) return std::nullopt;
  if (identifier.HasMore()) return std::nullopt;
  return *oid;
}

// The fields of RSASSA-PSS-params (RFC 4055 3.1). An absent hash stands for
// the SHA-1 default, which no named variant uses.
struct PssParameters {
  std::optional<ByteView> hash;
  std::optional<ByteView> mask_gen_hash;  // MGF1's hash; absent: SHA-1
  int64_t salt_length = 20;
  int64_t trailer_field = 1;
};

// Reads the parameters' whole encoding; nullopt when it is not a well-formed
// RSASSA-PSS-params with nothing after it.
std::optional<PssParameters> ParsePssParameters(ByteView encoding) {
  asn1::Parser outer(encoding);
  asn1::Parser params;
  if (!outer.ReadSequence(&params) || outer.HasMore()) return std::nullopt;
  PssParameters result;
  asn1::Parser field;

  // hashAlgorithm [0] HashAlgorithm DEFAULT sha1
  auto present = params.ReadOptionalConstructed(
      asn1::ContextSpecificConstructed(0), &field);
  if (!present) return std::nullopt;
  if (*present) {
    result.hash = ReadHashAlgorithm(field);
    if (!result.hash || field.HasMore()) return std::nullopt;
  }

  // maskGenAlgorithm [1] MaskGenAlgorithm DEFAULT mgf1SHA1
  //   MaskGenAlgorithm ::= SEQUENCE { OID id-mgf1, HashAlgorithm }
  present = params.ReadOptionalConstructed(asn1::ContextSpecificConstructed(1),
                                           &field);
  if (!present) return std::nullopt;
  if (*present) {
    asn1::Parser mask_gen;
    if (!field.ReadSequence(&mask_gen) || field.HasMore()) return std::nullopt;
    auto mask_gen_oid = mask_gen.ReadOid();
    // Only MGF1 can give a name, so another function ends the reading.
    if (!mask_gen_oid ||
        !std::ranges::equal(*mask_gen_oid, Oid::FromString(kMgf1).der)) {
      return std::nullopt;
    }
    result.mask_gen_hash = ReadHashAlgorithm(mask_gen);
    if (!result.mask_gen_hash || mask_gen.HasMore()) return std::nullopt;
  }

  // saltLength [2] INTEGER DEFAULT 20
  present = params.ReadOptionalConstructed(asn1::ContextSpecificConstructed(2),
                                           &field);
  if (!present) return std::nullopt;
  if (*present) {
    auto salt_length = field.ReadSmallInteger();
    if (!salt_length || field.HasMore()) return std::nullopt;
    result.salt_length = *salt_length;
  }

  // trailerField [3] TrailerField DEFAULT trailerFieldBC (1)
  present = params.ReadOptionalConstructed(asn1::ContextSpecificConstructed(3),
                                           &field);
  if (!present) return std::nullopt;
  if (*present) {
    auto trailer_field = field.ReadSmallInteger();
    if (!trailer_field || field.HasMore()) return std::nullopt;
    result.trailer_field = *trailer_field;
  }

  if (params.HasMore()) return std::nullopt;
  return result;
}

std::string_view PssName(const std::optional<Bytes>& parameters) {
  if (!parameters) return kUnknownAlgorithm;
  const std::optional<PssParameters> pss = ParsePssParameters(*parameters);
  if (!pss || !pss->hash || !pss->mask_gen_hash || pss->trailer_field != 1) {
    return kUnknownAlgorithm;
  }
  for (const PssVariant& variant : kPssVariants) {
    const Bytes hash = Oid::FromString(variant.hash).der;
    if (std::ranges::equal(*pss->hash, hash) &&
        std::ranges::equal(*pss->mask_gen_hash, hash) &&
        pss->salt_length == variant.salt_length) {
      return variant.name;
    }
  }
  return kUnknownAlgorithm;
}

// RFC 3986 3.3: pchar and "/". A "%" always starts a valid escape in a path
// that the URL reader accepted, so it stays as well.
bool StandsInPath(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c >= '0' && c <= '9')) {
    return true;
  }
  return std::string_view("-._~!$&'()*+,;=:@/%").find(c) !=
         std::string_view::npos;
}

}  // namespace

std::string SerialNumberText(const std::optional<Bytes>& serial) {
  if (!serial) return "<nil>";
  return asn1::IntegerToDecimal(*serial);
}

std::string TimeText(std::chrono::sys_seconds time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} +0000 UTC",
                     static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count());
}

std::string SignatureAlgorithmName(const x509::AlgorithmIdentifier& algorithm) {
  if (algorithm.algorithm == Oid::FromString(kRsaPss)) {
    return std::string(PssName(algorithm.parameters));
  }
  if (algorithm.algorithm == Oid::FromString(kEd25519) &&
      algorithm.parameters) {
    return std::string(kUnknownAlgorithm);
  }
  return std::string(Lookup(kSignatureAlgorithms, algorithm.algorithm)
                         .value_or(kUnknownAlgorithm));
}

std::string PublicKeyAlgorithmName(const x509::AlgorithmIdentifier& algorithm) {
  return std::string(Lookup(kPublicKeyAlgorithms, algorithm.algorithm)
                         .value_or(kUnknownAlgorithm));
}

std::string IpAddressText(ByteView address) {
  static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0,    0,
                                                0, 0, 0, 0, 0xff, 0xff};
  if (address.size() == 16 &&
      std::ranges::equal(address.first(12), kMappedPrefix)) {
    address = address.last(4);
  }
  if (address.size() == 4) {
    return fmt::format("{}.{}.{}.{}", address[0], address[1], address[2],
                       address[3]);
  }
  if (address.size() != 16) {
    std::string text = "?";
    for (uint8_t byte : address) text += fmt::format("{:02x}", byte);
    return text;
  }

  std::array<uint16_t, 8> groups;
  for (size_t i = 0; i < groups.size(); ++i) {
    groups[i] = static_cast<uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
  }
  // RFC 5952 4.2: the longest run of two or more zero groups, the first one
  // on a tie, becomes "::".
  size_t best_start = groups.size();
  size_t best_length = 1;
  for (size_t i = 0; i < groups.size();) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < groups.size() && groups[end] == 0) ++end;
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }

  std::string text;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i == best_start) {
      text += "::";
      i += best_length - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    text += fmt::format("{:x}", groups[i]);
  }
  return text;
}

std::string UriText(std::string_view uri) {
  const Result<url::Url> parsed = url::Parse(uri);
  if (!parsed) return std::string(uri);

  // The raw text is cut where the URL reader cuts it: the fragment at the
  // first "#", the scheme before the first ":", the query at the first "?".
  std::string_view rest = uri;
  std::string_view fragment;  // with its "#"
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
  }
  std::string text;
  const bool has_scheme = !parsed->scheme.empty();
  if (has_scheme) {
    text = parsed->scheme + ":";
    rest.remove_prefix(parsed->scheme.size() + 1);
  }
  std::string_view query;  // with its "?"
  if (const size_t question = rest.find('?');
      question != std::string_view::npos) {
    query = rest.substr(question);
    rest = rest.substr(0, question);
  }

  if (has_scheme && !rest.starts_with('/')) {
    // scheme:opaque, which the reader does not look into.
    text += rest;
  } else {
    if (rest.starts_with("//") && (has_scheme || !rest.starts_with("///"))) {
      const size_t path_start = rest.find('/', 2);
      text += rest.substr(0, path_start);
      rest = path_start == std::string_view::npos ? std::string_view()
                                                  : rest.substr(path_start);
    }
    for (const char c : rest) {
      if (StandsInPath(c)) {
        text += c;
      } else {
        text += fmt::format("%{:02X}", static_cast<unsigned char>(c));
      }
    }
  }
  text += query;
  text += fragment;
  return text;
}

std::string DisplayText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
      shown += kReplacementCharacter;
    } else if (byte == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      shown += kReplacementCharacter;  // U+0080 to U+009F
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

std::string ListText(const std::vector<std::string>& items) {
  return fmt::format("[{}]", fmt::join(items, " "));
}

std::optional<ColouredText> ValidityStatus(
    std::chrono::sys_seconds not_before, std::chrono::sys_seconds not_after,
    std::chrono::system_clock::time_point now) {
  if (not_before < now && not_after > now) {
    return ColouredText{"Currently Valid", kGreen};
  }
  if (not_before > now) {
    return ColouredText{"Not valid yet. Valid from " + TimeText(not_before),
                        kRedBackground};
  }
  if (not_after < now) {
    return ColouredText{"Expired on " + TimeText(not_after), kRedBackground};
  }
  return std::nullopt;
}

std::vector<std::string> DnsNameItems(const std::vector<std::string>& names) {
  constexpr size_t kMaxSeparateNames = 10;
  constexpr size_t kChunkBytes = 150;
  if (names.size() <= kMaxSeparateNames) return names;
  std::vector<std::string> items;
  std::string chunk;
  for (const std::string& name : names) {
    if (chunk.size() + name.size() > kChunkBytes) {
      items.push_back(std::move(chunk));
      chunk.clear();
    }
    if (!chunk.empty()) chunk += ", ";
    chunk += name;
  }
  items.push_back(std::move(chunk));
  return items;
}

ColouredText UrlItem(std::string_view url) {
  if (url::Parse(url)) return {std::string(url)};
  return {"(invalid URL) " + std::string(url), kRed};
}

}  // namespace varquil::report

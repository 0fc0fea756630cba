/*
 * Compares parsed certificates with what openssl prints about the same files, and then pins down
 * by hand what that text leaves out. For the comparison, openssl's output is read into a small
 * record, while a set of formatters writes the parsed fields in openssl's own style, so that both
 * sides meet as strings. Further tests sort damaged input into two groups: certificates that are
 * refused outright, and certificates that stay readable with the damage noted in the record. The
 * last tests cover ownership: the byte fields of a record are views into an encoding that its
 * copies share. The fixtures come from a script, and each test asks for them by name.
 */
#include "x509/parse_certificate.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/der.h"
#include "x509/cert_fixtures.h"
#include "x509/extensions.h"

namespace varquil::x509 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using varquil::testing::CertDir;
using varquil::testing::ReadFileBytes;
using varquil::testing::ReadFileText;

// The fixtures of make_certs.sh that must parse.
const std::vector<std::string> kValidFixtures = {
    "root_rsa",    "inter_ec", "leaf_ec",          "ed25519_bmp", "rsa_pss",
    "v1_negative", "v1_zero",  "critical_unknown", "shaped_ok",
};

// A missing file fails the test here but still returns, since ASSERT cannot be used in a function
// with a result. The empty bytes then fail to parse in the caller.
Bytes Fixture(const std::string& name) {
  auto bytes = ReadFileBytes(CertDir() / (name + ".der"));
  EXPECT_TRUE(bytes) << "missing fixture " << name;
  return bytes.value_or(Bytes());
}

// The fixture's bytes are a temporary that is gone when this returns, so each test using this
// helper also relies on the record keeping its own encoding. If parsing fails, the caller goes on
// with a default record, which is why the tests assert that a field is there before they
// dereference it.
Certificate ParseFixture(const std::string& name) {
  auto cert = ParseCertificate(Fixture(name));
  EXPECT_TRUE(cert) << name << ": " << cert.error().message;
  return cert.value_or(Certificate());
}

// A final newline does not produce an extra empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Strips spaces alone, not tabs. Text made up of nothing but spaces comes back empty.
std::string Trim(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return "";
  const size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

// Keeps empty parts: "a:b:" split at ":" gives "a", "b" and "". Text without the separator comes
// back as a single part. sep must not be empty, as the search would then stay at the same position
// forever.
std::vector<std::string> Split(std::string_view text, std::string_view sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(sep, start);
    // On the last round at is npos and the length becomes huge; substr cuts it off at the end of
    // the text.
    parts.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos) break;
    start = at + sep.size();
  }
  return parts;
}

// What openssl says of one fixture.
struct OpensslView {
  std::map<std::string, std::string> fields;  // serial, notBefore, subject...
  // The version people speak of, 1 to 3, not the encoded number, which is one lower.
  int version = 0;
  std::string signature_algorithm;
  std::string public_key_algorithm;
  Bytes signature;
  struct Extension {
    std::string name;
    bool critical = false;
    // The lines printed below the extension's heading, in order and without their indentation.
    std::vector<std::string> body;  // trimmed lines
  };
  std::vector<Extension> extensions;

  // Returns the first extension printed under that name, or null. The pointer leads into
  // extensions, so it holds as long as that vector is left alone.
  const Extension* Find(std::string_view name) const {
    for (const Extension& e : extensions) {
      if (e.name == name) return &e;
    }
    return nullptr;
  }
};

// Combines two files: NAME.fields with one key=value pair per line, and NAME.txt with openssl's
// full text. The text is read line by line with a state for the part it is in, and indentation
// tells an extension's heading from its body.
OpensslView ReadOpenssl(const std::string& name) {
  OpensslView view;
  for (const std::string& line :
       Lines(ReadFileText(CertDir() / (name + ".fields")))) {
    // Splits at the first equals sign, because the values contain more of them: "subject=CN=a,O=b"
    // gives the key subject and the value "CN=a,O=b".
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      view.fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  const std::vector<std::string> lines =
      Lines(ReadFileText(CertDir() / (name + ".txt")));
  enum { kHead, kExtensions, kSignature } part = kHead;
  for (const std::string& line : lines) {
    const std::string trimmed = Trim(line);
    // A blank line gives npos, which equals neither of the indents tested below, so it cannot end
    // the extensions or start a new one.
    const size_t indent = line.find_first_not_of(' ');
    if (part == kHead) {
      if (trimmed.starts_with("Version: ")) {
        // stoi stops at the first character that is not a digit, so "3 (0x2)" reads as 3.
        view.version = std::stoi(trimmed.substr(9));
      } else if (trimmed.starts_with("Signature Algorithm: ")) {
        view.signature_algorithm = Trim(trimmed.substr(21));
      } else if (trimmed.starts_with("Public Key Algorithm: ")) {
        view.public_key_algorithm = Trim(trimmed.substr(22));
      } else if (trimmed == "X509v3 extensions:") {
        part = kExtensions;
      } else if (trimmed == "Signature Value:") {
        part = kSignature;
      }
    } else if (part == kExtensions) {
      // An indent of 4 ends the extensions. If the line is the outer "Signature Algorithm", it is
      // dropped and the state goes back to the head, where the "Signature Value:" line after it is
      // recognised. Nothing is lost, as the algorithm was already read at the top of the text.
      if (indent == 4) {
        part = trimmed == "Signature Value:" ? kSignature : kHead;
      } else if (indent == 12) {
        OpensslView::Extension extension;
        // The last colon separates the name from the critical mark: "X509v3 Key Usage: critical"
        // gives the name and true, and "X509v3 Key Usage:" gives the same name and false.
        const size_t colon = trimmed.rfind(':');
        extension.name = trimmed.substr(0, colon);
        extension.critical = Trim(trimmed.substr(colon + 1)) == "critical";
        view.extensions.push_back(extension);
      } else if (!trimmed.empty() && !view.extensions.empty()) {
        view.extensions.back().body.push_back(trimmed);
      }
    } else if (part == kSignature) {
      if (trimmed.starts_with("Signature Value:")) continue;
      for (const std::string& hex : Split(trimmed, ":")) {
        // Lines of the signature end in a colon, which leaves an empty last part; the size test
        // drops it.
        if (hex.size() == 2) {
          view.signature.push_back(
              static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
        }
      }
    }
  }
  return view;
}

// Our record, written the way openssl writes the same things.

std::string HexColons(ByteView bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    // The colon goes before each byte except the first: 0x0a 0xff becomes "0A:FF".
    if (!out.empty()) out += ':';
    out += fmt::format("{:02X}", b);
  }
  return out;
}

// A copy of bytes the record points to, for comparing by value.
Bytes Copy(ByteView bytes) { return Bytes(bytes.begin(), bytes.end()); }

// Turns views into owned bytes so that whole lists can be compared by content in one matcher.
std::vector<Bytes> Copies(const std::vector<ByteView>& views) {
  std::vector<Bytes> out;
  for (ByteView view : views) out.push_back(Copy(view));
  return out;
}

std::string SerialText(ByteView serial) {
  // Sign and magnitude, as openssl -serial prints them.
  const bool negative = !serial.empty() && (serial[0] & 0x80);
  Bytes magnitude = Copy(serial);
  if (negative) {
    // Negates by inverting the bits and adding one. For 0xff 0x7f, which is -129, inverting gives
    // 0x00 0x80 and adding one gives 0x00 0x81; without the leading zero the result is "-81".
    for (uint8_t& b : magnitude) b = static_cast<uint8_t>(~b);
    // Adds the one from the last byte backwards. The carry moves on only while a byte wraps to 0.
    for (size_t i = magnitude.size(); i-- > 0;) {
      if (++magnitude[i] != 0) break;
    }
  }
  // Drops the sign byte of a positive value, so 0x00 0x80 prints as "80". One byte is kept, so
  // that zero prints as "00" and not as nothing.
  while (magnitude.size() > 1 && magnitude[0] == 0) {
    magnitude.erase(magnitude.begin());
  }
  std::string out = negative ? "-" : "";
  for (uint8_t b : magnitude) out += fmt::format("{:02X}", b);
  return out;
}

std::string TimeText(std::chrono::sys_seconds time) {
  // floor rounds towards the past, so for dates before 1970 the rest is still a time of day from 0
  // up and not a negative one.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  return fmt::format(
      "{:04}-{:02}-{:02} {:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

// The attribute names openssl uses in a distinguished name. A type missing from the table appears
// as its dotted OID, so a fixture with a new attribute may need an entry here to match.
std::string ShortName(const Oid& type) {
  static const std::map<std::string, std::string> kNames = {
      {"2.5.4.3", "CN"},
      {"2.5.4.6", "C"},
      {"2.5.4.7", "L"},
      {"2.5.4.8", "ST"},
      {"2.5.4.10", "O"},
      {"2.5.4.11", "OU"},
      {"1.2.840.113549.1.9.1", "emailAddress"},
  };
  auto it = kNames.find(type.ToString());
  return it != kNames.end() ? it->second : type.ToString();
}

// -nameopt RFC2253: last attribute first, "+" inside an RDN.
std::string Rfc2253(const Name& name) {
  // The order is reversed both between the RDNs and within each one. C=DE, O=SAN Directory,
  // CN=Directory Name in the certificate becomes "CN=Directory Name,O=SAN Directory,C=DE". Values
  // go in without RFC 2253 escaping, so the names of the fixtures must not need any.
  std::string out;
  for (auto rdn = name.rdns.rbegin(); rdn != name.rdns.rend(); ++rdn) {
    for (auto atv = rdn->rbegin(); atv != rdn->rend(); ++atv) {
      // The first attribute visited in an RDN starts a new component and gets a comma; further
      // ones in the same RDN get a plus.
      if (!out.empty()) out += atv == rdn->rbegin() ? "," : "+";
      out += ShortName(atv->type) + "=" + atv->value_text;
    }
  }
  return out;
}

// The one-line forms openssl uses inside extensions.
std::string Slashed(const Name& name) {
  // Used for directory names in a subjectAltName, in certificate order: "/C=DE/O=SAN
  // Directory/CN=Directory Name".
  std::string out;
  for (const auto& rdn : name.rdns) {
    for (const auto& atv : rdn) {
      out += "/" + ShortName(atv.type) + "=" + atv.value_text;
    }
  }
  return out;
}

// Used for directory names in name constraints, where openssl puts blanks around the equals sign
// and commas between attributes.
std::string Spaced(const Name& name) {
  std::vector<std::string> parts;
  for (const auto& rdn : name.rdns) {
    for (const auto& atv : rdn) {
      parts.push_back(ShortName(atv.type) + " = " + atv.value_text);
    }
  }
  return fmt::format("{}", fmt::join(parts, ", "));
}

// Four bytes are written as dotted decimal, any other size as groups of two bytes.
std::string IpText(ByteView address) {
  if (address.size() == 4) {
    return fmt::format("{}.{}.{}.{}", address[0], address[1], address[2],
                       address[3]);
  }
  std::vector<std::string> groups;
  for (size_t i = 0; i + 1 < address.size(); i += 2) {
    // Groups carry no leading zeros, and runs of zero are not shortened to "::", as in
    // 2001:DB8:0:0:0:0:0:10.
    groups.push_back(fmt::format("{:X}", (address[i] << 8) | address[i + 1]));
  }
  return fmt::format("{}", fmt::join(groups, ":"));
}

std::string IpRangeText(ByteView range) {
  const size_t half = range.size() / 2;
  return IpText(range.first(half)) + "/" + IpText(range.subspan(half));
}

// The names openssl prints for algorithms, key purposes, policies and extensions. Other OIDs fall
// back to dotted form, which is also how openssl shows the ones it does not know. A fixture using
// an OID that openssl can name needs an entry here.
std::string OidName(const Oid& oid) {
  static const std::map<std::string, std::string> kNames = {
      {"1.2.840.113549.1.1.1", "rsaEncryption"},
      {"1.2.840.113549.1.1.10", "rsassaPss"},
      {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
      {"1.2.840.10045.2.1", "id-ecPublicKey"},
      {"1.2.840.10045.4.3.2", "ecdsa-with-SHA256"},
      {"1.3.101.112", "ED25519"},
      {"1.3.6.1.5.5.7.3.1", "TLS Web Server Authentication"},
      {"1.3.6.1.5.5.7.3.2", "TLS Web Client Authentication"},
      {"2.5.29.32.0", "X509v3 Any Policy"},
      {"2.5.29.14", "X509v3 Subject Key Identifier"},
      {"2.5.29.15", "X509v3 Key Usage"},
      {"2.5.29.17", "X509v3 Subject Alternative Name"},
      {"2.5.29.19", "X509v3 Basic Constraints"},
      {"2.5.29.30", "X509v3 Name Constraints"},
      {"2.5.29.31", "X509v3 CRL Distribution Points"},
      {"2.5.29.32", "X509v3 Certificate Policies"},
      {"2.5.29.33", "X509v3 Policy Mappings"},
      {"2.5.29.35", "X509v3 Authority Key Identifier"},
      {"2.5.29.36", "X509v3 Policy Constraints"},
      {"2.5.29.37", "X509v3 Extended Key Usage"},
      {"2.5.29.54", "X509v3 Inhibit Any Policy"},
      {"1.3.6.1.5.5.7.1.1", "Authority Information Access"},
  };
  auto it = kNames.find(oid.ToString());
  return it != kNames.end() ? it->second : oid.ToString();
}

std::string Joined(const std::vector<std::string>& parts) {
  return fmt::format("{}", fmt::join(parts, ", "));
}

// Entries of an openssl GeneralName list, grouped by their prefix.
std::map<std::string, std::vector<std::string>> ByPrefix(
    const std::vector<std::string>& entries) {
  // An entry matching none of these prefixes is left out of the result. "IP Address:" and "IP:"
  // cannot be confused, as they differ in the third character.
  static const std::vector<std::string> kPrefixes = {
      "DNS:", "email:",   "IP Address:", "IP:",
      "URI:", "DirName:", "othername:",  "Registered ID:"};
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& entry : entries) {
    for (const std::string& prefix : kPrefixes) {
      if (entry.starts_with(prefix)) {
        out[prefix].push_back(entry.substr(prefix.size()));
        break;
      }
    }
  }
  return out;
}

void ExpectNamesMatch(const GeneralNames& names,
                      const std::vector<std::string>& openssl_entries,
                      bool constraint) {
  // Looking up a form that openssl did not print creates an empty list, so the comparisons below
  // also demand that the parser found no names of that form.
  auto groups = ByPrefix(openssl_entries);
  EXPECT_THAT(names.dns_names, ElementsAreArray(groups["DNS:"]));
  EXPECT_THAT(names.email_addresses, ElementsAreArray(groups["email:"]));
  EXPECT_THAT(names.uris, ElementsAreArray(groups["URI:"]));
  std::vector<std::string> ips;
  for (const ByteView ip : names.ip_addresses) {
    // openssl writes the same name differently in the two places. As an alternative name an
    // address stands alone after "IP Address:"; as a constraint it comes with its mask after
    // "IP:". Directory names change their style in the same way.
    ips.push_back(constraint ? IpRangeText(ip) : IpText(ip));
  }
  EXPECT_EQ(ips, groups[constraint ? "IP:" : "IP Address:"]);
  std::vector<std::string> dirs;
  for (const Name& dir : names.directory_names) {
    dirs.push_back(constraint ? Spaced(dir) : Slashed(dir));
  }
  EXPECT_EQ(dirs, groups["DirName:"]);
  // The parser merely counts the forms it does not decode, so the number of entries is all that
  // can be compared.
  EXPECT_EQ(static_cast<size_t>(names.other_forms),
            groups["othername:"].size() + groups["Registered ID:"].size());
}

std::string KeyUsageText(uint16_t usage) {
  // Indexed by the bit number of KeyUsage. A usage with bits 0 and 4 set gives "Digital Signature,
  // Key Agreement".
  static const char* kNames[] = {
      "Digital Signature", "Non Repudiation", "Key Encipherment",
      "Data Encipherment", "Key Agreement",   "Certificate Sign",
      "CRL Sign",          "Encipher Only",   "Decipher Only"};
  std::vector<std::string> set;
  for (int bit = 0; bit < 9; ++bit) {
    if (usage & (1u << bit)) set.push_back(kNames[bit]);
  }
  return Joined(set);
}

// Checks every decoded extension of `cert` against openssl's text.
void ExpectExtensionsMatch(const Certificate& cert, const OpensslView& view) {
  // Guards the loop below, which indexes both lists with the same counter. The order of the
  // extensions has to agree as well as their number.
  ASSERT_EQ(cert.extensions.size(), view.extensions.size());
  for (size_t i = 0; i < cert.extensions.size(); ++i) {
    EXPECT_EQ(OidName(cert.extensions[i].id), view.extensions[i].name);
    EXPECT_EQ(cert.extensions[i].critical, view.extensions[i].critical)
        << view.extensions[i].name;
  }

  // Most blocks from here on test both directions: what openssl shows must be set in the record
  // with the same content, and what it does not show must be unset. An extension that the parser
  // overlooks or invents fails either way.
  if (auto* e = view.Find("X509v3 Basic Constraints")) {
    ASSERT_TRUE(cert.basic_constraints);
    std::string text = cert.basic_constraints->is_ca ? "CA:TRUE" : "CA:FALSE";
    if (cert.basic_constraints->path_len) {
      text += fmt::format(", pathlen:{}", *cert.basic_constraints->path_len);
    }
    EXPECT_THAT(e->body, ElementsAre(text));
  } else {
    EXPECT_FALSE(cert.basic_constraints);
  }

  if (auto* e = view.Find("X509v3 Key Usage")) {
    ASSERT_TRUE(cert.key_usage);
    EXPECT_THAT(e->body, ElementsAre(KeyUsageText(*cert.key_usage)));
  } else {
    EXPECT_FALSE(cert.key_usage);
  }

  if (auto* e = view.Find("X509v3 Extended Key Usage")) {
    ASSERT_TRUE(cert.ext_key_usage);
    std::vector<std::string> names;
    for (const Oid& oid : *cert.ext_key_usage) names.push_back(OidName(oid));
    EXPECT_THAT(e->body, ElementsAre(Joined(names)));
  } else {
    EXPECT_FALSE(cert.ext_key_usage);
  }

  if (auto* e = view.Find("X509v3 Subject Alternative Name")) {
    ASSERT_TRUE(cert.subject_alt_names);
    // All alternative names stand on one line, separated by comma and blank.
    ASSERT_EQ(e->body.size(), 1u);
    ExpectNamesMatch(*cert.subject_alt_names, Split(e->body[0], ", "), false);
  } else {
    EXPECT_FALSE(cert.subject_alt_names);
  }

  if (auto* e = view.Find("X509v3 Name Constraints")) {
    ASSERT_TRUE(cert.name_constraints);
    std::vector<std::string> permitted, excluded;
    // Null until a heading has been seen. Each heading redirects the lines that follow it to its
    // own list.
    std::vector<std::string>* target = nullptr;
    for (const std::string& line : e->body) {
      if (line == "Permitted:") {
        target = &permitted;
      } else if (line == "Excluded:") {
        target = &excluded;
      } else if (target) {
        target->push_back(line);
      }
    }
    ExpectNamesMatch(cert.name_constraints->permitted, permitted, true);
    ExpectNamesMatch(cert.name_constraints->excluded, excluded, true);
  } else {
    EXPECT_FALSE(cert.name_constraints);
  }

  std::vector<std::string> crl_uris;
  if (auto* e = view.Find("X509v3 CRL Distribution Points")) {
    // Only URIs under "Full Name:" are distribution points. Another heading, such as the one for a
    // CRL issuer, switches the collecting off, so that its URIs do not count.
    bool in_full_name = false;
    for (const std::string& line : e->body) {
      if (line.ends_with(":") && !line.starts_with("URI:")) {
        in_full_name = line == "Full Name:";
      } else if (in_full_name && line.starts_with("URI:")) {
        // openssl runs "Reasons:" onto the URI line; the URI has no blank.
        crl_uris.push_back(line.substr(4, line.find(' ') - 4));
      }
    }
  }
  // No else branch is needed here: an absent extension gives an empty list on both sides. The same
  // holds for the access information and the policies below.
  EXPECT_THAT(cert.crl_distribution_points.value_or_empty(),
              ElementsAreArray(crl_uris));

  std::vector<std::string> ocsp, ca_issuers;
  if (auto* e = view.Find("Authority Information Access")) {
    for (const std::string& line : e->body) {
      if (line.starts_with("OCSP - URI:")) ocsp.push_back(line.substr(11));
      if (line.starts_with("CA Issuers - URI:")) {
        ca_issuers.push_back(line.substr(17));
      }
    }
  }
  const x509::AuthorityInfoAccess& aia =
      cert.authority_info_access.value_or_empty();
  EXPECT_THAT(aia.ocsp_servers, ElementsAreArray(ocsp));
  EXPECT_THAT(aia.issuing_certificate_urls, ElementsAreArray(ca_issuers));

  std::vector<std::string> policies;
  if (auto* e = view.Find("X509v3 Certificate Policies")) {
    // The lines for CPS pointers and user notices below a policy are skipped; the identifiers
    // alone are compared.
    for (const std::string& line : e->body) {
      if (line.starts_with("Policy: ")) policies.push_back(line.substr(8));
    }
  }
  std::vector<std::string> our_policies;
  for (const Oid& oid :
       cert.certificate_policies.value_or_empty().identifiers) {
    our_policies.push_back(OidName(oid));
  }
  EXPECT_EQ(our_policies, policies);

  if (auto* e = view.Find("X509v3 Policy Mappings")) {
    ASSERT_TRUE(cert.policy_mappings);
    std::vector<std::string> pairs;
    for (const PolicyMapping& m : *cert.policy_mappings) {
      // Issuer policy first, then subject policy, as openssl prints each pair.
      pairs.push_back(m.issuer_domain_policy.ToString() + ":" +
                      m.subject_domain_policy.ToString());
    }
    EXPECT_THAT(e->body, ElementsAre(Joined(pairs)));
  } else {
    EXPECT_FALSE(cert.policy_mappings);
  }

  if (auto* e = view.Find("X509v3 Policy Constraints")) {
    ASSERT_TRUE(cert.policy_constraints);
    std::vector<std::string> parts;
    // Tests whether the number is present, not whether it is nonzero: the value 0 has a meaning of
    // its own and must be printed.
    if (auto n = cert.policy_constraints->require_explicit_policy) {
      parts.push_back(fmt::format("Require Explicit Policy:{}", *n));
    }
    if (auto n = cert.policy_constraints->inhibit_policy_mapping) {
      parts.push_back(fmt::format("Inhibit Policy Mapping:{}", *n));
    }
    EXPECT_THAT(e->body, ElementsAre(Joined(parts)));
  } else {
    EXPECT_FALSE(cert.policy_constraints);
  }

  if (auto* e = view.Find("X509v3 Inhibit Any Policy")) {
    ASSERT_TRUE(cert.inhibit_any_policy);
    EXPECT_THAT(e->body, ElementsAre(std::to_string(*cert.inhibit_any_policy)));
  } else {
    EXPECT_FALSE(cert.inhibit_any_policy);
  }

  if (auto* e = view.Find("X509v3 Subject Key Identifier")) {
    ASSERT_TRUE(cert.subject_key_id);
    EXPECT_THAT(e->body, ElementsAre(HexColons(*cert.subject_key_id)));
  } else {
    EXPECT_FALSE(cert.subject_key_id);
  }

  if (auto* e = view.Find("X509v3 Authority Key Identifier")) {
    ASSERT_TRUE(cert.authority_key_id);
    ASSERT_FALSE(e->body.empty());
    std::string text = e->body[0];
    if (text.starts_with("keyid:")) text = text.substr(6);  // older openssl
    // There are two layers here. The outer one says that the extension is present, the inner one
    // that it has a key identifier, which the extension may leave out. Of openssl's text the first
    // line alone is used.
    ASSERT_TRUE(*cert.authority_key_id);
    EXPECT_EQ(HexColons(**cert.authority_key_id), text);
  } else {
    EXPECT_FALSE(cert.authority_key_id);
  }
}

class AgreesWithOpensslTest : public ::testing::TestWithParam<std::string> {};

// Uses openssl as an independent reader of the same file. Each valid fixture goes through all
// comparisons, so a new one added to kValidFixtures is covered as soon as the script has also
// written its .fields and .txt files.
TEST_P(AgreesWithOpensslTest, EveryField) {
  const std::string name = GetParam();
  const Bytes der = Fixture(name);
  auto parsed = ParseCertificate(der);
  ASSERT_TRUE(parsed) << parsed.error().message;
  const Certificate& cert = *parsed;
  const OpensslView view = ReadOpenssl(name);

  EXPECT_EQ(cert.der, der);
  EXPECT_EQ(cert.version, view.version);
  ASSERT_TRUE(cert.serial_number);
  // at() throws for a missing key, so an incomplete .fields file fails the test and does not
  // compare as empty text.
  EXPECT_EQ(SerialText(*cert.serial_number), view.fields.at("serial"));
  EXPECT_EQ(TimeText(cert.not_before), view.fields.at("notBefore"));
  EXPECT_EQ(TimeText(cert.not_after), view.fields.at("notAfter"));
  EXPECT_EQ(Rfc2253(cert.subject), view.fields.at("subject"));
  EXPECT_EQ(Rfc2253(cert.issuer), view.fields.at("issuer"));
  EXPECT_EQ(OidName(cert.signature_algorithm.algorithm),
            view.signature_algorithm);
  EXPECT_EQ(OidName(cert.public_key_algorithm.algorithm),
            view.public_key_algorithm);
  EXPECT_TRUE(std::ranges::equal(cert.signature_value, view.signature));

  // The raw encodings sit where the DER says.
  asn1::Parser outer(der);
  asn1::Parser seq;
  ASSERT_TRUE(outer.ReadSequence(&seq));
  // Reads the first element inside the outer SEQUENCE together with its tag and length. Those
  // header bytes are part of what the issuer signed, so tbs_certificate_tlv must include them.
  auto tbs = seq.ReadRawTag(asn1::kSequence);
  ASSERT_TRUE(tbs);
  EXPECT_TRUE(std::ranges::equal(cert.tbs_certificate_tlv, *tbs));
  auto spki = ReadFileBytes(CertDir() / (name + ".spki.der"));
  // Compared where the script has written a key file; a fixture without one skips this check.
  if (spki) {
    EXPECT_TRUE(std::ranges::equal(cert.spki_tlv, *spki));
  }
  auto subject_at =
      std::ranges::search(cert.tbs_certificate_tlv, cert.subject.tlv);
  // search returns an empty range when the subject's encoding does not occur in the signed part.
  EXPECT_FALSE(subject_at.empty());

  ExpectExtensionsMatch(cert, view);
}

// kValidFixtures is defined earlier in the same source file, so it is already filled when this
// registration runs during static initialisation.
INSTANTIATE_TEST_SUITE_P(Fixtures, AgreesWithOpensslTest,
                         ::testing::ValuesIn(kValidFixtures),
                         [](const auto& row) { return row.param; });

// What openssl's text does not show, or shows only loosely.

TEST(ParseCertificateTest, LeafDetails) {
  const Certificate cert = ParseFixture("leaf_ec");
  ASSERT_TRUE(cert.subject_alt_names);
  const GeneralNames& san = *cert.subject_alt_names;
  EXPECT_THAT(san.dns_names, ElementsAre("www.example.com", "*.example.com",
                                         "mail.example.com"));
  // Addresses keep the length they have in the certificate. The third one is an IPv4-mapped IPv6
  // address and must stay at 16 bytes, not shrink to 4.
  EXPECT_THAT(
      Copies(san.ip_addresses),
      ElementsAre(
          Bytes{192, 0, 2, 10},
          Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10},
          Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7},
          Bytes{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(san.other_forms, 2);  // otherName, registeredID
  ASSERT_EQ(san.directory_names.size(), 1u);
  EXPECT_EQ(Rfc2253(san.directory_names[0]),
            "CN=Directory Name,O=SAN Directory,C=DE");
  EXPECT_FALSE(cert.has_unhandled_critical_extension);
  EXPECT_FALSE(cert.IsCa());
  // Compares the whole bit set, so an additional bit would fail as well as a missing one.
  EXPECT_EQ(*cert.key_usage, (1u << kDigitalSignature) | (1u << kKeyAgreement));
  EXPECT_THAT(
      cert.crl_distribution_points.value_or_empty(),
      ElementsAre("http://crl.example.com/a.crl", "ldap://crl.example.com/cn=a",
                  "http://crl.example.com/b.crl"));
}

TEST(ParseCertificateTest, NameConstraintForms) {
  const Certificate cert = ParseFixture("inter_ec");
  ASSERT_TRUE(cert.name_constraints);
  const GeneralNames& permitted = cert.name_constraints->permitted;
  EXPECT_THAT(permitted.dns_names, ElementsAre(".example.com", "example.org"));
  ASSERT_EQ(permitted.ip_addresses.size(), 2u);
  // Address and mask stay together in one byte string: 4 + 4 bytes here, and 16 + 16 = 32 for the
  // IPv6 range below.
  EXPECT_EQ(Copy(permitted.ip_addresses[0]),
            (Bytes{192, 0, 2, 0, 255, 255, 255, 0}));
  EXPECT_EQ(permitted.ip_addresses[1].size(), 32u);
  EXPECT_EQ(permitted.directory_names.size(), 1u);
  EXPECT_THAT(cert.name_constraints->excluded.dns_names,
              ElementsAre("bad.example.com"));
  EXPECT_TRUE(cert.IsCa());
  // Zero has to be told apart from absent: a path length of 0 allows no further CA below this one,
  // while a missing value sets no limit. The comparison fails for an unset field.
  EXPECT_EQ(cert.basic_constraints->path_len, 0);
  EXPECT_EQ(cert.inhibit_any_policy, 2);
  EXPECT_EQ(cert.policy_constraints->require_explicit_policy, 0);
  EXPECT_EQ(cert.policy_constraints->inhibit_policy_mapping, 1);
}

TEST(ParseCertificateTest, StringTypesOfNames) {
  // Different string types must all arrive as UTF-8 in value_text, while value_tag keeps the type
  // the certificate used.
  const Certificate bmp = ParseFixture("ed25519_bmp");
  ASSERT_EQ(bmp.subject.rdns.size(), 2u);
  EXPECT_EQ(bmp.subject.rdns[0][0].value_tag, asn1::kBmpString);
  EXPECT_EQ(bmp.subject.rdns[0][0].value_text, "Zo\u00eb \u00dcn\u00efcode");
  EXPECT_EQ(bmp.subject.rdns[0][0].value_tlv[0], 0x1e);  // BMPString
  // Ed25519 identifiers are written without parameters, and the record must show them as absent,
  // not as NULL.
  EXPECT_FALSE(bmp.public_key_algorithm.parameters);
  EXPECT_FALSE(bmp.signature_algorithm.parameters);

  const Certificate shaped = ParseFixture("shaped_ok");
  ASSERT_EQ(shaped.issuer.rdns.size(), 2u);
  EXPECT_EQ(shaped.issuer.rdns[0][0].value_tag, asn1::kUniversalString);
  // The character lies beyond 16 bits, which a UniversalString can hold directly in its four-byte
  // units.
  EXPECT_EQ(shaped.issuer.rdns[0][0].value_text, "Shaped \U0001F600 Issuer");
  EXPECT_EQ(shaped.issuer.rdns[1][0].value_tag, asn1::kT61String);

  const Certificate v1 = ParseFixture("v1_zero");
  EXPECT_EQ(v1.subject.rdns[1][0].value_tag, asn1::kIa5String);
  ASSERT_TRUE(v1.serial_number);
  // A serial of zero is one content byte, not an empty string.
  EXPECT_EQ(Copy(*v1.serial_number), Bytes{0x00});

  const Certificate multi = ParseFixture("critical_unknown");
  ASSERT_EQ(multi.subject.rdns.size(), 4u);
  // Two attributes in one SET stay together as a single RDN, so the subject has four RDNs but more
  // than four attributes.
  EXPECT_EQ(multi.subject.rdns[2].size(), 2u);
}

// A wide string value that does not decode does not make the certificate
// unreadable: each code unit that does not decode reads as U+FFFD.
TEST(ParseCertificateTest, UndecodableStringUnitsReadAsReplacement) {
  const Certificate cert = ParseFixture("shaped_undecodable_strings");
  // U+FFFD in UTF-8.
  const std::string r = "\xef\xbf\xbd";
  ASSERT_EQ(cert.subject.rdns.size(), 4u);
  // The value holds the units 0xd83d and 0x0055. The first is a high surrogate with no partner
  // after it and becomes one replacement character; the second is still read as "U". Decoding goes
  // on after the bad unit and does not swallow the next one.
  EXPECT_EQ(cert.subject.rdns[0][0].value_text, r + "U");
  EXPECT_EQ(cert.subject.rdns[0][0].value_tag, asn1::kBmpString);
  EXPECT_EQ(cert.subject.rdns[1][0].value_text, "O" + r);
  EXPECT_EQ(cert.subject.rdns[2][0].value_text, r + "C");
  EXPECT_EQ(cert.subject.rdns[2][0].value_tag, asn1::kUniversalString);
  EXPECT_EQ(cert.subject.rdns[3][0].value_text, r);
  // The encoding is kept as it stands, for comparing names.
  EXPECT_EQ(Copy(cert.subject.rdns[0][0].value_tlv),
            (Bytes{0x1e, 0x04, 0xd8, 0x3d, 0x00, 0x55}));
}

TEST(ParseCertificateTest, UnhandledCriticalExtension) {
  const Certificate cert = ParseFixture("critical_unknown");
  // An extension the parser does not know still parses. The flag records that a critical one was
  // met, and the entry with its raw value stays in the list.
  EXPECT_TRUE(cert.has_unhandled_critical_extension);
  ASSERT_EQ(cert.extensions.size(), 5u);
  EXPECT_EQ(cert.extensions[1].id.ToString(), "1.3.6.1.4.1.55555.99");
  EXPECT_TRUE(cert.extensions[1].critical);
  EXPECT_EQ(Copy(cert.extensions[1].value), (Bytes{0x05, 0x00}));
  // Criticality is kept for each extension and does not spread to its neighbours.
  EXPECT_FALSE(cert.extensions[2].critical);
}

TEST(ParseCertificateTest, AlgorithmParametersKept) {
  const Certificate pss = ParseFixture("rsa_pss");
  ASSERT_TRUE(pss.signature_algorithm.parameters);
  EXPECT_EQ((*pss.signature_algorithm.parameters)[0], 0x30);  // SEQUENCE
  const Certificate rsa = ParseFixture("root_rsa");
  ASSERT_TRUE(rsa.signature_algorithm.parameters);
  // An explicit NULL is kept as its two bytes and not turned into absent parameters.
  EXPECT_EQ(Copy(*rsa.signature_algorithm.parameters), (Bytes{0x05, 0x00}));
  ASSERT_TRUE(rsa.public_key_algorithm.parameters);
  EXPECT_EQ(Copy(*rsa.public_key_algorithm.parameters), (Bytes{0x05, 0x00}));
}

// Structures sound enough to report, that the trust check refuses: the
// parser keeps what it needs to say why.
TEST(ParseCertificateTest, ReadsWhatOnlyTheTrustCheckRefuses) {
  const Certificate unused_bits = ParseFixture("shaped_sig_unused_bits");
  // The number of unused bits is kept next to the signature bytes, so that a signature that is not
  // a whole number of bytes can be refused later.
  EXPECT_EQ(unused_bits.signature_unused_bits, 1);
  EXPECT_EQ(unused_bits.signature_value.size(), 8u);

  const Certificate eku = ParseFixture("shaped_eku_empty");
  ASSERT_TRUE(eku.ext_key_usage);
  // Present but empty differs from absent: an empty list permits no purpose, while a missing
  // extension restricts none.
  EXPECT_TRUE(eku.ext_key_usage->empty());
}

// An extension the report does not show, malformed in any way, leaves the
// certificate readable: the record keeps it as malformed, with an error
// that names it, in its field when the parser decodes it and on its
// Extension element when that is what is broken.

// The status of the field of a decoded extension.
using FieldStatus = ExtensionStatus (*)(const Certificate&);

// Turns a pointer to a member into a plain function. The fields have different types, so their
// member pointers could not share one table column; functions returning the status can.
template <auto kField>
ExtensionStatus StatusOf(const Certificate& cert) {
  return (cert.*kField).status();
}

constexpr FieldStatus kKeyUsage = StatusOf<&Certificate::key_usage>;
constexpr FieldStatus kExtKeyUsage = StatusOf<&Certificate::ext_key_usage>;
constexpr FieldStatus kSkid = StatusOf<&Certificate::subject_key_id>;
constexpr FieldStatus kAkid = StatusOf<&Certificate::authority_key_id>;
constexpr FieldStatus kMappings = StatusOf<&Certificate::policy_mappings>;
constexpr FieldStatus kPolicyConstraints =
    StatusOf<&Certificate::policy_constraints>;
constexpr FieldStatus kInhibit = StatusOf<&Certificate::inhibit_any_policy>;
// For extensions that have no field of their own in the record.
constexpr FieldStatus kNotDecoded = nullptr;

// Says where the damage is: in the content of the extension's value, or in the element around it,
// such as its critical flag, a missing value, trailing data or a second occurrence.
enum class Broken { kValue, kElement };

struct MalformedExtensionCase {
  std::string fixture;
  FieldStatus field;
  Broken broken;  // kElement: the Extension element carries the error too
  std::string error;
};

void PrintTo(const MalformedExtensionCase& c, std::ostream* os) {
  *os << c.fixture;
}

class MalformedExtensionTest
    : public ::testing::TestWithParam<MalformedExtensionCase> {};

TEST_P(MalformedExtensionTest, ReadAndKeptAsMalformed) {
  const MalformedExtensionCase& c = GetParam();
  const Certificate cert = ParseFixture(c.fixture);
  const Error* malformed = FindMalformedExtension(cert);
  // Stops here when nothing was noted, since the next line dereferences the pointer.
  ASSERT_NE(malformed, nullptr);
  EXPECT_EQ(malformed->message, c.error);
  // Damage is reported through its own error. It must not also raise the flag for unknown critical
  // extensions, which would blur the reason for a refusal.
  EXPECT_FALSE(cert.has_unhandled_critical_extension);
  // Null marks a row without a field and cannot be called.
  if (c.field != kNotDecoded) {
    EXPECT_EQ(c.field(cert), ExtensionStatus::kMalformed);
  }
  const bool on_element =
      std::ranges::any_of(cert.extensions, [&](const Extension& e) {
        return e.malformed && e.malformed->message == c.error;
      });
  // Checked in both directions: damage in the value must not be noted on the element, and damage
  // in the element must be.
  EXPECT_EQ(on_element, c.broken == Broken::kElement);
}

// Each row pairs a fixture with the exact error. In shaped_ku_twice the element is what is broken,
// because the extension occurs twice, yet the decoded field has to be malformed too, so that a
// reader of key_usage alone is warned. The list has to stay above the registration that copies it.
const std::vector<MalformedExtensionCase> kMalformedExtensions = {
    {"shaped_inhibit_negative", kInhibit, Broken::kValue,
     "x509: inhibitAnyPolicy: SkipCerts out of range"},
    {"shaped_inhibit_not_integer", kInhibit, Broken::kValue,
     "x509: inhibitAnyPolicy: asn1: expected INTEGER, found OCTET STRING"},
    {"shaped_policy_constraints_negative", kPolicyConstraints, Broken::kValue,
     "x509: policyConstraints: requireExplicitPolicy out of range"},
    {"shaped_pc_empty", kPolicyConstraints, Broken::kValue,
     "x509: policyConstraints: empty sequence"},
    {"shaped_mappings_empty", kMappings, Broken::kValue,
     "x509: policyMappings: empty list"},
    {"shaped_mappings_one_oid", kMappings, Broken::kValue,
     "x509: policyMappings: asn1: expected OBJECT IDENTIFIER, found end of "
     "data"},
    {"shaped_ku_not_bits", kKeyUsage, Broken::kValue,
     "x509: keyUsage: asn1: expected BIT STRING, found OCTET STRING"},
    {"shaped_ku_trailing", kKeyUsage, Broken::kValue,
     "x509: keyUsage: unexpected data after the BIT STRING"},
    {"shaped_eku_not_oid", kExtKeyUsage, Broken::kValue,
     "x509: extKeyUsage: asn1: expected OBJECT IDENTIFIER, found INTEGER"},
    {"shaped_skid_not_octets", kSkid, Broken::kValue,
     "x509: subjectKeyIdentifier: asn1: expected OCTET STRING, found "
     "INTEGER"},
    {"shaped_akid_empty_issuer", kAkid, Broken::kValue,
     "x509: authorityKeyIdentifier: empty GeneralNames"},
    {"shaped_akid_bad_serial", kAkid, Broken::kValue,
     "x509: authorityKeyIdentifier: asn1: INTEGER is not minimally encoded"},
    {"shaped_ku_critical_ber", kKeyUsage, Broken::kElement,
     "x509: keyUsage: asn1: BOOLEAN must be 0x00 or 0xff in DER"},
    {"shaped_ku_twice", kKeyUsage, Broken::kElement,
     "x509: extensions: extension 2.5.29.15 appears twice"},
    {"shaped_unknown_critical_ber", kNotDecoded, Broken::kElement,
     "x509: extension 1.3.6.1.4.1.55555.99: asn1: BOOLEAN must be 0x00 or "
     "0xff in DER"},
    {"shaped_unknown_trailing", kNotDecoded, Broken::kElement,
     "x509: extension 1.3.6.1.4.1.55555.99: unexpected data after "
     "extnValue"},
    {"shaped_unknown_no_value", kNotDecoded, Broken::kElement,
     "x509: extension 1.3.6.1.4.1.55555.99: asn1: expected OCTET STRING, "
     "found INTEGER"},
    {"shaped_unknown_twice", kNotDecoded, Broken::kElement,
     "x509: extensions: extension 1.3.6.1.4.1.55555.99 appears twice"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, MalformedExtensionTest,
                         ::testing::ValuesIn(kMalformedExtensions),
                         [](const auto& row) { return row.param.fixture; });

// Name-constraint subtrees that path validation cannot apply are read: the
// permitted DNS domains the report shows are there, and the first such
// subtree is noted with the text the trust check gives.
TEST(ParseCertificateTest, SubtreesPathValidationCannotApply) {
  const std::string kPrefix = "x509: nameConstraints: ";
  // The second part is the expected note, or nothing when the subtree can be applied. A minimum of
  // zero is the default value and so is no obstacle, unlike any other minimum.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases =
      {
          {"shaped_nc_maximum",
           kPrefix +
               "excluded subtree with minimum or maximum cannot be processed"},
          {"shaped_nc_minimum",
           kPrefix +
               "permitted subtree with minimum or maximum cannot be processed"},
          {"shaped_nc_minimum_zero", std::nullopt},
          {"shaped_nc_unknown_form",
           kPrefix + "excluded subtree of form [9] primitive, outside "
                     "GeneralName, cannot be processed"},
          {"shaped_nc_universal_form",
           kPrefix + "excluded subtree of form UTF8String, outside "
                     "GeneralName, cannot be processed"},
      };
  for (const auto& [name, unprocessable] : cases) {
    SCOPED_TRACE(name);
    const Certificate cert = ParseFixture(name);
    ASSERT_TRUE(cert.name_constraints);
    // The permitted DNS domain must survive whichever subtree is at fault, including one in the
    // excluded list.
    EXPECT_THAT(cert.name_constraints->permitted.dns_names,
                ElementsAre("example.com"));
    const auto& noted = cert.name_constraints->unprocessable;
    // Turns the noted error into its optional text, so one comparison covers both a wrong message
    // and a note that is missing or unexpected.
    EXPECT_EQ(noted ? std::optional(noted->message) : std::nullopt,
              unprocessable);
    // Such a subtree is a limit of path validation and not an encoding error, so the extension
    // does not count as malformed.
    EXPECT_EQ(FindMalformedExtension(cert), nullptr);
  }
  // A subtree whose only fault is its maximum keeps its base.
  EXPECT_EQ(ParseFixture("shaped_nc_maximum")
                .name_constraints->excluded.directory_names.size(),
            1u);
}

// A policy qualifier path validation cannot interpret leaves the policy
// identifiers readable; the record notes the first such qualifier.
TEST(ParseCertificateTest, PolicyQualifiersThatCannotBeInterpreted) {
  const std::string kPrefix =
      "x509: certificatePolicies: policy 1.3.6.1.4.1.55555.5 has qualifier ";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases =
      {
          {"shaped_cp_unknown_qualifier",
           kPrefix + "1.3.6.1.4.1.55555.8, neither a CPS pointer nor a user "
                     "notice"},
          {"shaped_cp_cps_not_ia5",
           kPrefix + "1.3.6.1.5.5.7.2.1 (CPS pointer) that is no IA5String"},
          {"shaped_cp_notice_not_sequence",
           kPrefix + "1.3.6.1.5.5.7.2.2 (user notice) that is no UserNotice"},
          {"shaped_cp_notice_trailing",
           kPrefix + "1.3.6.1.5.5.7.2.2 (user notice) that is no UserNotice"},
          {"shaped_cp_notice_full", std::nullopt},
      };
  for (const auto& [name, note] : cases) {
    SCOPED_TRACE(name);
    const Certificate cert = ParseFixture(name);
    ASSERT_TRUE(cert.certificate_policies);
    const x509::CertificatePolicies& policies = *cert.certificate_policies;
    // The policy stays in the list although its qualifier cannot be interpreted.
    ASSERT_EQ(policies.identifiers.size(), 1u);
    EXPECT_EQ(policies.identifiers[0].ToString(), "1.3.6.1.4.1.55555.5");
    const auto& noted = policies.uninterpretable_qualifier;
    // The note names the policy and the qualifier. The complete user notice has to leave it empty,
    // which shows that the checks on notices do not refuse good ones.
    EXPECT_EQ(noted ? std::optional(noted->message) : std::nullopt, note);
    EXPECT_EQ(FindMalformedExtension(cert), nullptr);
  }
  // The qualifiers of leaf_ec (a CPS pointer and a user notice) can be.
  const Certificate leaf = ParseFixture("leaf_ec");
  ASSERT_TRUE(leaf.certificate_policies);
  EXPECT_FALSE(leaf.certificate_policies->uninterpretable_qualifier);
}

TEST(ParseCertificateTest, WellFormedExtensionsAreNotMalformed) {
  // Includes critical_unknown: an extension that is unknown and critical is still well formed, and
  // the two conditions must not be mixed up.
  for (const std::string& name : kValidFixtures) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FindMalformedExtension(ParseFixture(name)), nullptr);
  }
}

TEST(ParseCertificateTest, RejectsMalformedCertificates) {
  // Here the damage makes the whole certificate unreadable, including damage in the alternative
  // names, basic constraints and name constraints, unlike the extensions in kMalformedExtensions.
  // Each message starts with the field at fault. The version error quotes the encoded number: v3
  // is encoded as 2, so an encoded 3 would be a fourth version.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bad_version", "x509: version: unknown version 3"},
      {"bad_explicit_v1",
       "x509: version: v1 must be left out, not encoded (DER)"},
      {"bad_v1_extensions",
       "x509: extensions: not allowed in a v1 certificate"},
      {"bad_v1_unique_id",
       "x509: issuerUniqueID: not allowed in a v1 certificate"},
      {"bad_duplicate_ext",
       "x509: extensions: extension 2.5.29.17 appears twice"},
      {"bad_san_ip_length",
       "x509: subjectAltName: iPAddress of 5 bytes, expected 4 or 16"},
      {"bad_san_dns_not_ia5",
       "x509: subjectAltName: dNSName is not an IA5String"},
      {"bad_san_uri_not_ia5",
       "x509: subjectAltName: uniformResourceIdentifier is not an IA5String"},
      {"bad_san_empty", "x509: subjectAltName: empty GeneralNames"},
      {"bad_san_unknown_form",
       "x509: subjectAltName: GeneralName has unknown tag [9] primitive"},
      {"bad_san_constructed",
       "x509: subjectAltName: GeneralName has unknown tag [2] constructed"},
      {"bad_nc_ip_mask",
       "x509: nameConstraints: iPAddress constraint mask is not contiguous"},
      {"bad_nc_ip_length",
       "x509: nameConstraints: iPAddress constraint of 4 bytes, expected 8 "
       "or 32"},
      {"bad_nc_empty",
       "x509: nameConstraints: neither permitted nor excluded subtrees"},
      {"bad_nc_distance_not_der",
       "x509: nameConstraints: asn1: INTEGER is not minimally encoded"},
      {"bad_nc_after_maximum",
       "x509: nameConstraints: unexpected data after GeneralSubtree"},
      {"bad_sig_mismatch",
       "x509: signatureAlgorithm: differs from the signature field of "
       "tbsCertificate"},
      {"bad_utctime_no_secs",
       "x509: notBefore: asn1: UTCTime is not of the form YYMMDDHHMMSSZ"},
      {"bad_gentime_fraction",
       "x509: notAfter: asn1: GeneralizedTime is not of the form "
       "YYYYMMDDHHMMSSZ"},
      {"bad_critical_value",
       "x509: extensions: asn1: BOOLEAN must be 0x00 or 0xff in DER"},
      {"bad_ext_trailing",
       "x509: basicConstraints: unexpected data after the extension value"},
      {"bad_sig_third_field",
       "x509: signature: AlgorithmIdentifier: unexpected data after "
       "parameters"},
      {"bad_san_element_trailing",
       "x509: extensions: unexpected data after extnValue"},
      {"bad_ext_no_oid",
       "x509: extensions: asn1: expected OBJECT IDENTIFIER, found BOOLEAN"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    auto cert = ParseCertificate(Fixture(name));
    // Ends the whole test at the first fixture that parses, because the next line needs an error
    // to read.
    ASSERT_FALSE(cert);
    EXPECT_EQ(cert.error().message, message);
  }
}

TEST(ParseCertificateTest, RejectsTrailingData) {
  Bytes der = Fixture("root_rsa");
  // A single zero byte is enough. Ignoring it would let different files stand for the same
  // certificate.
  der.push_back(0x00);
  auto cert = ParseCertificate(der);
  ASSERT_FALSE(cert);
  EXPECT_EQ(cert.error().message, "x509: certificate: trailing data after it");

  // Two certificates one after the other are not one certificate.
  Bytes two = Fixture("root_rsa");
  const Bytes second = Fixture("leaf_ec");
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_FALSE(ParseCertificate(two));
}

TEST(ParseCertificateTest, EveryPrefixFailsCleanly) {
  for (const std::string& name : kValidFixtures) {
    SCOPED_TRACE(name);
    const Bytes der = Fixture(name);
    // Stops one byte short of the full size, which would parse. Size 0 is included, so empty input
    // has to fail with an error as well.
    for (size_t size = 0; size < der.size(); ++size) {
      auto cert = ParseCertificate(ByteView(der).first(size));
      // An ASSERT, so that one mistake does not produce a failure for each of the remaining sizes.
      ASSERT_FALSE(cert) << "prefix of " << size << " bytes parsed";
      ASSERT_THAT(cert.error().message, StartsWith("x509: "));
    }
  }
}

TEST(ParseCertificateTest, EverySingleByteChangeIsHandled) {
  // Flipping any one bit must give a certificate or a clean error; the
  // sanitizer builds catch what a plain build would not.
  const Bytes der = Fixture("leaf_ec");
  for (size_t i = 0; i < der.size(); ++i) {
    // Tries the lowest and the highest bit of each byte. In a length byte the lowest bit shifts
    // the end of an element by one, and the highest switches between the short and the long form.
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}}) {
      Bytes changed = der;
      changed[i] ^= mask;
      auto cert = ParseCertificate(changed);
      // A change that still parses is acceptable, since the parser does not verify the signature;
      // bytes in a key or a name can change without breaking the structure.
      if (!cert) {
        ASSERT_THAT(cert.error().message, StartsWith("x509: "));
      }
    }
  }
}

TEST(OidTest, TextRoundTrip) {
  // The first two numbers share a byte, 1 * 40 + 2 = 42 = 0x2a. The others are written in base 128
  // with the top bit set on all bytes but the last: 840 = 6 * 128 + 72 gives 0x86 0x48.
  const Oid oid = Oid::FromString("1.2.840.113549.1.1.11");
  EXPECT_EQ(Copy(oid.der),
            (Bytes{0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0b}));
  EXPECT_EQ(oid.ToString(), "1.2.840.113549.1.1.11");
  EXPECT_EQ(Oid::FromString("1.2.3"), Oid::FromString("1.2.3"));
  // Text that is no OID gives an empty one instead of an error, and an empty one prints as empty
  // text.
  EXPECT_THAT(Oid::FromString("not an oid").der, IsEmpty());
  EXPECT_EQ(Oid{}.ToString(), "");
}

// An OID made from text keeps its bytes for its copies; one read from a
// certificate equals it by encoding, wherever each lies.
TEST(OidTest, TextOidOwnsItsBytes) {
  Oid copy;
  {
    // The inner scope destroys made before copy is read, so copy must hold on to the bytes itself.
    const Oid made = Oid::FromString("2.5.29.19");
    copy = made;
  }
  EXPECT_EQ(copy.ToString(), "2.5.29.19");
  const Certificate cert = ParseFixture("leaf_ec");
  // Compares an OID made from text with ones that point into a certificate; equality has to go by
  // the bytes and not by where they are stored.
  EXPECT_TRUE(std::ranges::any_of(
      cert.extensions, [&](const Extension& e) { return e.id == copy; }));
}

// True when `part` lies within the record's encoding.
bool Within(const Certificate& cert, ByteView part) {
  // Compares addresses, not content: equal bytes stored somewhere else do not count as within.
  const ByteView whole = cert.der.view();
  return part.data() >= whole.data() &&
         part.data() + part.size() <= whole.data() + whole.size();
}

// Every byte string of a record that a certificate with many fields fills.
std::vector<ByteView> ViewsOf(const Certificate& cert) {
  // Collects the views in a fixed order, so the lists of two copies of a record can be compared
  // index by index. Decoded text such as value_text is not a view and is left out. A new byte
  // field in the record needs adding here to be covered by the ownership test.
  std::vector<ByteView> views = {
      cert.signature_algorithm.algorithm.der,
      cert.public_key_algorithm.algorithm.der,
      cert.issuer.tlv,
      cert.subject.tlv,
  };
  if (cert.serial_number) views.push_back(*cert.serial_number);
  if (cert.signature_algorithm.parameters) {
    views.push_back(*cert.signature_algorithm.parameters);
  }
  if (cert.public_key_algorithm.parameters) {
    views.push_back(*cert.public_key_algorithm.parameters);
  }
  for (const Name* name : {&cert.issuer, &cert.subject}) {
    for (const auto& rdn : name->rdns) {
      for (const auto& attribute : rdn) {
        views.push_back(attribute.type.der);
        views.push_back(attribute.value_tlv);
      }
    }
  }
  for (const Extension& extension : cert.extensions) {
    views.push_back(extension.id.der);
    views.push_back(extension.value);
  }
  if (cert.subject_alt_names) {
    for (ByteView ip : cert.subject_alt_names->ip_addresses) {
      views.push_back(ip);
    }
  }
  if (cert.ext_key_usage) {
    for (const Oid& purpose : *cert.ext_key_usage) views.push_back(purpose.der);
  }
  if (cert.subject_key_id) views.push_back(*cert.subject_key_id);
  // Both layers have to be set before the identifier itself can be read.
  if (cert.authority_key_id && *cert.authority_key_id) {
    views.push_back(**cert.authority_key_id);
  }
  return views;
}

// The byte strings of a record point into the encoding it holds, not into
// the bytes it was parsed from (ParseFixture's are gone by now), and copies
// and moves share that encoding: a copy stays whole when the record it
// was made from, and every other copy, is gone.
TEST(ParseCertificateTest, FieldsAreViewsIntoTheHeldEncoding) {
  std::optional<Certificate> original = ParseFixture("leaf_ec");
  // These four make sure the optional parts are there, so that ViewsOf really covers their kinds
  // of view.
  ASSERT_TRUE(original->subject_alt_names);
  ASSERT_TRUE(original->ext_key_usage);
  ASSERT_TRUE(original->subject_key_id);
  ASSERT_TRUE(original->authority_key_id);
  const std::vector<ByteView> views = ViewsOf(*original);
  // Keeps the loop below from passing on an empty or nearly empty list.
  EXPECT_GT(views.size(), 20u);
  for (ByteView view : views) EXPECT_TRUE(Within(*original, view));
  // The contents are copied out while the original record is alive. Once the encoding may be gone,
  // the test needs owned bytes to compare with.
  std::vector<Bytes> values;
  for (ByteView view : views) values.push_back(Copy(view));
  const std::string subject = Rfc2253(original->subject);

  // The order matters. A copy is made, the original is moved from and then destroyed, and at last
  // the moved record is overwritten, which leaves copy as the sole holder of the encoding. A view
  // that depended on any of the others would now dangle.
  std::optional<Certificate> copy = *original;
  Certificate moved = std::move(*original);
  original.reset();
  // The same address shows that the encoding is shared and not duplicated; with a duplicate, the
  // copied views would point into another record's bytes.
  EXPECT_EQ(copy->der.data(), moved.der.data());
  EXPECT_EQ(ViewsOf(moved).size(), views.size());
  moved = Certificate();

  const std::vector<ByteView> copy_views = ViewsOf(*copy);
  ASSERT_EQ(copy_views.size(), views.size());
  // Checks both place and content: each view lies within the encoding that copy holds and still
  // reads as it did in the original.
  for (size_t i = 0; i < copy_views.size(); ++i) {
    EXPECT_TRUE(Within(*copy, copy_views[i])) << i;
    EXPECT_EQ(Copy(copy_views[i]), values[i]) << i;
  }
  EXPECT_EQ(Rfc2253(copy->subject), subject);
}

}  // namespace
}  // namespace varquil::x509

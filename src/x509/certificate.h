#ifndef VARQUIL_X509_CERTIFICATE_H_
#define VARQUIL_X509_CERTIFICATE_H_

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/shared_bytes.h"
#include "x509/algorithm.h"
#include "x509/oid.h"

namespace varquil::x509 {

// An optional value kept on the heap, for what few certificates have: the
// errors a record notes, and (inside ExtensionValue) the larger extension
// values. A record without them stays small, which matters when a bundle
// of thousands is held at once. Read like std::optional; copies copy the
// value.
template <typename T>
class HeapOptional {
 public:
  HeapOptional() = default;
  HeapOptional(T value)  // NOLINT(google-explicit-constructor): as optional
      : value_(std::make_unique<T>(std::move(value))) {}
  HeapOptional(const HeapOptional& other) : value_(Copy(other)) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) value_ = Copy(other);
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  ~HeapOptional() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

 private:
  static std::unique_ptr<T> Copy(const HeapOptional& other) {
    return other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
  }

  std::unique_ptr<T> value_;
};

// AttributeTypeAndValue ::= SEQUENCE { type OID, value ANY }
struct AttributeTypeAndValue {
  Oid type;
  uint8_t value_tag = 0;  // the universal tag number of the value
  // The value decoded to text (asn1::StringText), for the report and the
  // name comparisons: string types decoded to UTF-8 where the encoding
  // says how (BMPString, UniversalString), each code unit that does not
  // decode as U+FFFD; other string types and non-string values keep their
  // content bytes unchanged, so the text may hold invalid UTF-8.
  std::string value_text;
  ByteView value_tlv;  // the value's full encoding
};

using RelativeDistinguishedName = std::vector<AttributeTypeAndValue>;

// Name ::= SEQUENCE OF RelativeDistinguishedName
struct Name {
  std::vector<RelativeDistinguishedName> rdns;  // in encoded order
  // The full encoding, compared byte for byte by path validation.
  ByteView tlv;
};

// The forms of GeneralName this program reads. Other forms (otherName,
// x400Address, ediPartyName, registeredID) are only counted. The texts of
// the IA5String forms are their content bytes, ASCII, unchanged.
struct GeneralNames {
  std::vector<std::string_view> dns_names;
  std::vector<std::string_view> email_addresses;
  // In subjectAltName: 4 or 16 bytes. In name constraints: address followed
  // by mask, 8 or 32 bytes.
  std::vector<ByteView> ip_addresses;
  std::vector<std::string_view> uris;
  std::vector<Name> directory_names;
  int other_forms = 0;

  bool empty() const {
    return dns_names.empty() && email_addresses.empty() &&
           ip_addresses.empty() && uris.empty() && directory_names.empty() &&
           other_forms == 0;
  }
};

struct BasicConstraints {
  bool is_ca = false;
  std::optional<int> path_len;
};

struct NameConstraints {
  GeneralNames permitted;
  GeneralNames excluded;
  // The first subtree that path validation cannot apply (a minimum other
  // than 0 or a maximum, a base in a form outside GeneralName), as the
  // error it fails with. The subtree's base is not in the lists when its
  // form is unknown, and is when only its distances are.
  HeapOptional<Error> unprocessable;
};

struct AuthorityInfoAccess {
  std::vector<std::string_view> ocsp_servers;              // id-ad-ocsp
  std::vector<std::string_view> issuing_certificate_urls;  // id-ad-caIssuers
};

struct CertificatePolicies {
  std::vector<Oid> identifiers;  // in order
  // The first policy qualifier that is neither a CPS pointer nor a user
  // notice, or not of the type its kind defines, as the error a trust check
  // gives when certificatePolicies is critical: RFC 5280 4.2.1.4 wants
  // path validation to interpret such an extension whole or reject the
  // certificate. None when every qualifier can be interpreted.
  HeapOptional<Error> uninterpretable_qualifier;
};

struct PolicyMapping {
  Oid issuer_domain_policy;
  Oid subject_domain_policy;
};

struct PolicyConstraints {
  std::optional<int> require_explicit_policy;
  std::optional<int> inhibit_policy_mapping;
};

struct Extension {
  Oid id;
  bool critical = false;
  ByteView value;  // content of the extnValue OCTET STRING
  // Set when this Extension element is broken (its critical flag or
  // extnValue cannot be read, or something follows them) or repeats the
  // OID of an earlier one, for an extension whose breakage leaves the
  // certificate readable (see parse_certificate.h): the error names the
  // extension, and `critical` and `value` hold only what could be read
  // (false and empty otherwise).
  HeapOptional<Error> malformed;
};

// Whether an extension that the record decodes is in the certificate, and
// whether it decoded.
enum class ExtensionStatus {
  kAbsent,
  kPresent,    // decoded; the value is there
  kMalformed,  // present, but it broke a rule; the error says which
};

// The decoded value of one extension with its status. Reads like
// std::optional<T> of the value: true, and dereferenceable, only when
// present; a malformed extension holds the decoder's error instead, which
// names the extension. The error, and a value larger than 32 bytes, are
// kept on the heap: a record has one of these for every extension it
// decodes, and a certificate has few of them and rarely an error.
template <typename T>
class ExtensionValue {
 public:
  ExtensionValue() = default;  // absent
  ExtensionValue(T value)      // NOLINT(google-explicit-constructor)
      : state_(std::in_place_index<1>, Stored(std::move(value))) {}
  static ExtensionValue Malformed(Error error) {
    ExtensionValue out;
    out.state_.template emplace<2>(std::move(error));
    return out;
  }

  ExtensionStatus status() const {
    return static_cast<ExtensionStatus>(state_.index());
  }
  bool has_value() const { return status() == ExtensionStatus::kPresent; }
  explicit operator bool() const { return has_value(); }
  bool malformed() const { return status() == ExtensionStatus::kMalformed; }

  // Only when has_value().
  const T& operator*() const { return *operator->(); }
  const T* operator->() const {
    const Stored* stored = std::get_if<1>(&state_);
    if constexpr (kBoxed) {
      return stored != nullptr ? &**stored : nullptr;
    } else {
      return stored;
    }
  }
  // Only when malformed().
  const Error& error() const { return **std::get_if<2>(&state_); }

  // The value, or an empty one (T's default) when the extension is absent
  // or malformed: for the lists that read the same either way.
  const T& value_or_empty() const {
    static const T kEmpty{};
    return has_value() ? **this : kEmpty;
  }

  friend bool operator==(const ExtensionValue& a, const T& b) {
    return a.has_value() && *a == b;
  }

 private:
  static constexpr bool kBoxed = sizeof(T) > 32;
  using Stored = std::conditional_t<kBoxed, HeapOptional<T>, T>;

  // Indexed as ExtensionStatus.
  std::variant<std::monostate, Stored, HeapOptional<Error>> state_;
};

// keyUsage bits, numbered as in RFC 5280 4.2.1.3.
enum KeyUsageBit : int {
  kDigitalSignature = 0,
  kNonRepudiation = 1,
  kKeyEncipherment = 2,
  kDataEncipherment = 3,
  kKeyAgreement = 4,
  kKeyCertSign = 5,
  kCrlSign = 6,
  kEncipherOnly = 7,
  kDecipherOnly = 8,
};

// One parsed X.509 certificate (RFC 5280), produced by ParseCertificate and
// only read afterwards. Its DER encoding is held in `der`, perhaps shared
// with the other certificates of the input it came from. Each kind of
// field, in nested structs too, has one form:
//   - a part of the encoding is a view into `der`, not a copy: a ByteView
//     for bytes (the TLVs named _tlv, Name::tlv, Oid, the serial number,
//     the signature bytes), a std::string_view for the text of an
//     IA5String, whose bytes are its text;
//   - a value decoded from the encoding is held as itself (version, times,
//     algorithms, flags); the one decoded text, an attribute's value,
//     which the report shows and names are compared by, is a std::string
//     named value_text;
//   - each extension the record decodes is an ExtensionValue: absent,
//     present with its value, or malformed with its error;
//   - an error noted for the trust check is a HeapOptional<Error>.
// A record so costs a few heap blocks instead of one per field. The views
// stay valid across copies and moves of the record, since every copy shares
// the buffer that `der` keeps alive; they dangle once the last record
// holding that buffer is gone, so a view taken out of a record must not
// outlive it. A record made by hand must keep the bytes and texts its views
// point to alive for as long as it is used.
struct Certificate {
  SharedBytes der;                          // the whole certificate
  ByteView tbs_certificate_tlv;             // the TBSCertificate TLV, as signed
  AlgorithmIdentifier signature_algorithm;  // outer signatureAlgorithm
  SignatureScheme signature_scheme = SignatureScheme::kUnknown;
  ByteView signature_value;  // the signatureValue bits as stored
  // The unused bits of the signatureValue BIT STRING. A signature of any
  // scheme is whole bytes, so a certificate with unused bits never
  // verifies; it is still read and reported.
  uint8_t signature_unused_bits = 0;

  int version = 1;  // encoded version number plus one: 1, 2 or 3
  // Two's-complement big-endian content bytes of serialNumber.
  std::optional<ByteView> serial_number;
  Name issuer;
  Name subject;
  std::chrono::sys_seconds not_before;
  std::chrono::sys_seconds not_after;

  ByteView spki_tlv;  // the SubjectPublicKeyInfo TLV
  AlgorithmIdentifier public_key_algorithm;
  PublicKeyInfo public_key_info;

  // All extensions in encoded order; the decoded ones also below.
  std::vector<Extension> extensions;
  // A critical extension that this parser does not decode is present.
  bool has_unhandled_critical_extension = false;

  // Extensions the report shows: a certificate in which one of them does
  // not decode is not read (parse_certificate.h), so these are never
  // malformed.
  ExtensionValue<BasicConstraints> basic_constraints;
  ExtensionValue<GeneralNames> subject_alt_names;
  // The URIs of the distribution points' full names, in order.
  ExtensionValue<std::vector<std::string_view>> crl_distribution_points;
  ExtensionValue<AuthorityInfoAccess> authority_info_access;
  ExtensionValue<NameConstraints> name_constraints;
  ExtensionValue<CertificatePolicies> certificate_policies;

  // Extensions only path validation reads: one that does not decode is
  // kept as malformed, and the certificate is still read.
  ExtensionValue<uint16_t> key_usage;  // bit n set = KeyUsageBit n asserted
  ExtensionValue<std::vector<Oid>> ext_key_usage;
  ExtensionValue<std::vector<PolicyMapping>> policy_mappings;
  ExtensionValue<PolicyConstraints> policy_constraints;
  ExtensionValue<int> inhibit_any_policy;
  ExtensionValue<ByteView> subject_key_id;
  // The keyIdentifier of the authorityKeyIdentifier; nullopt when the
  // extension has none.
  ExtensionValue<std::optional<ByteView>> authority_key_id;

  bool IsCa() const { return basic_constraints && basic_constraints->is_ca; }
};

using CertificateList = std::vector<Certificate>;

// Whether the certificate counts as self-issued in path validation (RFC
// 5280 6.1: the policy counters and path lengths skip such certificates):
// its issuer and subject are the same encoded name, byte for byte. (The
// report's own test compares the names' texts instead.)
inline bool IsSelfIssuedByEncoding(const Certificate& cert) {
  return std::ranges::equal(cert.issuer.tlv, cert.subject.tlv);
}

}  // namespace varquil::x509

#endif  // VARQUIL_X509_CERTIFICATE_H_

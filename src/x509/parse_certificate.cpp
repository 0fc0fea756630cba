#include "x509/parse_certificate.h"

#include <algorithm>
#include <unordered_set>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "x509/extensions.h"
#include "x509/parse_name.h"
#include "x509/parse_util.h"

namespace varquil::x509 {
namespace {

using asn1::ContextSpecificConstructed;
using asn1::ContextSpecificPrimitive;
using internal::ExpectEnd;
using internal::Fail;

// The AlgorithmIdentifier of the field `field`, whose name an error gives.
Result<AlgorithmIdentifier> ReadAlgorithmIdentifier(asn1::Parser& parser,
                                                    std::string_view field) {
  auto read = x509::ReadAlgorithmIdentifier(parser);
  if (!read) return Fail(field, read);
  return read;
}

// A BIT STRING holding whole bytes (keys and signatures).
Result<ByteView> ReadWholeBytes(asn1::Parser& parser, std::string_view field) {
  auto bits = parser.ReadBitString();
  if (!bits) return Fail(field, bits);
  if (bits->unused_bits != 0) {
    return Fail(field, "BIT STRING is not a whole number of bytes");
  }
  return bits->bytes;
}

// The fields of one Extension after its extnID:
//   critical   BOOLEAN DEFAULT FALSE,
//   extnValue  OCTET STRING }
// On failure the message says what is broken (without a field name), and
// `extension` holds what could be read.
Result<void> ReadExtensionFields(asn1::Parser& seq, Extension* extension) {
  // An explicit FALSE breaks DER but is common in issued certificates.
  if (seq.PeekTagIs(asn1::kBoolean)) {
    auto critical = seq.ReadBoolean();
    if (!critical) return std::unexpected(critical.error());
    extension->critical = *critical;
  }
  auto value = seq.ReadOctetString();
  if (!value) return std::unexpected(value.error());
  extension->value = *value;
  if (seq.HasMore()) return MakeError("unexpected data after extnValue");
  return {};
}

// Extensions ::= SEQUENCE SIZE (1..MAX) OF Extension
Result<void> ReadExtensions(asn1::Parser& extensions, Certificate* cert) {
  constexpr std::string_view kField = "extensions";
  if (!extensions.HasMore()) return Fail(kField, "empty list");
  std::unordered_set<std::string_view> seen;
  while (extensions.HasMore()) {
    // Extension ::= SEQUENCE {
    //   extnID     OBJECT IDENTIFIER,
    // An element without its OID cannot be told apart from an extension
    // the report shows, so it refuses the certificate.
    asn1::Parser seq;
    if (auto r = extensions.ReadSequence(&seq); !r) return Fail(kField, r);
    auto id = seq.ReadOid();
    if (!id) return Fail(kField, id);
    Extension extension;
    extension.id.der = *id;
    Result<void> element = ReadExtensionFields(seq, &extension);
    // RFC 5280 4.2: at most one instance of a particular extension.
    if (!seen.insert(AsText(*id)).second) {
      element = Fail(kField, fmt::format("extension {} appears twice",
                                         *asn1::OidToString(*id)));
    } else if (!element) {
      const std::string name =
          IsShownExtension(*id) ? std::string(kField) : ExtensionName(*id);
      element = Fail(name, element);
    }
    if (!element) {
      if (IsShownExtension(*id)) return std::unexpected(element.error());
      MarkExtensionMalformed(*id, element.error(), cert);
      extension.malformed = std::move(element.error());
    } else {
      auto handled = ApplyExtension(extension, cert);
      if (!handled) return std::unexpected(handled.error());
      if (!*handled && extension.critical) {
        cert->has_unhandled_critical_extension = true;
      }
    }
    cert->extensions.push_back(std::move(extension));
  }
  return {};
}

//   version         [0]  EXPLICIT Version DEFAULT v1,
// Version ::= INTEGER { v1(0), v2(1), v3(2) }
Result<void> ReadVersion(asn1::Parser& tbs, Certificate* cert) {
  asn1::Parser version;
  auto has_version =
      tbs.ReadOptionalConstructed(ContextSpecificConstructed(0), &version);
  if (!has_version) return Fail("version", has_version);
  cert->version = 1;
  if (!*has_version) return {};
  auto number = version.ReadSmallInteger();
  if (!number) return Fail("version", number);
  if (auto r = ExpectEnd(version, "version", "Version"); !r) return r;
  if (*number == 0) {
    return Fail("version", "v1 must be left out, not encoded (DER)");
  }
  if (*number != 1 && *number != 2) {
    return Fail("version", fmt::format("unknown version {}", *number));
  }
  cert->version = static_cast<int>(*number) + 1;
  return {};
}

//   validity             Validity,
// Validity ::= SEQUENCE {
//   notBefore  Time,
//   notAfter   Time }
Result<void> ReadValidity(asn1::Parser& tbs, Certificate* cert) {
  asn1::Parser validity;
  if (auto r = tbs.ReadSequence(&validity); !r) return Fail("validity", r);
  auto not_before = validity.ReadTime();
  if (!not_before) return Fail("notBefore", not_before);
  auto not_after = validity.ReadTime();
  if (!not_after) return Fail("notAfter", not_after);
  if (auto r = ExpectEnd(validity, "validity", "notAfter"); !r) return r;
  cert->not_before = *not_before;
  cert->not_after = *not_after;
  return {};
}

//   subjectPublicKeyInfo SubjectPublicKeyInfo,
// SubjectPublicKeyInfo ::= SEQUENCE {
//   algorithm         AlgorithmIdentifier,
//   subjectPublicKey  BIT STRING }
Result<void> ReadSubjectPublicKeyInfo(asn1::Parser& tbs, Certificate* cert) {
  auto spki_tlv = tbs.ReadRawTag(asn1::kSequence);
  if (!spki_tlv) return Fail("subjectPublicKeyInfo", spki_tlv);
  cert->spki_tlv = *spki_tlv;
  asn1::Parser whole(*spki_tlv, tbs.depth());
  asn1::Parser spki;
  if (auto r = whole.ReadSequence(&spki); !r) {
    return Fail("subjectPublicKeyInfo", r);
  }
  auto algorithm = ReadAlgorithmIdentifier(spki, "subjectPublicKeyInfo");
  if (!algorithm) return std::unexpected(algorithm.error());
  cert->public_key_algorithm = std::move(*algorithm);
  auto key = ReadWholeBytes(spki, "subjectPublicKey");
  if (!key) return std::unexpected(key.error());
  cert->public_key_info = IdentifyPublicKey(cert->public_key_algorithm, *key);
  return ExpectEnd(spki, "subjectPublicKeyInfo", "subjectPublicKey");
}

//   issuerUniqueID  [1]  IMPLICIT UniqueIdentifier OPTIONAL,
//                        -- If present, version MUST be v2 or v3
//   subjectUniqueID [2]  IMPLICIT UniqueIdentifier OPTIONAL,
//                        -- If present, version MUST be v2 or v3
// UniqueIdentifier ::= BIT STRING
Result<void> ReadUniqueIds(asn1::Parser& tbs, const Certificate& cert) {
  for (uint32_t number : {1u, 2u}) {
    const char* field = number == 1 ? "issuerUniqueID" : "subjectUniqueID";
    auto unique_id = tbs.ReadOptional(ContextSpecificPrimitive(number));
    if (!unique_id) return Fail(field, unique_id);
    if (!*unique_id) continue;
    if (cert.version < 2) return Fail(field, "not allowed in a v1 certificate");
    if (auto r = asn1::ParseBitString(**unique_id); !r) return Fail(field, r);
  }
  return {};
}

//   extensions      [3]  EXPLICIT Extensions OPTIONAL
//                        -- If present, version MUST be v3
Result<void> ReadExtensionsField(asn1::Parser& tbs, Certificate* cert) {
  asn1::Parser extensions_wrapper;
  auto has_extensions = tbs.ReadOptionalConstructed(
      ContextSpecificConstructed(3), &extensions_wrapper);
  if (!has_extensions) return Fail("extensions", has_extensions);
  if (!*has_extensions) return {};
  if (cert->version != 3) {
    return Fail("extensions",
                fmt::format("not allowed in a v{} certificate", cert->version));
  }
  asn1::Parser extensions;
  if (auto r = extensions_wrapper.ReadSequence(&extensions); !r) {
    return Fail("extensions", r);
  }
  if (auto r = ExpectEnd(extensions_wrapper, "extensions", "Extensions"); !r) {
    return r;
  }
  return ReadExtensions(extensions, cert);
}

// TBSCertificate ::= SEQUENCE { ... }, given its content (`tbs`), which
// lies within the record's encoding. Sets `*signature_tlv` to the encoding
// of the signature field, which the outer signatureAlgorithm must repeat.
Result<void> ReadTbsCertificate(asn1::Parser& tbs, Certificate* cert,
                                ByteView* signature_tlv) {
  if (auto r = ReadVersion(tbs, cert); !r) return r;

  //   serialNumber         CertificateSerialNumber,
  // CertificateSerialNumber ::= INTEGER
  // RFC 5280 asks for a positive number of at most 20 bytes, but zero,
  // negative and longer serial numbers exist and are shown as they are.
  auto serial = tbs.ReadInteger();
  if (!serial) return Fail("serialNumber", serial);
  cert->serial_number = *serial;

  //   signature            AlgorithmIdentifier,
  const ByteView before_signature = tbs.Remaining();
  auto signature = ReadAlgorithmIdentifier(tbs, "signature");
  if (!signature) return std::unexpected(signature.error());
  *signature_tlv =
      before_signature.first(before_signature.size() - tbs.Remaining().size());

  //   issuer               Name,
  auto issuer = ReadName(tbs, "issuer");
  if (!issuer) return std::unexpected(issuer.error());
  cert->issuer = std::move(*issuer);

  if (auto r = ReadValidity(tbs, cert); !r) return r;

  //   subject              Name,
  auto subject = ReadName(tbs, "subject");
  if (!subject) return std::unexpected(subject.error());
  cert->subject = std::move(*subject);

  if (auto r = ReadSubjectPublicKeyInfo(tbs, cert); !r) return r;
  if (auto r = ReadUniqueIds(tbs, *cert); !r) return r;
  if (auto r = ReadExtensionsField(tbs, cert); !r) return r;
  return ExpectEnd(tbs, "tbsCertificate", "extensions");
}

}  // namespace

Result<Certificate> ParseCertificate(ByteView der) {
  return ParseCertificate(der, nullptr);
}

Result<Certificate> ParseCertificate(ByteView input_der,
                                     std::shared_ptr<const void> owner) {
  Certificate cert;
  {
    // Only the outer shape is read before the bytes are copied, so that an
    // input that is no certificate costs no copy: a PKCS#7 or PKCS#12
    // container is a SEQUENCE too, but holds no SEQUENCE first.
    asn1::Parser input(input_der);
    asn1::Parser outer;
    if (auto r = input.ReadSequence(&outer); !r) {
      return Fail("certificate", r);
    }
    if (input.HasMore()) return Fail("certificate", "trailing data after it");
    if (auto tbs = outer.ReadRawTag(asn1::kSequence); !tbs) {
      return Fail("tbsCertificate", tbs);
    }
  }
  cert.der = owner ? SharedBytes(std::move(owner), input_der)
                   : SharedBytes::Copy(input_der);
  // The record's fields are views into the bytes it holds, so those are the
  // bytes read from here on.
  const ByteView der = cert.der.view();
  asn1::Parser input(der);
  // Certificate ::= SEQUENCE {
  asn1::Parser certificate;
  if (auto r = input.ReadSequence(&certificate); !r) {
    return Fail("certificate", r);
  }

  //   tbsCertificate       TBSCertificate,
  auto tbs_tlv = certificate.ReadRawTag(asn1::kSequence);
  if (!tbs_tlv) return Fail("tbsCertificate", tbs_tlv);
  cert.tbs_certificate_tlv = *tbs_tlv;
  asn1::Parser tbs;
  {
    asn1::Parser whole(*tbs_tlv, certificate.depth());
    if (auto r = whole.ReadSequence(&tbs); !r) return Fail("tbsCertificate", r);
  }
  ByteView inner_signature_tlv;
  if (auto r = ReadTbsCertificate(tbs, &cert, &inner_signature_tlv); !r) {
    return std::unexpected(r.error());
  }
  //   signatureAlgorithm   AlgorithmIdentifier,
  const ByteView before_algorithm = certificate.Remaining();
  auto algorithm = ReadAlgorithmIdentifier(certificate, "signatureAlgorithm");
  if (!algorithm) return std::unexpected(algorithm.error());
  const ByteView algorithm_tlv = before_algorithm.first(
      before_algorithm.size() - certificate.Remaining().size());
  // RFC 5280 4.1.1.2: the same algorithm as the signature field of the
  // signed part, compared by encoding.
  if (!std::ranges::equal(algorithm_tlv, inner_signature_tlv)) {
    return Fail("signatureAlgorithm",
                "differs from the signature field of tbsCertificate");
  }
  cert.signature_algorithm = std::move(*algorithm);
  cert.signature_scheme = IdentifySignatureScheme(cert.signature_algorithm);
  //   signatureValue       BIT STRING }
  // Read with whatever unused bits it declares: the signature check, not
  // the reader, refuses a signature that is not whole bytes.
  auto signature = certificate.ReadBitString();
  if (!signature) return Fail("signatureValue", signature);
  cert.signature_value = signature->bytes;
  cert.signature_unused_bits = signature->unused_bits;
  if (auto r = ExpectEnd(certificate, "certificate", "signatureValue"); !r) {
    return std::unexpected(r.error());
  }
  return cert;
}

}  // namespace varquil::x509

#include "pkcs/pkcs7.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "pkcs/ber.h"
#include "pkcs/oids.h"
#include "x509/parse_certificate.h"

namespace varquil::pkcs {
namespace {

using asn1::OidIs;
using oids::kEncryptedData;
using oids::kEnvelopedData;
using oids::kSignedData;

constexpr asn1::Tag kExplicitContent = asn1::ContextSpecificConstructed(0);
constexpr asn1::Tag kCertificates = asn1::ContextSpecificConstructed(0);
constexpr asn1::Tag kCrls = asn1::ContextSpecificConstructed(1);

// The encodings of the entries of the signedData certificates field; an
// empty list when the field is absent, nullopt when the content cannot be
// read. `content` is the inside of the ContentInfo's [0] EXPLICIT.
std::optional<std::vector<ByteView>> ReadSignedDataCertificates(
    asn1::Parser content) {
  // SignedData ::= SEQUENCE {
  asn1::Parser signed_data;
  if (!content.ReadSequence(&signed_data) || content.HasMore()) {
    return std::nullopt;
  }
  //   version Version,
  if (!signed_data.ReadInteger()) return std::nullopt;
  //   digestAlgorithms DigestAlgorithmIdentifiers,
  if (!signed_data.ReadTag(asn1::kSet)) return std::nullopt;
  //   contentInfo ContentInfo,
  if (!signed_data.ReadTag(asn1::kSequence)) return std::nullopt;
  //   certificates [0] IMPLICIT ExtendedCertificatesAndCertificates
  //     OPTIONAL,
  asn1::Parser certificates;
  Result<bool> has_certificates =
      signed_data.ReadOptionalConstructed(kCertificates, &certificates);
  if (!has_certificates) return std::nullopt;
  //   crls [1] IMPLICIT CertificateRevocationLists OPTIONAL,
  if (!signed_data.SkipOptional(kCrls)) return std::nullopt;
  //   signerInfos SignerInfos }
  if (!signed_data.ReadTag(asn1::kSet) || signed_data.HasMore()) {
    return std::nullopt;
  }

  std::vector<ByteView> entries;
  if (!*has_certificates) return entries;
  while (certificates.HasMore()) {
    Result<asn1::Tlv> entry = certificates.ReadTlv();
    if (!entry) return std::nullopt;
    entries.push_back(entry->encoding);
  }
  return entries;
}

}  // namespace

Result<x509::CertificateList> ParsePkcs7(ByteView data,
                                         std::shared_ptr<const void> owner) {
  if (data.empty()) return MakeError("pkcs7: input data is empty");
  // A DER container, the usual kind, is read where it lies.
  Bytes converted;
  Result<ByteView> der = BerToDerView(data, &converted);
  if (!der) return std::unexpected(der.error());

  // ContentInfo ::= SEQUENCE {
  //   contentType ContentType,
  //   content [0] EXPLICIT ANY DEFINED BY contentType OPTIONAL }
  asn1::Parser input(*der);
  asn1::Parser content_info;
  if (Result<void> read = input.ReadSequence(&content_info); !read) {
    return std::unexpected(read.error());
  }
  Result<ByteView> content_type = content_info.ReadOid();
  if (!content_type) return std::unexpected(content_type.error());

  if (OidIs(*content_type, kEnvelopedData) ||
      OidIs(*content_type, kEncryptedData)) {
    return x509::CertificateList{};
  }
  if (!OidIs(*content_type, kSignedData)) {
    return MakeError("pkcs7: cannot parse data: unimplemented content type");
  }

  asn1::Parser content;
  Result<bool> has_content =
      content_info.ReadOptionalConstructed(kExplicitContent, &content);
  if (!has_content || !*has_content || content_info.HasMore()) {
    return x509::CertificateList{};
  }
  std::optional<std::vector<ByteView>> entries =
      ReadSignedDataCertificates(content);
  if (!entries) return x509::CertificateList{};

  // The certificates' encodings stay in one buffer rather than thousands
  // of copies: the caller's, or the converted one. Without either, each
  // certificate copies its own.
  if (!converted.empty()) {
    owner = std::make_shared<const Bytes>(std::move(converted));
  }
  x509::CertificateList certificates;
  certificates.reserve(entries->size());
  for (ByteView entry : *entries) {
    Result<x509::Certificate> certificate =
        x509::ParseCertificate(entry, owner);
    if (!certificate) return std::unexpected(certificate.error());
    certificates.push_back(std::move(*certificate));
  }
  return certificates;
}

}  // namespace varquil::pkcs

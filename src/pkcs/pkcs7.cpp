#include "pkcs/pkcs7.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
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

// The identifier octet of the certificates field, [0] IMPLICIT constructed.
constexpr uint8_t kCertificatesIdentifier = 0xa0;
// Where the certificates field stands, by the positions of the values from
// the ContentInfo down: its content [0], the SignedData inside, and that
// one's fourth value, after version, digestAlgorithms and contentInfo.
constexpr std::array<size_t, 3> kCertificatesPath = {1, 0, 3};

// The contents of the signedData certificates field; empty when the field
// is absent, nullopt when the content cannot be read. `content` is the
// inside of the ContentInfo's [0] EXPLICIT.
std::optional<ByteView> ReadSignedDataCertificates(asn1::Parser content) {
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

  if (!*has_certificates) return ByteView();
  return certificates.Remaining();
}

// The DER encoding of `value`, a BER value that CheckBer has accepted,
// appended to `out`, converted a part at a time along `path` (see
// kCertificatesPath): a certificates field found at its end stands there
// empty, and its BER contents go to `*certificates`.
Result<void> AppendSkeleton(const BerValue& value, std::span<const size_t> path,
                            Bytes* out, std::optional<ByteView>* certificates) {
  if (path.empty() && value.constructed && value.identifier.size() == 1 &&
      value.identifier[0] == kCertificatesIdentifier) {
    *certificates = value.contents;
    out->push_back(kCertificatesIdentifier);
    asn1::AppendDerLength(0, out);
    return {};
  }
  if (path.empty() || !value.constructed) {
    Result<Bytes> der = BerToDer(value.encoding);
    if (!der) return std::unexpected(der.error());
    out->insert(out->end(), der->begin(), der->end());
    return {};
  }
  Bytes contents;
  BerReader children(value.contents);
  for (size_t i = 0; children.HasMore(); ++i) {
    Result<BerValue> child = children.Next();
    if (!child) return std::unexpected(child.error());
    Result<void> appended = AppendSkeleton(
        *child, i == path.front() ? path.subspan(1) : std::span<const size_t>(),
        &contents, certificates);
    if (!appended) return appended;
  }
  out->insert(out->end(), value.identifier.begin(), value.identifier.end());
  asn1::AppendDerLength(contents.size(), out);
  out->insert(out->end(), contents.begin(), contents.end());
  return {};
}

// The entries of a certificates field one at a time, each as DER: where
// they lie in a DER container, converted one by one from a BER one.
class Entries {
 public:
  Entries(ByteView contents, bool ber)
      : ber_(ber), der_(contents), ber_reader_(contents) {}

  bool HasMore() const { return ber_ ? ber_reader_.HasMore() : der_.HasMore(); }

  // The next entry, valid until the next call: an error when it is not one
  // element.
  Result<ByteView> Next() {
    if (!ber_) {
      Result<asn1::Tlv> entry = der_.ReadTlv();
      if (!entry) return std::unexpected(entry.error());
      return entry->encoding;
    }
    Result<BerValue> entry = ber_reader_.Next();
    if (!entry) return std::unexpected(entry.error());
    Result<Bytes> der = BerToDer(entry->encoding);
    if (!der) return std::unexpected(der.error());
    converted_ = std::move(*der);
    if (Result<asn1::Tlv> one = asn1::Parser(converted_).ReadTlv(); !one) {
      return std::unexpected(one.error());
    }
    return ByteView(converted_);
  }

 private:
  bool ber_;
  asn1::Parser der_;
  BerReader ber_reader_;
  Bytes converted_;
};

}  // namespace

Result<size_t> ReadPkcs7(ByteView data, std::shared_ptr<const void> owner,
                         const CertificateSink& sink) {
  if (data.empty()) return MakeError("pkcs7: input data is empty");
  Result<bool> is_der = CheckBer(data);
  if (!is_der) return std::unexpected(is_der.error());
  Result<BerValue> first = BerReader(data).Next();
  if (!first) return std::unexpected(first.error());

  // A DER container, the usual kind, is read where it lies. A BER one is
  // converted around its certificates field, whose entries are converted
  // one by one as they are parsed, so that a large bundle is never held
  // converted whole beside the data.
  ByteView der = first->encoding;
  Bytes skeleton;
  std::optional<ByteView> ber_certificates;
  if (!*is_der) {
    Result<void> converted =
        AppendSkeleton(*first, kCertificatesPath, &skeleton, &ber_certificates);
    if (!converted) return std::unexpected(converted.error());
    der = skeleton;
    // What is parsed from here on lies in buffers of this call's own.
    owner = nullptr;
  }

  // ContentInfo ::= SEQUENCE {
  //   contentType ContentType,
  //   content [0] EXPLICIT ANY DEFINED BY contentType OPTIONAL }
  asn1::Parser input(der);
  asn1::Parser content_info;
  if (Result<void> read = input.ReadSequence(&content_info); !read) {
    return std::unexpected(read.error());
  }
  Result<ByteView> content_type = content_info.ReadOid();
  if (!content_type) return std::unexpected(content_type.error());

  if (OidIs(*content_type, kEnvelopedData) ||
      OidIs(*content_type, kEncryptedData)) {
    return 0;
  }
  if (!OidIs(*content_type, kSignedData)) {
    return MakeError("pkcs7: cannot parse data: unimplemented content type");
  }

  asn1::Parser content;
  Result<bool> has_content =
      content_info.ReadOptionalConstructed(kExplicitContent, &content);
  if (!has_content || !*has_content || content_info.HasMore()) return 0;
  std::optional<ByteView> certificates = ReadSignedDataCertificates(content);
  if (!certificates) return 0;
  const bool ber = ber_certificates.has_value();
  if (ber) certificates = ber_certificates;

  // Every entry must be one element before the first is parsed.
  for (Entries entries(*certificates, ber); entries.HasMore();) {
    if (!entries.Next()) return 0;
  }
  size_t count = 0;
  for (Entries entries(*certificates, ber); entries.HasMore(); ++count) {
    Result<ByteView> entry = entries.Next();
    if (!entry) return std::unexpected(entry.error());
    Result<x509::Certificate> certificate =
        x509::ParseCertificate(*entry, owner);
    if (!certificate) return std::unexpected(certificate.error());
    sink(std::move(*certificate));
  }
  return count;
}

Result<x509::CertificateList> ParsePkcs7(ByteView data,
                                         std::shared_ptr<const void> owner) {
  x509::CertificateList certificates;
  Result<size_t> read = ReadPkcs7(
      data, std::move(owner), [&certificates](x509::Certificate certificate) {
        certificates.push_back(std::move(certificate));
      });
  if (!read) return std::unexpected(read.error());
  return certificates;
}

}  // namespace varquil::pkcs

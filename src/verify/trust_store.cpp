/*
 * Turns a list of certificates into a lookup table of issuers. Both constructors find each
 * certificate's subject, drop those where none is found, and end with Index, which removes
 * duplicates and groups positions by subject bytes. A caller gets positions from
 * IndicesWithSubject and passes them to CertificateAt and KeyAt, which do their work once and
 * store the outcome, failures included, in the entry.
 */
#include "verify/trust_store.h"

#include <optional>
#include <utility>

#include "asn1/der.h"
#include "x509/parse_certificate.h"

namespace varquil::verify {
namespace {

std::string_view View(ByteView bytes) { return AsText(bytes); }

}  // namespace

std::optional<ByteView> SubjectOf(ByteView der) {
  // Certificate ::= SEQUENCE { tbsCertificate TBSCertificate, ... }
  asn1::Parser outer(der);
  asn1::Parser certificate;
  asn1::Parser tbs;
  if (!outer.ReadSequence(&certificate) || !certificate.ReadSequence(&tbs)) {
    return std::nullopt;
  }
  // TBSCertificate ::= SEQUENCE { version [0] EXPLICIT OPTIONAL,
  //   serialNumber, signature, issuer, validity, subject, ... }
  if (!tbs.SkipOptional(asn1::ContextSpecificConstructed(0))) {
    return std::nullopt;
  }
  for (int field = 0; field < 4; ++field) {
    if (!tbs.ReadTlv()) return std::nullopt;
  }
  // The four elements stepped over are serialNumber, signature, issuer and validity, so the next
  // one must be the subject.
  auto subject = tbs.ReadRawTag(asn1::kSequence);
  if (!subject) return std::nullopt;
  return *subject;
}

TrustStore::TrustStore(std::vector<Bytes> ders) {
  entries_.reserve(ders.size());
  for (Bytes& bytes : ders) {
    if (!SubjectOf(bytes)) continue;
    SharedBytes der = SharedBytes::Adopt(std::move(bytes));
    // Found again in the adopted buffer, so that the view points into memory the entry itself
    // holds.
    const ByteView subject_tlv = *SubjectOf(der.view());
    entries_.push_back(Entry{std::move(der), subject_tlv, {}, {}});
  }
  Index();
}

TrustStore::TrustStore(std::vector<x509::Certificate> certificates) {
  entries_.reserve(certificates.size());
  for (x509::Certificate& cert : certificates) {
    auto subject = SubjectOf(cert.der.view());
    if (!subject) continue;
    const ByteView subject_tlv = *subject;
    // Taken before cert is moved into the entry; it shares the buffer that subject_tlv points
    // into.
    SharedBytes der = cert.der;
    entries_.push_back(Entry{std::move(der),
                             subject_tlv,
                             std::optional<x509::Certificate>(std::move(cert)),
                             {}});
  }
  Index();
}

void TrustStore::Index() {
  // Drop repeated encodings, keeping the first.
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!ders_.insert(View(entries_[i].der.view())).second) continue;
    // With encodings A, A, B the second A is skipped and B moves from position 2 to 1. Its key is
    // erased before the move, while its old position still yields the bytes to look up.
    if (kept != i) {
      ders_.erase(View(entries_[i].der.view()));
      entries_[kept] = std::move(entries_[i]);
      ders_.insert(View(entries_[kept].der.view()));
    }
    ++kept;
  }
  entries_.resize(kept);
  // Runs after compaction, because the positions stored here must be final.
  for (size_t i = 0; i < entries_.size(); ++i) {
    by_subject_[View(entries_[i].subject_tlv)].push_back(i);
  }
}

bool TrustStore::Contains(const x509::Certificate& cert) const {
  return ders_.contains(View(cert.der));
}

std::span<const size_t> TrustStore::IndicesWithSubject(
    ByteView subject_tlv) const {
  auto it = by_subject_.find(View(subject_tlv));
  if (it == by_subject_.end()) return {};
  return it->second;
}

const x509::Certificate* TrustStore::CertificateAt(size_t index) const {
  const Entry& entry = entries_.at(index);
  // The outer optional says whether parsing was tried, the inner one whether it succeeded, so a
  // certificate that fails is not parsed again.
  if (!entry.parsed) {
    // The record shares the entry's buffer instead of copying it.
    auto cert = x509::ParseCertificate(entry.der, entry.der.owner());
    entry.parsed.emplace(cert ? std::optional(std::move(*cert)) : std::nullopt);
  }
  return *entry.parsed ? &**entry.parsed : nullptr;
}

Result<const crypto::PublicKey*> TrustStore::KeyAt(size_t index) const {
  const x509::Certificate* cert = CertificateAt(index);
  if (cert == nullptr) {
    return MakeError("x509: cannot parse the issuer's public key");
  }
  // Needs no bounds check of its own: CertificateAt has already used at() on this index.
  const Entry& entry = entries_[index];
  if (!entry.key) {
    auto strong = CheckKeyStrength(cert->public_key_info);
    entry.key.emplace(
        strong ? ParseIssuerKey(cert->spki_tlv)
               : Result<crypto::PublicKey>(std::unexpected(strong.error())));
  }
  if (!*entry.key) return std::unexpected(entry.key->error());
  return &**entry.key;
}

}  // namespace varquil::verify

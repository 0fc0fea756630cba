#ifndef VARQUIL_VERIFY_TRUST_STORE_H_
#define VARQUIL_VERIFY_TRUST_STORE_H_

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/bytes.h"
#include "base/error.h"
#include "base/shared_bytes.h"
#include "verify/verify_signed_data.h"
#include "x509/certificate.h"

namespace varquil::verify {

// The subject of a DER certificate, as a view into it; nullopt when the
// bytes do not have the shape of a certificate that far.
std::optional<ByteView> SubjectOf(ByteView der);

// A fixed set of trust anchors, indexed by encoded subject. The set never
// changes once built, so one store can be shared by every check of a run.
// An anchor is parsed, and its key decoded, on its first use as an issuer:
// most anchors of a system store are never needed in a run. These memos
// are the only state that changes; checks run on one thread. Not copyable:
// the index points into the encodings it holds.
class TrustStore {
 public:
  // From DER encodings, in the order given. An encoding already held is
  // dropped, and so is one without the shape of a certificate (its subject
  // cannot be found).
  explicit TrustStore(std::vector<Bytes> ders = {});
  // From parsed certificates, in the order given; repeated encodings are
  // dropped.
  explicit TrustStore(std::vector<x509::Certificate> certificates);
  TrustStore(TrustStore&&) = default;
  TrustStore& operator=(TrustStore&&) = default;
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  size_t size() const { return entries_.size(); }

  // The DER encoding of certificate `index`, parsed or not. Valid as long
  // as the store.
  ByteView DerAt(size_t index) const { return entries_[index].der; }
  // Whether a certificate with exactly this DER encoding is held.
  bool Contains(const x509::Certificate& cert) const;
  // The held certificates whose encoded subject is `subject_tlv`, in store
  // order. Valid as long as the store.
  std::span<const size_t> IndicesWithSubject(ByteView subject_tlv) const;

  // Certificate `index` parsed; null when it does not parse (it is then no
  // anchor). Valid as long as the store.
  const x509::Certificate* CertificateAt(size_t index) const;
  // The public key of certificate `index`; an error when it does not decode
  // or is too weak to verify anything (CheckKeyStrength).
  [[nodiscard]] Result<const crypto::PublicKey*> KeyAt(size_t index) const;

 private:
  struct Entry {
    SharedBytes der;       // shared with the parsed record
    ByteView subject_tlv;  // within der
    mutable std::optional<std::optional<x509::Certificate>> parsed;
    mutable std::optional<Result<crypto::PublicKey>> key;
  };
  void Index();

  std::vector<Entry> entries_;
  // Keys point into the entries' encodings, whose buffers never move.
  std::unordered_set<std::string_view> ders_;
  std::unordered_map<std::string_view, std::vector<size_t>> by_subject_;
};

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_TRUST_STORE_H_

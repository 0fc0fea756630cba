#ifndef VARQUIL_VERIFY_TRUST_STORE_H_
#define VARQUIL_VERIFY_TRUST_STORE_H_

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/bytes.h"
#include "base/environment.h"
#include "base/error.h"
#include "base/shared_bytes.h"
#include "base/trust_store_places.h"
#include "verify/verify_signed_data.h"
#include "x509/certificate.h"

namespace varquil::verify {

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
  [[nodiscard]] Result<const PublicKey*> KeyAt(size_t index) const;

 private:
  struct Entry {
    SharedBytes der;       // shared with the parsed record
    ByteView subject_tlv;  // within der
    mutable std::optional<std::optional<x509::Certificate>> parsed;
    mutable std::optional<Result<PublicKey>> key;
  };
  void Index();

  std::vector<Entry> entries_;
  // Keys point into the entries' encodings, whose buffers never move.
  std::unordered_set<std::string_view> ders_;
  std::unordered_map<std::string_view, std::vector<size_t>> by_subject_;
};

// What a load has met so far: the DER of every certificate taken, and an
// identity (hash and length) of every PEM body text of a "CERTIFICATE" block
// (the same certificate in a bundle and in a directory file usually has the
// same text, which spares decoding it; a text that did not decode would not
// decode again). Only identities of the texts are kept, so the files read
// need not stay in memory.
struct SeenCertificates {
  struct BodyKey {
    size_t hash = 0;
    size_t length = 0;
    friend bool operator==(const BodyKey&, const BodyKey&) = default;
  };
  struct BodyKeyHash {
    size_t operator()(const BodyKey& key) const { return key.hash; }
  };
  static BodyKey KeyOf(std::string_view body);

  // Views into the encodings appended to the output: they must outlive it.
  std::unordered_set<std::string_view> ders;
  std::unordered_set<BodyKey, BodyKeyHash> bodies;
};

// Appends to `out` the DER of every certificate in the "CERTIFICATE" PEM
// blocks of `text`, skipping blocks with headers, blocks that do not
// decode or do not have the shape of a certificate, and encodings already
// in `seen`, which it updates (with views into the appended encodings,
// which must outlive `seen`; `text` need not).
void AppendCertificatesFromPem(ByteView text, SeenCertificates& seen,
                               std::vector<Bytes>& out);

// The entries of `directory` that loading reads, sorted by name: all but
// "." and ".." and the symbolic links whose target has no "/".
[[nodiscard]] Result<std::vector<std::string>> ListStoreDirectory(
    const std::string& directory);

// The largest store file read. A bundle of every public root is well under
// a megabyte; a larger file is passed over as unreadable.
inline constexpr size_t kMaxStoreFileBytes = size_t{16} << 20;

// Reads the store from `places`: the first readable file whole, then every
// entry of every directory (a symbolic link whose target has no "/" names a
// sibling entry and is skipped; unreadable entries are passed over). Only
// regular files of at most kMaxStoreFileBytes count as readable, links
// followed: a link to a device or a FIFO is passed over. Fails
// only when nothing was added and some place could not be read for a reason
// other than not existing; the error is the first such cause, e.g.
// "open /etc/ssl/certs/ca-certificates.crt: Permission denied".
[[nodiscard]] Result<TrustStore> LoadTrustStore(const TrustStorePlaces& places);

// The run's system trust store: loaded by the first Get and kept while the
// load succeeds; after a failed load nothing is kept and the next Get loads
// again. Single-threaded, as the program is.
class SystemTrustStore {
 public:
  using Loader = std::function<Result<TrustStore>(const Environment&)>;

  // The default loader reads SystemTrustStorePlaces(env).
  explicit SystemTrustStore(Loader loader = {});

  // The store, or "failed to load system root CAs: " and the cause.
  [[nodiscard]] Result<std::shared_ptr<const TrustStore>> Get(
      const Environment& env);

  // How many times the loader ran.
  int load_count() const { return load_count_; }

 private:
  Loader loader_;
  std::shared_ptr<const TrustStore> store_;
  int load_count_ = 0;
};

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_TRUST_STORE_H_

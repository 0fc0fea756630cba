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
#include "verify/verify_signed_data.h"
#include "x509/certificate.h"

namespace varquil::verify {

// A fixed set of trust anchors, indexed by encoded subject. Immutable once
// built, so one store can be shared by every check of a run. Not copyable:
// the index points into the certificates it holds.
class TrustStore {
 public:
  // Keeps the certificates in the order given; a certificate whose DER
  // encoding is already held is dropped.
  explicit TrustStore(std::vector<x509::Certificate> certificates = {});
  TrustStore(TrustStore&&) = default;
  TrustStore& operator=(TrustStore&&) = default;
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  size_t size() const { return certificates_.size(); }
  std::span<const x509::Certificate> certificates() const {
    return certificates_;
  }

  // Whether a certificate with exactly this DER encoding is held.
  bool Contains(const x509::Certificate& cert) const;
  // The held certificates whose encoded subject is `subject_tlv`, in store
  // order. Valid as long as the store.
  std::span<const size_t> IndicesWithSubject(ByteView subject_tlv) const;

  // The public key of certificate `index`, decoded on its first use as an
  // issuer and kept: most anchors of a store are never needed in a run.
  // This memo is the only thing that changes in a built store; checks run
  // on one thread.
  [[nodiscard]] Result<const PublicKey*> KeyAt(size_t index) const;

 private:
  std::vector<x509::Certificate> certificates_;
  // Keys point into certificates_, whose buffers never move after
  // construction (moving the vector keeps them).
  std::unordered_set<std::string_view> ders_;
  std::unordered_map<std::string_view, std::vector<size_t>> by_subject_;
  mutable std::vector<std::optional<Result<PublicKey>>> keys_;
};

// Where the system's trust anchors are looked for.
struct TrustStorePlaces {
  // Tried in order; the first one that can be read is taken whole.
  std::vector<std::string> files;
  // Every one is read.
  std::vector<std::string> directories;
};

// SSL_CERT_FILE (one file) or the default bundle files, and SSL_CERT_DIR
// (a ":"-separated list) or the default directories. An empty variable
// counts as unset.
TrustStorePlaces SystemTrustStorePlaces(const Environment& env);

// What a load has met so far: the DER of every certificate, and the PEM
// body texts that decoded to one (the same certificate in a bundle and in
// a directory file usually has the same text, which spares decoding it).
struct SeenCertificates {
  // Lets the sets be searched with a view, without a copy.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

  TextSet ders;
  TextSet bodies;
};

// Appends to `out` every certificate of the "CERTIFICATE" PEM blocks in
// `text`, skipping blocks with headers, blocks that do not decode or parse,
// and certificates already in `seen` (which it updates). Parsing is skipped
// for a certificate seen before, which is what makes loading a bundle and
// a directory holding the same certificates cheap.
void AppendCertificatesFromPem(ByteView text, SeenCertificates& seen,
                               std::vector<x509::Certificate>& out);

// The entries of `directory` that loading reads, sorted by name: all but
// "." and ".." and the symbolic links whose target has no "/".
[[nodiscard]] Result<std::vector<std::string>> ListStoreDirectory(
    const std::string& directory);

// Reads the store from `places`: the first readable file whole, then every
// entry of every directory (a symbolic link whose target has no "/" names a
// sibling entry and is skipped; unreadable entries are passed over). Fails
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

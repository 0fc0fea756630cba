#ifndef VARQUIL_VERIFY_TRUST_STORE_LOADER_H_
#define VARQUIL_VERIFY_TRUST_STORE_LOADER_H_

// Reading the system's trust store from its files and directories, and
// keeping it for the run.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/bytes.h"
#include "base/environment.h"
#include "base/error.h"
#include "base/trust_store_places.h"
#include "verify/trust_store.h"

namespace varquil::verify {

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

#endif  // VARQUIL_VERIFY_TRUST_STORE_LOADER_H_

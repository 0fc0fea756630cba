#ifndef VARQUIL_BASE_TRUST_STORE_PLACES_H_
#define VARQUIL_BASE_TRUST_STORE_PLACES_H_

#include <string>
#include <vector>

#include "base/environment.h"

namespace varquil {

// Where the system's trust anchors are looked for: by the trust check, and
// by the HTTP layer for verifying HTTPS servers.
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

}  // namespace varquil

#endif  // VARQUIL_BASE_TRUST_STORE_PLACES_H_

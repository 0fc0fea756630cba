#ifndef VARQUIL_VERIFY_VERIFY_H_
#define VARQUIL_VERIFY_VERIFY_H_

#include <chrono>

#include "base/error.h"
#include "verify/certificate_policies.h"
#include "verify/trust_store_loader.h"
#include "x509/certificate.h"

namespace varquil::verify {

// The extended key usage every certificate of a chain must allow.
enum class KeyPurpose {
  kAny,         // no requirement
  kServerAuth,  // id-kp-serverAuth (or anyExtendedKeyUsage, or no EKU)
};

struct VerifyOptions {
  KeyPurpose key_purpose = KeyPurpose::kServerAuth;
  PolicyInputs policy;  // the defaults: any policy, nothing required
  // How many signatures may be checked while looking for issuers.
  int max_signature_checks = 100;
};

// RFC 5280 path validation of `cert` against the anchors in `store`, with
// no intermediate certificates and no host name, at time `now`. A chain is
// `cert` alone when the store holds the same DER, else `cert` and a store
// certificate that issued it. Success means a chain passed; otherwise the
// error text says why (e.g. "x509: certificate signed by unknown
// authority"). Pure: reads nothing but its arguments (and the local time
// zone, in which the expiry texts show `now`).
//
// The store candidates for an issuer are those whose encoded subject equals
// the certificate's encoded issuer, tried with matching key identifiers
// first, then those with one identifier absent, then the rest.
[[nodiscard]] Result<void> Verify(const x509::Certificate& cert,
                                  const TrustStore& store,
                                  std::chrono::system_clock::time_point now,
                                  const VerifyOptions& options = {});

// The trust check of one certificate as the report runs it: the run's
// system store (loaded on first use, see SystemTrustStore) and Verify with
// the default options at env.now(). A store that cannot be loaded gives
// "failed to load system root CAs: " and the cause.
[[nodiscard]] Result<void> VerifyAgainstSystemRoots(
    const x509::Certificate& cert, SystemTrustStore& roots,
    const Environment& env);

// RFC 3339 with whole seconds in the local time zone ("Z" when its offset
// is zero), as the expiry texts show the current time.
std::string LocalRfc3339(std::chrono::system_clock::time_point time);

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_VERIFY_H_

// The entry of the shared module varquil-crypto.so, the only symbol it
// exports.

#include "crypto/provider.h"

extern "C" __attribute__((visibility("default")))
const varquil::crypto::Provider*
varquil_crypto_provider() {
  return &varquil::crypto::OpenSslProvider();
}

// The provider of tests, benchmarks and fuzzers: OpenSSL linked in.

#include "crypto/provider.h"

namespace varquil::crypto {

Result<const Provider*> GetProvider() { return &OpenSslProvider(); }

}  // namespace varquil::crypto

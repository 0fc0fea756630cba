/*
 * Gathers the OpenSSL functions into one constant table, whose address the module's entry hands to
 * the loader.
 */
#include "crypto/openssl_provider.h"

namespace varquil::crypto {

const Provider& OpenSslProvider() {
  // Designated initializers must keep the struct's order, and an entry left out would silently be
  // null. Static storage keeps the returned reference valid after the call.
  static constexpr Provider kProvider = {
      .version = kProviderVersion,
      .size = sizeof(Provider),
      .iterated_digest = openssl::IteratedDigest,
      .hmac = openssl::Hmac,
      .pbkdf2 = openssl::Pbkdf2,
      .cbc_decrypt = openssl::CbcDecrypt,
      .parse_public_key = openssl::ParsePublicKey,
      .free_public_key = openssl::FreePublicKey,
      .key_kind = openssl::Kind,
      .key_type_name = openssl::TypeName,
      .verify_digest = openssl::VerifyDigest,
      .verify_message = openssl::VerifyMessage,
      .tls_start = openssl::TlsStart,
      .tls_handshake = openssl::TlsHandshake,
      .tls_shutdown = openssl::TlsShutdown,
      .tls_free = openssl::TlsFree,
  };
  return kProvider;
}

}  // namespace varquil::crypto

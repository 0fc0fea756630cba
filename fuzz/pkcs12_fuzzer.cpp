// Reads the input as a PKCS#12 store, and reads the authenticated safe of a
// PFX-shaped input on its own so that the bags are reached without a valid
// MAC. Iteration counts are capped low: the time goes into the structure,
// not into key derivation. Every failure must carry a message of the
// layers the reader speaks for.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "asn1/der.h"
#include "pkcs/pkcs12.h"

namespace {

using varquil::ByteView;
using varquil::Result;
using varquil::pkcs::Pkcs12Contents;

void CheckOutcome(const Result<Pkcs12Contents>& outcome) {
  if (outcome) {
    if (outcome->private_key.empty() || outcome->leaf.der.empty()) {
      std::abort();
    }
    return;
  }
  const std::string_view message = outcome.error().message;
  if (!message.starts_with("pkcs12: ") && !message.starts_with("asn1: ") &&
      !message.starts_with("x509: ")) {
    std::abort();
  }
}

// PFX ::= SEQUENCE { version, authSafe SEQUENCE { type, [0] { OCTET STRING
// } }, ... }: the content of the OCTET STRING, or empty.
ByteView AuthenticatedSafeOf(ByteView input) {
  namespace asn1 = varquil::asn1;
  asn1::Parser top(input);
  asn1::Parser pfx;
  asn1::Parser auth_safe;
  asn1::Parser content;
  if (!top.ReadSequence(&pfx) || !pfx.ReadInteger() ||
      !pfx.ReadSequence(&auth_safe) || !auth_safe.ReadOid() ||
      !auth_safe.ReadConstructed(asn1::ContextSpecificConstructed(0),
                                 &content)) {
    return {};
  }
  Result<ByteView> octets = content.ReadOctetString();
  return octets ? *octets : ByteView();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  varquil::pkcs::Pkcs12Limits limits;
  limits.max_iterations = 64;
  const ByteView input(data, size);
  CheckOutcome(varquil::pkcs::DecodePkcs12(input, "", limits));
  CheckOutcome(varquil::pkcs::DecodeAuthenticatedSafe(input, "", limits));
  if (ByteView safe = AuthenticatedSafeOf(input); !safe.empty()) {
    CheckOutcome(varquil::pkcs::DecodeAuthenticatedSafe(safe, "", limits));
  }
  return 0;
}

#ifndef VARQUIL_PKCS_PKCS12_H_
#define VARQUIL_PKCS_PKCS12_H_

#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "pkcs/pbe.h"
#include "x509/certificate.h"

namespace varquil::pkcs {

// What a PKCS#12 store (RFC 7292) holds: exactly one private key, the
// certificate of the first certBag and those of the later certBags.
struct Pkcs12Contents {
  Bytes private_key;  // PKCS#8 PrivateKeyInfo, DER
  x509::Certificate leaf;
  x509::CertificateList further_certificates;  // in stored order
};

struct Pkcs12Limits {
  // Iteration counts above this (never above kMaxPkcs12Iterations) are
  // refused before any derivation; the fuzz target sets it low.
  int64_t max_iterations = kMaxPkcs12Iterations;
  // When not null, what all derivations together may still spend; shared
  // by the calls on one input (see kPkcs12IterationBudget) and lowered by
  // each count taken. Must outlive the call.
  int64_t* iteration_budget = nullptr;
};

// Decodes a DER PKCS#12 store opened with `password` (UTF-8).
//
// The MAC, when present, must verify: with SHA-1, SHA-256 or SHA-512 and an
// RFC 7292 Appendix B key, or PBMAC1 (RFC 9579). For the empty password a
// MAC that fails is tried once more with the zero-length password, which
// then also decrypts. A store without a MAC opens only with the empty
// password. A wrong password costs one MAC derivation and no decryption.
//
// The authenticated safe holds one or two ContentInfos of type data or
// encryptedData; encryptedData and shrouded key bags are decrypted with
// the PKCS#12 PBEs (3DES, RC2-128, RC2-40) or PBES2 (PBKDF2, AES-CBC).
// Bags are taken in stored order: certBags with one X.509 certificate each,
// keyBag or pkcs8ShroudedKeyBag (exactly one in all); others are ignored.
//
// Errors are "pkcs12: ..." texts, or the ASN.1 layer's or the X.509
// parser's message where those reject a structure.
[[nodiscard]] Result<Pkcs12Contents> DecodePkcs12(
    ByteView data, std::string_view password, const Pkcs12Limits& limits = {});

// The part of DecodePkcs12 after the MAC: `authenticated_safe` is the
// content of the authSafe's OCTET STRING. Lets the fuzz target reach the
// bags without a valid MAC.
[[nodiscard]] Result<Pkcs12Contents> DecodeAuthenticatedSafe(
    ByteView authenticated_safe, std::string_view password,
    const Pkcs12Limits& limits = {});

}  // namespace varquil::pkcs

#endif  // VARQUIL_PKCS_PKCS12_H_

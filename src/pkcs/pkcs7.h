#ifndef VARQUIL_PKCS_PKCS7_H_
#define VARQUIL_PKCS_PKCS7_H_

#include <memory>

#include "base/bytes.h"
#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::pkcs {

// Reads the first object of `data` as a PKCS#7 ContentInfo (RFC 2315), in
// DER or BER (see BerToDer), and returns the certificates it carries.
//
//   - signedData: the certificates of its certificates field, in stored
//     order; none when the field is absent or the signedData content cannot
//     be read. A certificate that the X.509 parser rejects fails the whole
//     call with that parser's message.
//   - envelopedData, encryptedData: no certificates.
//
// Errors: "pkcs7: input data is empty"; the "ber2der: ..." messages of
// BerToDer; "pkcs7: cannot parse data: unimplemented content type" for any
// other content type; the ASN.1 layer's message when the ContentInfo itself
// cannot be read.
//
// The certificates keep their encodings in the buffer that `owner` keeps
// alive, which `data` must lie within, or, when `data` is BER, in one
// buffer made for them all; else (no owner, DER data) each holds a copy.
[[nodiscard]] Result<x509::CertificateList> ParsePkcs7(
    ByteView data, std::shared_ptr<const void> owner = nullptr);

}  // namespace varquil::pkcs

#endif  // VARQUIL_PKCS_PKCS7_H_

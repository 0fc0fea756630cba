#ifndef VARQUIL_PKCS_PKCS7_H_
#define VARQUIL_PKCS_PKCS7_H_

#include <cstddef>
#include <functional>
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
// alive, which `data` must lie within; else (no owner, or BER data) each
// holds a copy of its own.
[[nodiscard]] Result<x509::CertificateList> ParsePkcs7(
    ByteView data, std::shared_ptr<const void> owner = nullptr);

// Takes the certificates of a container one at a time, in stored order.
using CertificateSink = std::function<void(x509::Certificate)>;

// ParsePkcs7, handing each certificate to `sink` as soon as it is parsed
// instead of gathering them, and returning how many there were: a large
// container costs its bytes and one record at a time. A BER container is
// converted to DER a part at a time, never whole. Every certificate is
// handed over only after the container's structure has been read, but a
// certificate that the X.509 parser rejects comes to light after those
// before it have been handed over: on error, the caller drops them.
[[nodiscard]] Result<size_t> ReadPkcs7(ByteView data,
                                       std::shared_ptr<const void> owner,
                                       const CertificateSink& sink);

}  // namespace varquil::pkcs

#endif  // VARQUIL_PKCS_PKCS7_H_

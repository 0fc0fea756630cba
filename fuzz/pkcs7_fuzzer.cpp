// Reads the input as PKCS#7 and checks the BER to DER conversion beneath:
// its output is one DER element, and converting it again changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "asn1/der.h"
#include "pkcs/ber.h"
#include "pkcs/pkcs7.h"

using varquil::Bytes;
using varquil::ByteView;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  (void)varquil::pkcs::ParsePkcs7(input);

  varquil::Result<Bytes> der = varquil::pkcs::BerToDer(input);
  if (!der) return 0;
  varquil::Result<Bytes> again = varquil::pkcs::BerToDer(*der);
  if (!again || *again != *der) std::abort();
  // The DER reader's own limits (tag number size, nesting depth) are not
  // the converter's, so only a read that succeeds is checked.
  varquil::Result<varquil::asn1::Tlv> tlv = varquil::asn1::ParseTlv(*der);
  if (tlv && tlv->encoding.size() != der->size()) std::abort();
  return 0;
}

// Reads the input as PKCS#7 and checks the BER to DER conversion beneath:
// its output is one DER element, and converting it again changes nothing.
// Every failure carries the prefix of a layer the reader speaks for.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "asn1/der.h"
#include "pkcs/ber.h"
#include "pkcs/pkcs7.h"

using varquil::Bytes;
using varquil::ByteView;

namespace {

bool StartsWithAny(std::string_view message,
                   std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (message.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  auto certificates = varquil::pkcs::ParsePkcs7(input);
  if (!certificates &&
      !StartsWithAny(certificates.error().message,
                     {"pkcs7: ", "ber2der: ", "asn1: ", "x509: "})) {
    std::abort();
  }

  varquil::Result<Bytes> der = varquil::pkcs::BerToDer(input);
  if (!der) {
    if (!der.error().message.starts_with("ber2der: ")) std::abort();
    return 0;
  }
  varquil::Result<Bytes> again = varquil::pkcs::BerToDer(*der);
  if (!again || *again != *der) std::abort();
  // The DER reader's own limits (tag number size, nesting depth) are not
  // the converter's, so only a read that succeeds is checked.
  varquil::Result<varquil::asn1::Tlv> tlv = varquil::asn1::ParseTlv(*der);
  if (tlv && tlv->encoding.size() != der->size()) std::abort();
  return 0;
}

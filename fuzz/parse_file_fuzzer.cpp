// Certificate decoding of a whole input: PEM, DER, PKCS#7, PKCS#12 and
// base64 layers. Unusable PEM blocks are logged on standard error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sources/parse_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto certificates =
      varquil::sources::ParseFile(varquil::ByteView(data, size), "");
  if (!certificates && certificates.error().message.rfind(
                           "Failed to parse certificate: ", 0) != 0) {
    std::abort();
  }
  return 0;
}

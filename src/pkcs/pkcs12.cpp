#include "pkcs/pkcs12.h"

namespace varquil::pkcs {

Result<Pkcs12Contents> DecodePkcs12(ByteView, std::string_view) {
  return MakeError("pkcs12: decoding not available yet");
}

}  // namespace varquil::pkcs

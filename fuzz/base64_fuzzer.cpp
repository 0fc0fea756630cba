// Decodes the input as base64, strictly and in the PEM body form, and checks
// what the two must have in common.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "encoding/base64.h"

using varquil::Bytes;
using varquil::ByteView;

namespace {

// Plain RFC 4648 encoding with padding, no line breaks.
std::string Encode(const Bytes& data) {
  constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    const size_t n = std::min<size_t>(3, data.size() - i);
    uint32_t v = uint32_t{data[i]} << 16;
    if (n > 1) v |= uint32_t{data[i + 1]} << 8;
    if (n > 2) v |= data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  varquil::Result<Bytes> strict = varquil::encoding::DecodeBase64(input);
  varquil::Result<Bytes> lenient =
      varquil::encoding::DecodeBase64IgnoringBlanks(input);
  varquil::Result<size_t> checked =
      varquil::encoding::CheckBase64IgnoringBlanks(input);

  if (lenient.has_value() != checked.has_value()) std::abort();
  if (lenient && lenient->size() != *checked) std::abort();
  if (!strict) {
    // The message names an offset within the input or its end.
    const std::string prefix = "illegal base64 data at input byte ";
    const std::string& message = strict.error().message;
    if (message.rfind(prefix, 0) != 0) std::abort();
    if (std::stoull(message.substr(prefix.size())) > size) std::abort();
    return 0;
  }
  // What the strict form takes, the lenient one takes alike.
  if (!lenient || *lenient != *strict) std::abort();
  if (strict->size() > size / 4 * 3) std::abort();

  // Encoding the result again and decoding that gives it back.
  const std::string encoded = Encode(*strict);
  varquil::Result<Bytes> again =
      varquil::encoding::DecodeBase64(varquil::AsBytes(encoded));
  if (!again || *again != *strict) std::abort();
  return 0;
}

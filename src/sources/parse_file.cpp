#include "sources/parse_file.h"

namespace varquil::sources {

Result<x509::CertificateList> ParseFile(ByteView data, std::string_view) {
  if (data.empty()) return x509::CertificateList{};
  return MakeError("Failed to parse certificate: decoding not available yet");
}

}  // namespace varquil::sources

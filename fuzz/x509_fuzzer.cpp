// Parses arbitrary bytes as one DER certificate and reads every field of an
// accepted one.

#include <cstdint>
#include <cstdlib>

#include "asn1/der.h"
#include "x509/extensions.h"
#include "x509/parse_certificate.h"

namespace {

using namespace varquil;

// Aborts on an RDN without attributes or an attribute type that prints as nothing; the parser must
// have refused both.
void Touch(const x509::Name& name) {
  for (const auto& rdn : name.rdns) {
    if (rdn.empty()) std::abort();
    for (const auto& atv : rdn) {
      if (atv.type.ToString().empty()) std::abort();
    }
  }
}

void Touch(const x509::GeneralNames& names) {
  for (const auto& dir : names.directory_names) Touch(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  auto cert = x509::ParseCertificate(input);
  if (!cert) {
    // Refusal is a normal outcome, but the message must carry the x509 prefix: a bare "asn1: "
    // error passed through from the layer below aborts.
    if (!cert.error().message.starts_with("x509: ")) std::abort();
    return 0;
  }
  // The certificate must span the whole input, so accepting trailing bytes counts as a failure.
  if (cert->der.size() != size || cert->version < 1 || cert->version > 3) {
    std::abort();
  }
  // The null test must come first, since the serial is dereferenced here and again below.
  // Repeating CheckInteger shows that the stored octets are non-empty and minimal.
  if (!cert->serial_number || !asn1::CheckInteger(*cert->serial_number)) {
    std::abort();
  }
  (void)asn1::IntegerToDecimal(*cert->serial_number);
  Touch(cert->issuer);
  Touch(cert->subject);
  if (cert->signature_algorithm.algorithm.ToString().empty()) std::abort();
  for (const auto& extension : cert->extensions) {
    if (extension.id.ToString().empty()) std::abort();
  }
  // An extension kept as malformed names itself in an x509 message.
  if (const Error* malformed = x509::FindMalformedExtension(*cert)) {
    if (!malformed->message.starts_with("x509: ")) std::abort();
  }
  if (cert->subject_alt_names) Touch(*cert->subject_alt_names);
  if (cert->name_constraints) {
    Touch(cert->name_constraints->permitted);
    Touch(cert->name_constraints->excluded);
  }
  return 0;
}

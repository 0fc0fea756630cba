/*
 * Converts OIDs between DER content and dotted text; failure gives an empty result.
 */
#include "x509/oid.h"

#include "asn1/oid.h"

namespace varquil::x509 {

std::string Oid::ToString() const {
  auto text = asn1::OidToString(der);
  return text ? *text : std::string();
}

Oid Oid::FromString(std::string_view dotted) {
  auto content = asn1::OidFromString(dotted);
  if (!content) return {};
  auto owner = std::make_shared<const Bytes>(std::move(*content));
  // Views the heap bytes, which stay put when `owner` is moved.
  Oid oid(*owner);
  oid.owner = std::move(owner);
  return oid;
}

}  // namespace varquil::x509

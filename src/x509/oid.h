#ifndef VARQUIL_X509_OID_H_
#define VARQUIL_X509_OID_H_

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace varquil::x509 {

// An OBJECT IDENTIFIER, as its DER content bytes (no tag, no length). A
// parsed OID is a view into the encoding it was read from, which must
// outlive it (in a Certificate: the record's `der`); an OID made from text
// holds its bytes in `owner`, shared by its copies.
struct Oid {
  Oid() = default;
  Oid(ByteView content) : der(content) {}  // NOLINT: a view, as ByteView is
  // A view of a temporary would dangle: keep the bytes, or use FromString.
  Oid(Bytes&&) = delete;

  ByteView der;
  std::shared_ptr<const Bytes> owner;  // set only by FromString

  // Dotted decimal, e.g. "2.5.4.3". Arcs of any size. Empty when `der` is
  // not a valid encoding (parsed OIDs always are).
  std::string ToString() const;
  // Builds an OID from dotted decimal; used for constants and tests. Text
  // that is not a valid OID gives an empty `der`, equal to no parsed OID.
  static Oid FromString(std::string_view dotted);

  // Equal when the encodings are, wherever they lie.
  friend bool operator==(const Oid& a, const Oid& b) {
    return std::ranges::equal(a.der, b.der);
  }
};

}  // namespace varquil::x509

#endif  // VARQUIL_X509_OID_H_

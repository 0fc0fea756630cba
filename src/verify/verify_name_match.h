#ifndef VARQUIL_VERIFY_VERIFY_NAME_MATCH_H_
#define VARQUIL_VERIFY_VERIFY_NAME_MATCH_H_

// Distinguished names compared as RFC 5280 7.1 says: attribute by
// attribute, each string value prepared by RFC 4518 (the string type does
// not matter, case is folded, compatibility forms are normalized and
// insignificant spaces removed), RDNs as sets. Byte equality of encoded
// names is only good for finding candidates; a decision that depends on a
// name (name constraints) compares prepared names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "x509/certificate.h"

namespace varquil::verify {

// One attribute ready for comparison. A string value that could be
// prepared is kept as its prepared UTF-8 text; any other value (not a
// string type, or a string that cannot be prepared) as its whole
// encoding, which matches only the same encoding.
struct PreparedAttribute {
  Bytes type;  // OID content bytes
  bool prepared = false;
  std::string value;  // prepared text, or the value's TLV bytes

  friend auto operator<=>(const PreparedAttribute&,
                          const PreparedAttribute&) = default;
};

// The attributes of one RDN, sorted, so that RDNs compare as sets.
using PreparedRdn = std::vector<PreparedAttribute>;

struct PreparedName {
  std::vector<PreparedRdn> rdns;
  // Some string value of the name could not be prepared (it holds a
  // character that RFC 4518 prohibits or leaves unassigned, bytes that are
  // not valid for its string type, or a code unit that did not decode,
  // which the record holds as the prohibited U+FFFD). Such a value still
  // compares by its encoding, but a name that has one cannot be shown to lie
  // outside a subtree.
  bool has_unprepared_value = false;
};

// RFC 4518 preparation of one directory string value as the certificate
// record holds it (`tag` the universal tag number of its string type,
// `value` the record's text of it). Nullopt when the value cannot be
// prepared.
std::optional<std::string> PrepareDirectoryString(uint8_t tag,
                                                  std::string_view value);

PreparedName PrepareName(const x509::Name& name);

// Whether `name` lies in the subtree whose base is `base`: base's RDNs,
// matched as RFC 5280 7.1 says, begin name's RDN sequence. An empty base
// covers every name.
bool NameInSubtree(const PreparedName& name, const PreparedName& base);

}  // namespace varquil::verify

#endif  // VARQUIL_VERIFY_VERIFY_NAME_MATCH_H_

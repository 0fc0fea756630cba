#include "verify/verify_name_match.h"

#include <stringprep.h>

#include <algorithm>
#include <vector>

#include "asn1/strings.h"
#include "base/utf8.h"

namespace varquil::verify {
namespace {

// RFC 4518 2.2 Map, the part before case folding: characters with no
// meaning for comparison become nothing, and every kind of space and line
// break becomes SPACE. Each element is a range (libidn's search wants the
// end even of a single code point); a range maps every code point in it
// alike, so the spaces are listed one by one. Sorted by code point; the
// zero element ends the table.
constexpr Stringprep_table_element kMapToNothingOrSpace[] = {
    {0x0000, 0x0008, {}},
    {0x0009, 0x0009, {0x20}},  // CHARACTER TABULATION
    {0x000A, 0x000A, {0x20}},  // LINE FEED
    {0x000B, 0x000B, {0x20}},  // LINE TABULATION
    {0x000C, 0x000C, {0x20}},  // FORM FEED
    {0x000D, 0x000D, {0x20}},  // CARRIAGE RETURN
    {0x000E, 0x001F, {}},
    {0x007F, 0x0084, {}},
    {0x0085, 0x0085, {0x20}},  // NEXT LINE
    {0x0086, 0x009F, {}},
    {0x00A0, 0x00A0, {0x20}},  // NO-BREAK SPACE
    {0x00AD, 0x00AD, {}},      // SOFT HYPHEN
    {0x034F, 0x034F, {}},      // COMBINING GRAPHEME JOINER
    {0x06DD, 0x06DD, {}},
    {0x070F, 0x070F, {}},
    {0x1680, 0x1680, {0x20}},  // OGHAM SPACE MARK
    {0x1806, 0x1806, {}},      // MONGOLIAN TODO SOFT HYPHEN
    {0x180B, 0x180E, {}},      // variation selectors, vowel separator
    {0x2000, 0x2000, {0x20}},
    {0x2001, 0x2001, {0x20}},
    {0x2002, 0x2002, {0x20}},
    {0x2003, 0x2003, {0x20}},
    {0x2004, 0x2004, {0x20}},
    {0x2005, 0x2005, {0x20}},
    {0x2006, 0x2006, {0x20}},
    {0x2007, 0x2007, {0x20}},
    {0x2008, 0x2008, {0x20}},
    {0x2009, 0x2009, {0x20}},
    {0x200A, 0x200A, {0x20}},
    {0x200B, 0x200F, {}},      // ZERO WIDTH SPACE, joiners, direction marks
    {0x2028, 0x2028, {0x20}},  // LINE SEPARATOR
    {0x2029, 0x2029, {0x20}},  // PARAGRAPH SEPARATOR
    {0x202A, 0x202E, {}},
    {0x202F, 0x202F, {0x20}},  // NARROW NO-BREAK SPACE
    {0x205F, 0x205F, {0x20}},  // MEDIUM MATHEMATICAL SPACE
    {0x2060, 0x2063, {}},
    {0x206A, 0x206F, {}},
    {0x3000, 0x3000, {0x20}},  // IDEOGRAPHIC SPACE
    {0xFE00, 0xFE0F, {}},      // variation selectors
    {0xFEFF, 0xFEFF, {}},
    {0xFFF9, 0xFFFC, {}},  // annotation characters, OBJECT REPLACEMENT
    {0x1D173, 0x1D17A, {}},
    {0xE0001, 0xE0001, {}},
    {0xE0020, 0xE007F, {}},
    {0, 0, {}},
};

// RFC 4518 2.4: REPLACEMENT CHARACTER is prohibited beside the tables. The
// record writes a code unit that does not decode as U+FFFD, so such a value
// is never prepared.
constexpr Stringprep_table_element kReplacementCharacter[] = {
    {0xFFFD, 0xFFFD, {}},
    {0, 0, {}},
};

size_t TableSize(const Stringprep_table_element* table) {
  size_t size = 0;
  while (table[size].start != 0 || table[size].end != 0) ++size;
  return size;
}

// The RFC 4518 steps that libidn runs: map (the list above, then case
// folding by RFC 3454 B.2), NFKC, and the prohibited and (as values in a
// certificate are stored values) unassigned code points. Bidi is not
// checked, as RFC 4518 2.5 says.
const Stringprep_profile* Profile() {
  static const std::vector<Stringprep_profile> profile = [] {
    auto step = [](Stringprep_profile_steps operation,
                   const Stringprep_table_element* table,
                   Stringprep_profile_flags flags =
                       static_cast<Stringprep_profile_flags>(0)) {
      return Stringprep_profile{operation, flags, table,
                                table ? TableSize(table) : 0};
    };
    return std::vector<Stringprep_profile>{
        step(STRINGPREP_MAP_TABLE, kMapToNothingOrSpace),
        step(STRINGPREP_MAP_TABLE, stringprep_rfc3454_B_2),
        step(STRINGPREP_NFKC, nullptr),
        step(STRINGPREP_PROHIBIT_TABLE, stringprep_rfc3454_C_3),
        step(STRINGPREP_PROHIBIT_TABLE, stringprep_rfc3454_C_4),
        step(STRINGPREP_PROHIBIT_TABLE, stringprep_rfc3454_C_5),
        step(STRINGPREP_PROHIBIT_TABLE, stringprep_rfc3454_C_8),
        step(STRINGPREP_PROHIBIT_TABLE, kReplacementCharacter),
        // Applied because every call passes STRINGPREP_NO_UNASSIGNED.
        step(STRINGPREP_UNASSIGNED_TABLE, stringprep_rfc3454_A_1),
        Stringprep_profile{static_cast<Stringprep_profile_steps>(0),
                           static_cast<Stringprep_profile_flags>(0), nullptr,
                           0},
    };
  }();
  return profile.data();
}

// RFC 4518 2.1 Transcode: the characters of a value of string type `tag`.
// The record holds BMPString and UniversalString already as UTF-8, the
// other types as their content bytes. T61String is read as Latin-1, as is
// common practice; the ASCII-only types must hold ASCII, and the types
// whose repertoire is not fixed are accepted only when they do.
std::optional<std::vector<uint32_t>> Transcode(uint8_t tag,
                                               std::string_view value) {
  std::vector<uint32_t> out;
  out.reserve(value.size());
  switch (tag) {
    case asn1::kUtf8String:
    case asn1::kBmpString:
    case asn1::kUniversalString:
      while (!value.empty()) {
        auto c = DecodeUtf8(value);
        if (!c) return std::nullopt;
        out.push_back(c->code_point);
        value.remove_prefix(c->length);
      }
      return out;
    case asn1::kT61String:
      for (unsigned char c : value) out.push_back(c);
      return out;
    default:
      for (unsigned char c : value) {
        if (c >= 0x80) return std::nullopt;
        out.push_back(c);
      }
      return out;
  }
}

// RFC 4518 2.6.1 for the case-ignore rules: no leading or trailing space,
// and one space where there were several.
std::string CompressSpaces(const uint32_t* chars, size_t length) {
  std::string out;
  bool pending_space = false;
  for (size_t i = 0; i < length; ++i) {
    if (chars[i] == 0x20) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out += ' ';
    pending_space = false;
    AppendUtf8(chars[i], out);
  }
  return out;
}

}  // namespace

std::optional<std::string> PrepareDirectoryString(uint8_t tag,
                                                  std::string_view value) {
  auto chars = Transcode(tag, value);
  if (!chars) return std::nullopt;
  // Case folding and NFKC may lengthen a string; libidn says when the
  // buffer was too small, and no character grows beyond 18 in NFKC.
  size_t capacity = chars->size() * 4 + 16;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::vector<uint32_t> buffer(capacity);
    std::copy(chars->begin(), chars->end(), buffer.begin());
    size_t length = chars->size();
    const int rc = stringprep_4i(buffer.data(), &length, buffer.size(),
                                 STRINGPREP_NO_UNASSIGNED, Profile());
    if (rc == STRINGPREP_OK) return CompressSpaces(buffer.data(), length);
    if (rc != STRINGPREP_TOO_SMALL_BUFFER) return std::nullopt;
    capacity = capacity * 4;
  }
  return std::nullopt;
}

PreparedName PrepareName(const x509::Name& name) {
  PreparedName out;
  out.rdns.reserve(name.rdns.size());
  for (const x509::RelativeDistinguishedName& rdn : name.rdns) {
    PreparedRdn prepared;
    prepared.reserve(rdn.size());
    for (const x509::AttributeTypeAndValue& attribute : rdn) {
      PreparedAttribute item{
          Bytes(attribute.type.der.begin(), attribute.type.der.end()),
          false,
          {}};
      if (asn1::IsStringTag(attribute.value_tag)) {
        if (auto text = PrepareDirectoryString(attribute.value_tag,
                                               attribute.value_text)) {
          item.prepared = true;
          item.value = std::move(*text);
        } else {
          out.has_unprepared_value = true;
        }
      }
      if (!item.prepared) {
        item.value.assign(AsText(attribute.value_tlv));
      }
      prepared.push_back(std::move(item));
    }
    std::sort(prepared.begin(), prepared.end());
    out.rdns.push_back(std::move(prepared));
  }
  return out;
}

bool NameInSubtree(const PreparedName& name, const PreparedName& base) {
  // Each RDN's attributes are sorted, so equal sets are equal sequences.
  return base.rdns.size() <= name.rdns.size() &&
         std::equal(base.rdns.begin(), base.rdns.end(), name.rdns.begin());
}

}  // namespace varquil::verify

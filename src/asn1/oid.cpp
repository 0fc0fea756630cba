// OBJECT IDENTIFIER content: a sequence of base-128 subidentifiers, the
// first standing for the first two arcs (40 * first + second).

#include "asn1/oid.h"

#include <fmt/format.h>
#include <gmp.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "asn1/big_integer.h"

namespace varquil::asn1 {
namespace {

// An arc as its base-128 digits: the content bytes of one subidentifier,
// each carrying seven bits below a continuation bit that GMP skips as a
// nail bit.
void ImportArc(ByteView septets, mpz_t arc) {
  mpz_import(arc, septets.size(), /*order=*/1, /*size=*/1, /*endian=*/0,
             /*nails=*/1, septets.data());
}

// Appends the base-128 encoding of `arc` to `out`, continuation bits set
// on all but the last byte.
void AppendBase128(const mpz_t arc, Bytes* out) {
  if (mpz_sgn(arc) == 0) {
    out->push_back(0);
    return;
  }
  const size_t start = out->size();
  out->resize(start + mpz_sizeinbase(arc, 2) / 7 + 1);
  size_t count = 0;
  mpz_export(out->data() + start, &count, /*order=*/1, /*size=*/1,
             /*endian=*/0, /*nails=*/1, arc);
  out->resize(start + count);
  for (size_t i = start; i + 1 < out->size(); ++i) (*out)[i] |= 0x80;
}

bool IsDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  }) && (text.size() == 1 || text[0] != '0');
}

}  // namespace

Result<void> CheckOid(ByteView content) {
  if (content.empty()) {
    return MakeError("asn1: OBJECT IDENTIFIER with no content");
  }
  bool arc_start = true;
  for (uint8_t byte : content) {
    if (arc_start && byte == 0x80) {
      return MakeError("asn1: OBJECT IDENTIFIER arc is not minimally encoded");
    }
    arc_start = (byte & 0x80) == 0;
  }
  if (!arc_start) return MakeError("asn1: OBJECT IDENTIFIER is truncated");
  return {};
}

Result<std::string> OidToString(ByteView content) {
  auto ok = CheckOid(content);
  if (!ok) return std::unexpected(ok.error());
  std::string text;
  BigInteger big_arc;
  size_t start = 0;
  for (size_t i = 0; i < content.size(); ++i) {
    if (content[i] & 0x80) continue;
    const ByteView septets = content.subspan(start, i + 1 - start);
    const bool first = start == 0;
    start = i + 1;
    if (!first) text += '.';
    // Arcs of up to nine septets fit in 63 bits; only longer ones need GMP.
    if (septets.size() <= 9) {
      uint64_t arc = 0;
      for (uint8_t septet : septets) arc = arc << 7 | (septet & 0x7f);
      if (first) {
        // The first subidentifier stands for 40 * first arc + second arc.
        const uint64_t top = arc < 80 ? arc / 40 : 2;
        text = fmt::format("{}.{}", top, arc - 40 * top);
      } else {
        fmt::format_to(std::back_inserter(text), "{}", arc);
      }
      continue;
    }
    ImportArc(septets, big_arc.get());
    if (first) {
      mpz_sub_ui(big_arc.get(), big_arc.get(), 80);
      text = "2.";
    }
    text += DecimalText(big_arc.get());
  }
  return text;
}

Result<Bytes> OidFromString(std::string_view dotted) {
  std::vector<std::string_view> arcs;
  size_t start = 0;
  while (true) {
    const size_t dot = dotted.find('.', start);
    arcs.push_back(dotted.substr(start, dot == std::string_view::npos
                                            ? std::string_view::npos
                                            : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  const auto bad = [&] {
    return MakeError(
        fmt::format("asn1: \"{}\" is not a valid dotted OID", dotted));
  };
  if (arcs.size() < 2) return bad();
  for (std::string_view arc : arcs) {
    if (!IsDecimal(arc)) return bad();
  }
  if (arcs[0].size() != 1 || arcs[0][0] > '2') return bad();
  const uint32_t first = static_cast<uint32_t>(arcs[0][0] - '0');
  if (first < 2 &&
      (arcs[1].size() > 2 || std::stoi(std::string(arcs[1])) >= 40)) {
    return bad();
  }
  Bytes content;
  BigInteger arc;
  for (size_t i = 1; i < arcs.size(); ++i) {
    mpz_set_str(arc.get(), std::string(arcs[i]).c_str(), 10);
    if (i == 1) mpz_add_ui(arc.get(), arc.get(), first * 40);
    AppendBase128(arc.get(), &content);
  }
  return content;
}

}  // namespace varquil::asn1

// OBJECT IDENTIFIER content: a sequence of base-128 subidentifiers, the
// first standing for the first two arcs (40 * first + second).

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "asn1/der.h"

namespace varquil::asn1 {
namespace {

// An unsigned integer of any size in base 10^9, least significant limb
// first; enough arithmetic to turn base-128 digits into decimal.
class Decimal {
 public:
  void MultiplyAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& limb : limbs_) {
      const uint64_t current = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(current % kBase);
      carry = current / kBase;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  }

  // Subtracts `value`, which must not exceed this number.
  void Subtract(uint32_t value) {
    uint64_t borrow = value;
    for (uint32_t& limb : limbs_) {
      if (borrow == 0) break;
      if (limb >= borrow) {
        limb -= static_cast<uint32_t>(borrow);
        borrow = 0;
      } else {
        limb = static_cast<uint32_t>(kBase + limb - borrow);
        borrow = 1;
      }
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  bool LessThan(uint32_t value) const {
    return limbs_.empty() || (limbs_.size() == 1 && limbs_[0] < value);
  }
  uint32_t Small() const { return limbs_.empty() ? 0 : limbs_[0]; }

  std::string ToString() const {
    if (limbs_.empty()) return "0";
    std::string text = fmt::format("{}", limbs_.back());
    for (size_t i = limbs_.size() - 1; i-- > 0;) {
      text += fmt::format("{:09}", limbs_[i]);
    }
    return text;
  }

 private:
  static constexpr uint64_t kBase = 1000000000;
  std::vector<uint32_t> limbs_;
};

// Appends the base-128 encoding of the decimal number `digits` (ASCII
// digits, no sign) to `out`.
void AppendBase128(std::string_view digits, Bytes* out) {
  std::string number(digits);
  std::vector<uint8_t> septets;  // least significant first
  while (!(number.size() == 1 && number[0] == '0')) {
    // Long division of the decimal text by 2^28, four septets per pass.
    std::string quotient;
    uint64_t remainder = 0;
    for (char c : number) {
      remainder = remainder * 10 + static_cast<uint64_t>(c - '0');
      const char digit = static_cast<char>('0' + (remainder >> 28));
      if (!quotient.empty() || digit != '0') quotient.push_back(digit);
      remainder &= (1u << 28) - 1;
    }
    number = quotient.empty() ? "0" : quotient;
    const bool last = number == "0";
    for (int i = 0; i < 4 && (!last || remainder != 0 || i == 0); ++i) {
      septets.push_back(static_cast<uint8_t>(remainder & 0x7f));
      remainder >>= 7;
    }
  }
  if (septets.empty()) septets.push_back(0);
  for (size_t i = septets.size(); i-- > 0;) {
    out->push_back(static_cast<uint8_t>(septets[i] | (i > 0 ? 0x80 : 0)));
  }
}

// Adds a small number to a decimal text.
std::string AddSmall(std::string_view digits, uint32_t addend) {
  std::string sum(digits);
  uint32_t carry = addend;
  for (size_t i = sum.size(); i-- > 0 && carry != 0;) {
    const uint32_t value = static_cast<uint32_t>(sum[i] - '0') + carry;
    sum[i] = static_cast<char>('0' + value % 10);
    carry = value / 10;
  }
  if (carry != 0) sum.insert(0, std::to_string(carry));
  return sum;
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
  Decimal arc;
  // Septets go into the decimal number four at a time, which keeps long
  // arcs from costing more than they must.
  uint32_t chunk = 0;
  uint32_t chunk_factor = 1;
  bool first = true;
  for (uint8_t byte : content) {
    chunk = (chunk << 7) | (byte & 0x7f);
    chunk_factor <<= 7;
    if (chunk_factor == (1u << 28) || (byte & 0x80) == 0) {
      arc.MultiplyAdd(chunk_factor, chunk);
      chunk = 0;
      chunk_factor = 1;
    }
    if (byte & 0x80) continue;
    if (first) {
      if (arc.LessThan(40)) {
        text = fmt::format("0.{}", arc.Small());
      } else if (arc.LessThan(80)) {
        text = fmt::format("1.{}", arc.Small() - 40);
      } else {
        arc.Subtract(80);
        text = "2." + arc.ToString();
      }
      first = false;
    } else {
      text += '.';
      text += arc.ToString();
    }
    arc = Decimal();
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
  AppendBase128(AddSmall(arcs[1], first * 40), &content);
  for (size_t i = 2; i < arcs.size(); ++i) AppendBase128(arcs[i], &content);
  return content;
}

}  // namespace varquil::asn1

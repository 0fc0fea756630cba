/*
 * Reads DER strictly, handing out views into the caller's buffer instead of copies, so results are
 * valid only as long as that buffer. ParseTlv joins the identifier and length readers to cut one
 * element off the front of the input. Parser keeps a cursor over the remaining bytes and a nesting
 * depth; its reads peek at the tag, take the element through ParseTlv and move the cursor only on
 * success. The typed reads pass the contents to the decoders further down, which also work on
 * their own. The last two functions go the other way and write lengths.
 */
#include "asn1/der.h"

#include <fmt/format.h>
#include <gmp.h>

#include <utility>

#include "asn1/big_integer.h"
#include "asn1/oid.h"
#include "asn1/time.h"

namespace varquil::asn1 {
namespace {

// Reads the identifier octets at the start of `input`. Sets `*size` to the
// number of octets taken.
Result<Tag> ParseIdentifier(ByteView input, size_t* size) {
  if (input.empty()) return MakeError("asn1: truncated element: no tag");
  const uint8_t first = input[0];
  // Class and constructed bits move to the top byte, leaving the low bits for the number:
  // identifier 0x30 becomes 0x20000010.
  const Tag class_and_form = static_cast<Tag>(first & 0xe0) << 24;
  if ((first & 0x1f) != 0x1f) {
    *size = 1;
    return class_and_form | (first & 0x1f);
  }
  // High tag number form: base-128 digits, most significant first, with the
  // top bit set on every digit but the last.
  uint32_t number = 0;
  size_t i = 1;
  while (true) {
    if (i >= input.size()) return MakeError("asn1: truncated high tag number");
    const uint8_t digit = input[i++];
    if (number == 0 && digit == 0x80) {
      return MakeError("asn1: high tag number has a leading zero digit");
    }
    // Tested before the shift, so that seven more bits cannot run into the class bits. The octets
    // 9f 81 01 give (1 << 7) | 1 = 129.
    if (number > (kTagNumberMask >> 7)) {
      return MakeError("asn1: tag number too large");
    }
    number = (number << 7) | (digit & 0x7f);
    if ((digit & 0x80) == 0) break;
  }
  // DER wants the shortest form, so 1f 1e (number 30) is refused while 1f 1f (number 31) is
  // accepted.
  if (number < 0x1f) {
    return MakeError(fmt::format(
        "asn1: tag number {} must use the low tag number form", number));
  }
  *size = i;
  return class_and_form | number;
}

// Reads the length octets at the start of `input`. Sets `*size` to the
// number of octets taken.
Result<size_t> ParseLength(ByteView input, size_t* size) {
  if (input.empty()) return MakeError("asn1: truncated element: no length");
  const uint8_t first = input[0];
  if (first < 0x80) {
    *size = 1;
    return first;
  }
  if (first == 0x80) {
    return MakeError("asn1: indefinite length is not allowed in DER");
  }
  const size_t count = first & 0x7f;
  if (count > kMaxLengthBytes) {
    return MakeError(
        fmt::format("asn1: length takes {} bytes, more than the {} allowed",
                    count, kMaxLengthBytes));
  }
  // The first octet is known to exist, so the subtraction cannot wrap. As count is at least 1
  // here, passing this test also makes input[1] readable.
  if (input.size() - 1 < count) return MakeError("asn1: truncated length");
  if (input[1] == 0) {
    return MakeError("asn1: length has a leading zero byte");
  }
  size_t length = 0;
  for (size_t i = 1; i <= count; ++i) length = (length << 8) | input[i];
  // Together with the zero byte test this leaves one encoding per length: 81 80 is 128, but 81 7f
  // and 82 00 80 are refused.
  if (length < 0x80) {
    return MakeError(
        fmt::format("asn1: length {} must use the short form", length));
  }
  *size = 1 + count;
  return length;
}

}  // namespace

bool BitString::AssertsBit(size_t n) const {
  // Bit 0 is the top bit of the first byte, so n = 9 tests 0x40 in the second. Bits past the end
  // read as clear, which suits named bit lists whose trailing zeros are dropped.
  if (n >= bit_count()) return false;
  return (bytes[n / 8] & (0x80 >> (n % 8))) != 0;
}

// Takes the first element only and does not object to bytes after it; a caller that wants exactly
// one compares the size of encoding with the input. For 30 03 02 01 05 ff, value is the three
// bytes 02 01 05, encoding the first five, and ff is left out.
Result<Tlv> ParseTlv(ByteView input) {
  size_t tag_size = 0;
  auto tag = ParseIdentifier(input, &tag_size);
  if (!tag) return std::unexpected(tag.error());
  size_t length_size = 0;
  auto length = ParseLength(input.subspan(tag_size), &length_size);
  if (!length) return std::unexpected(length.error());
  const size_t header = tag_size + length_size;
  // Compared by subtraction because header + length could overflow for a huge length. The header
  // was read from the input, so it is never larger than it.
  if (input.size() - header < *length) {
    return MakeError(
        fmt::format("asn1: {} of {} bytes runs past the {} bytes available",
                    TagToString(*tag), *length, input.size() - header));
  }
  Tlv tlv;
  tlv.tag = *tag;
  tlv.value = input.subspan(header, *length);
  tlv.encoding = input.first(header + *length);
  return tlv;
}

Result<Tag> Parser::PeekTag() const {
  size_t size = 0;
  return ParseIdentifier(rest_, &size);
}

// End of data and a malformed tag both answer false; use PeekTag where the error matters.
bool Parser::PeekTagIs(Tag tag) const {
  auto next = PeekTag();
  return next && *next == tag;
}

Result<Tlv> Parser::ReadTlv() {
  auto tlv = ParseTlv(rest_);
  if (!tlv) return tlv;
  rest_ = rest_.subspan(tlv->encoding.size());
  return tlv;
}

namespace {

Result<Tlv> ReadExpected(Parser& parser, Tag tag) {
  if (!parser.HasMore()) {
    return MakeError(
        fmt::format("asn1: expected {}, found end of data", TagToString(tag)));
  }
  auto next = parser.PeekTag();
  if (!next) return std::unexpected(next.error());
  if (*next != tag) {
    return MakeError(fmt::format("asn1: expected {}, found {}",
                                 TagToString(tag), TagToString(*next)));
  }
  return parser.ReadTlv();
}

}  // namespace

Result<ByteView> Parser::ReadTag(Tag tag) {
  auto tlv = ReadExpected(*this, tag);
  if (!tlv) return std::unexpected(tlv.error());
  return tlv->value;
}

// Unlike ReadTag, keeps the tag and length octets in the result.
Result<ByteView> Parser::ReadRawTag(Tag tag) {
  auto tlv = ReadExpected(*this, tag);
  if (!tlv) return std::unexpected(tlv.error());
  return tlv->encoding;
}

// End of data and a different tag both mean absent and leave the cursor in place. A present
// element with no content yields an empty view, not nullopt, and a malformed tag is an error.
Result<std::optional<ByteView>> Parser::ReadOptional(Tag tag) {
  if (!HasMore()) return std::nullopt;
  auto next = PeekTag();
  if (!next) return std::unexpected(next.error());
  if (*next != tag) return std::nullopt;
  auto value = ReadTag(tag);
  if (!value) return std::unexpected(value.error());
  return *value;
}

Result<bool> Parser::SkipOptional(Tag tag) {
  auto value = ReadOptional(tag);
  if (!value) return std::unexpected(value.error());
  return value->has_value();
}

// The parent moves past the whole element at once, so it will not notice data left unread in the
// child; the caller has to check that on the child itself.
Result<void> Parser::ReadConstructed(Tag tag, Parser* child) {
  if (!IsConstructed(tag)) {
    return MakeError(
        fmt::format("asn1: {} is not a constructed tag", TagToString(tag)));
  }
  // The depth is inherited by each child, which bounds the recursion of callers that descend into
  // nested input.
  if (depth_ >= kMaxNestingDepth) {
    return MakeError(fmt::format("asn1: elements nested more than {} deep",
                                 kMaxNestingDepth));
  }
  auto value = ReadTag(tag);
  if (!value) return std::unexpected(value.error());
  *child = Parser(*value, depth_ + 1);
  return {};
}

// When the result is false or an error, child is left untouched.
Result<bool> Parser::ReadOptionalConstructed(Tag tag, Parser* child) {
  if (!HasMore()) return false;
  auto next = PeekTag();
  if (!next) return std::unexpected(next.error());
  if (*next != tag) return false;
  auto read = ReadConstructed(tag, child);
  if (!read) return std::unexpected(read.error());
  return true;
}

// The typed reads check the content before advancing, so a read that fails
// leaves the cursor on the offending element.
namespace {

// Both the tag and the content are read on a copy that replaces the parser only once decode
// succeeds, so a caller can try the same element again as another type.
template <typename Decode>
auto ReadTyped(Parser& parser, Tag tag, Decode decode)
    -> decltype(decode(ByteView())) {
  Parser copy = parser;
  auto content = copy.ReadTag(tag);
  if (!content) return std::unexpected(content.error());
  auto value = decode(*content);
  if (value) parser = copy;
  return value;
}

}  // namespace

Result<ByteView> Parser::ReadOid() {
  return ReadTyped(*this, kOid, [](ByteView content) -> Result<ByteView> {
    auto ok = CheckOid(content);
    if (!ok) return std::unexpected(ok.error());
    return content;
  });
}

// Returns the checked content octets, big-endian two's complement of any length, not a number.
Result<ByteView> Parser::ReadInteger() {
  return ReadTyped(*this, kInteger, [](ByteView content) -> Result<ByteView> {
    auto ok = CheckInteger(content);
    if (!ok) return std::unexpected(ok.error());
    return content;
  });
}

// A value longer than eight bytes fails without being consumed, so ReadInteger can still take it.
Result<int64_t> Parser::ReadSmallInteger() {
  return ReadTyped(*this, kInteger, [](ByteView content) -> Result<int64_t> {
    auto ok = CheckInteger(content);
    if (!ok) return std::unexpected(ok.error());
    return IntegerToInt64(content);
  });
}

Result<bool> Parser::ReadBoolean() {
  return ReadTyped(*this, kBoolean, ParseBoolean);
}

Result<BitString> Parser::ReadBitString() {
  return ReadTyped(*this, kBitString, ParseBitString);
}

Result<ByteView> Parser::ReadOctetString() { return ReadTag(kOctetString); }

Result<void> Parser::ReadNull() {
  return ReadTyped(*this, kNull, [](ByteView content) -> Result<void> {
    if (!content.empty()) return MakeError("asn1: NULL with content");
    return {};
  });
}

Result<std::chrono::sys_seconds> Parser::ReadTime() {
  if (!HasMore()) {
    return MakeError(
        "asn1: expected UTCTime or GeneralizedTime, found end of "
        "data");
  }
  auto next = PeekTag();
  if (!next) return std::unexpected(next.error());
  if (*next == kUtcTime) return ReadTyped(*this, kUtcTime, ParseUtcTime);
  if (*next == kGeneralizedTime) {
    return ReadTyped(*this, kGeneralizedTime, ParseGeneralizedTime);
  }
  return MakeError(
      fmt::format("asn1: expected UTCTime or GeneralizedTime, "
                  "found {}",
                  TagToString(*next)));
}

// INTEGER

Result<void> CheckInteger(ByteView content) {
  if (content.empty()) return MakeError("asn1: INTEGER with no content");
  // A single byte is minimal by nature, even 00. Of longer ones, 00 7f is refused but 00 80 (128)
  // needs its zero to stay positive; likewise ff 80 is refused and ff 7f (-129) is not.
  if (content.size() > 1) {
    // Nine leading bits all equal mean the first byte adds nothing.
    const bool redundant = (content[0] == 0x00 && (content[1] & 0x80) == 0) ||
                           (content[0] == 0xff && (content[1] & 0x80) != 0);
    if (redundant) {
      return MakeError("asn1: INTEGER is not minimally encoded");
    }
  }
  return {};
}

Result<int64_t> IntegerToInt64(ByteView content) {
  if (content.empty() || content.size() > 8) {
    return MakeError("asn1: INTEGER out of range");
  }
  // Starting from all ones extends the sign of a short negative value: fe shifts in to give
  // 0xff...fe, which is -2.
  uint64_t value = (content[0] & 0x80) ? ~uint64_t{0} : 0;
  for (uint8_t byte : content) value = (value << 8) | byte;
  return static_cast<int64_t>(value);
}

std::string IntegerToDecimal(ByteView content) {
  if (content.empty()) return "0";
  const bool negative = (content[0] & 0x80) != 0;
  BigInteger value;
  mpz_import(value.get(), content.size(), /*order=*/1, /*size=*/1,
             /*endian=*/0, /*nails=*/0, content.data());
  if (negative) {
    // Two's complement: the bytes read as unsigned, less 2^(8 * length).
    BigInteger power;
    // For ff 7f the import gives 65407, and 65407 - 65536 = -129.
    mpz_ui_pow_ui(power.get(), 2, 8 * content.size());
    mpz_sub(value.get(), value.get(), power.get());
  }
  return DecimalText(value.get());
}

// BOOLEAN, BIT STRING

Result<bool> ParseBoolean(ByteView content) {
  if (content.size() != 1) {
    return MakeError("asn1: BOOLEAN must be one byte long");
  }
  if (content[0] == 0x00) return false;
  if (content[0] == 0xff) return true;
  return MakeError("asn1: BOOLEAN must be 0x00 or 0xff in DER");
}

Result<BitString> ParseBitString(ByteView content) {
  if (content.empty()) return MakeError("asn1: BIT STRING with no content");
  const uint8_t unused = content[0];
  if (unused > 7) {
    return MakeError(
        fmt::format("asn1: BIT STRING claims {} unused bits", unused));
  }
  if (content.size() == 1 && unused != 0) {
    return MakeError("asn1: empty BIT STRING with unused bits");
  }
  if (unused != 0) {
    // With 3 unused bits the mask is 0x07, so 03 a8 passes and 03 a9 does not. The size test above
    // ensures that back() is a data byte, not the count itself.
    const uint8_t mask = static_cast<uint8_t>((1u << unused) - 1);
    if ((content.back() & mask) != 0) {
      return MakeError("asn1: BIT STRING has unused bits that are not zero");
    }
  }
  return BitString{content.subspan(1), unused};
}

// Counts the length octets including the leading one: 1 for 127, 2 for 128, 3 for 256.
size_t DerLengthSize(size_t length) {
  size_t size = 1;
  if (length >= 0x80) {
    for (; length > 0; length >>= 8) ++size;
  }
  return size;
}

void AppendDerLength(size_t length, Bytes* out) {
  if (length < 0x80) {
    out->push_back(static_cast<uint8_t>(length));
    return;
  }
  const size_t count = DerLengthSize(length) - 1;
  out->push_back(static_cast<uint8_t>(0x80 | count));
  // Most significant byte first: 300 is written as 82 01 2c.
  for (size_t i = count; i > 0; --i) {
    out->push_back(static_cast<uint8_t>(length >> (8 * (i - 1))));
  }
}

}  // namespace varquil::asn1

#ifndef VARQUIL_ASN1_DER_H_
#define VARQUIL_ASN1_DER_H_

// Reading DER (X.690) one TLV at a time.
//
// A Parser is a cursor over bytes it does not own: every ByteView it hands
// out points into the input, which must outlive the parser and all views
// taken from it. Nothing is copied while reading. Every read either succeeds
// and advances the cursor past the element, or fails with an "asn1: ..."
// error and leaves the cursor where it was.
//
// Limits, enforced while reading:
//   - a length takes at most kMaxLengthBytes bytes after the initial octet
//     (lengths up to 4 GiB - 1); indefinite lengths are refused;
//   - a tag number fits in 29 bits;
//   - constructed elements nest at most kMaxNestingDepth levels below the
//     parser made over the input (see Parser::depth()).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asn1/tag.h"
#include "base/bytes.h"
#include "base/error.h"

namespace varquil::asn1 {

inline constexpr int kMaxNestingDepth = 64;
inline constexpr int kMaxLengthBytes = 4;

// One element: its tag, its content octets and its whole encoding.
struct Tlv {
  Tag tag = 0;
  ByteView value;
  ByteView encoding;
};

// BIT STRING content with the unused-bits count already checked.
struct BitString {
  ByteView bytes;           // the bits, first bit in the top of bytes[0]
  uint8_t unused_bits = 0;  // 0 to 7, unused bits in the last byte

  size_t bit_count() const { return bytes.size() * 8 - unused_bits; }
  // Whether bit n (0 = first) is present and set.
  bool AssertsBit(size_t n) const;
};

class Parser {
 public:
  Parser() = default;
  // A parser over `input`, which it does not own. `depth` is the nesting
  // level of the input itself; pass parent.depth() + 1 when reading bytes
  // that were found inside another element (an OCTET STRING holding DER).
  explicit Parser(ByteView input, int depth = 0)
      : rest_(input), depth_(depth) {}

  bool HasMore() const { return !rest_.empty(); }
  ByteView Remaining() const { return rest_; }
  int depth() const { return depth_; }

  // The tag of the next element, without advancing.
  [[nodiscard]] Result<Tag> PeekTag() const;
  // True when there is a next element and its tag is `tag`.
  bool PeekTagIs(Tag tag) const;

  // The next element, whatever its tag.
  [[nodiscard]] Result<Tlv> ReadTlv();
  // The next element, which must have tag `tag`; returns its content.
  [[nodiscard]] Result<ByteView> ReadTag(Tag tag);
  // The next element, which must have tag `tag`; returns its full encoding.
  [[nodiscard]] Result<ByteView> ReadRawTag(Tag tag);
  // The content of the next element if it has tag `tag`; nullopt when the
  // input is at its end or the next element has another tag.
  [[nodiscard]] Result<std::optional<ByteView>> ReadOptional(Tag tag);
  // Skips the next element if it has tag `tag`; returns whether it did.
  [[nodiscard]] Result<bool> SkipOptional(Tag tag);

  // Reads a constructed element with tag `tag` and points `child` at its
  // content, one nesting level deeper.
  [[nodiscard]] Result<void> ReadConstructed(Tag tag, Parser* child);
  [[nodiscard]] Result<void> ReadSequence(Parser* child) {
    return ReadConstructed(kSequence, child);
  }
  [[nodiscard]] Result<void> ReadSet(Parser* child) {
    return ReadConstructed(kSet, child);
  }
  // Like ReadConstructed when the next element has tag `tag`; returns false
  // and leaves `child` alone when it does not.
  [[nodiscard]] Result<bool> ReadOptionalConstructed(Tag tag, Parser* child);

  // Typed reads of universal types; each checks the DER rules of the type
  // (see the matching Parse* function below).
  [[nodiscard]] Result<ByteView> ReadOid();          // content octets
  [[nodiscard]] Result<ByteView> ReadInteger();      // content octets
  [[nodiscard]] Result<int64_t> ReadSmallInteger();  // fits in int64_t
  [[nodiscard]] Result<bool> ReadBoolean();
  [[nodiscard]] Result<BitString> ReadBitString();
  [[nodiscard]] Result<ByteView> ReadOctetString();
  [[nodiscard]] Result<void> ReadNull();
  // Time ::= CHOICE { utcTime UTCTime, generalTime GeneralizedTime }
  [[nodiscard]] Result<std::chrono::sys_seconds> ReadTime();

 private:
  ByteView rest_;
  int depth_ = 0;
};

// Reads the element at the start of `input` (tag, DER length, content)
// without looking at what follows it.
[[nodiscard]] Result<Tlv> ParseTlv(ByteView input);

// The length octets of a DER element with `length` content octets: their
// count, and the octets themselves appended to `out` (short form below
// 0x80, else the minimal long form).
size_t DerLengthSize(size_t length);
void AppendDerLength(size_t length, Bytes* out);

// Content checks and decoders for the universal types the parser reads
// itself. Each takes the content octets of an element and checks the DER
// form. OBJECT IDENTIFIER, time and string contents have headers of their
// own (oid.h, time.h, strings.h).

// INTEGER: non-empty and minimal (no redundant leading 0x00 or 0xff).
[[nodiscard]] Result<void> CheckInteger(ByteView content);
// The value of a valid INTEGER's content, when it fits.
[[nodiscard]] Result<int64_t> IntegerToInt64(ByteView content);
// Decimal text of a valid INTEGER's content, with "-" when negative.
std::string IntegerToDecimal(ByteView content);

// BOOLEAN: one byte, 0x00 or 0xff.
[[nodiscard]] Result<bool> ParseBoolean(ByteView content);
// BIT STRING: leading unused-bits byte 0 to 7 (0 when there are no bits),
// unused bits zero.
[[nodiscard]] Result<BitString> ParseBitString(ByteView content);

}  // namespace varquil::asn1

#endif  // VARQUIL_ASN1_DER_H_

// Character string types and their conversion to UTF-8.

#include "asn1/strings.h"

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/utf8.h"

namespace varquil::asn1 {
namespace {

// Checks ASN.1 string contents and turns them into UTF-8 text. The UTF-16 and UTF-32 converters
// each serve two callers: the strict decoders, where bad input is an error, and StringText, where
// it becomes U+FFFD. CheckStringContent picks the rule for a tag, and DecodeString uses it before
// copying the bytes of the types that need no conversion. The surrogate range is excluded here, so
// both converters refuse or replace those values instead of passing them to AppendUtf8.
bool IsScalarValue(uint32_t code_point) {
  return code_point <= 0x10ffff && (code_point < 0xd800 || code_point > 0xdfff);
}

// Stops at the first byte the predicate refuses and names it in the error: '*' in a
// PrintableString gives "asn1: PrintableString holds the byte 0x2a". Empty content passes.
template <typename Pred>
Result<void> CheckAll(ByteView content, Tag tag, Pred allowed) {
  for (uint8_t c : content) {
    if (!allowed(c)) {
      return MakeError(
          fmt::format("asn1: {} holds the byte 0x{:02x}", TagToString(tag), c));
    }
  }
  return {};
}

// UTF-16BE to UTF-8. With `replace`, each unit that does not decode (a
// lone surrogate, the odd byte at the end) becomes U+FFFD; without, it is
// an error.
Result<std::string> Utf16ToUtf8(ByteView content, bool replace) {
  if (!replace && content.size() % 2 != 0) {
    return MakeError("asn1: BMPString of odd length");
  }
  std::string text;
  text.reserve(content.size());
  size_t i = 0;
  for (; i + 1 < content.size(); i += 2) {
    uint32_t unit = (uint32_t{content[i]} << 8) | content[i + 1];
    // A high surrogate is joined only when two more bytes exist to read. If the next unit is not a
    // low surrogate, the index stays put, so that unit is decoded by itself on the next pass.
    if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < content.size()) {
      const uint32_t low = (uint32_t{content[i + 2]} << 8) | content[i + 3];
      if (low >= 0xdc00 && low <= 0xdfff) {
        // Each half gives ten bits: D83D DE00 becomes 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
        // The extra step below, added to the loop's own, consumes all four bytes.
        unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
        i += 2;
      }
    }
    if (IsScalarValue(unit)) {
      AppendUtf8(unit, text);
    } else if (replace) {
      text += kReplacementCharacter;
    } else {
      return MakeError("asn1: BMPString holds an unpaired surrogate");
    }
  }
  // Reached with a byte left over only when replacing, since strict mode has already refused odd
  // lengths.
  if (i < content.size()) text += kReplacementCharacter;
  return text;
}

// UTF-32BE to UTF-8, like Utf16ToUtf8: a unit above U+10FFFF or in the
// surrogate range, and the 1 to 3 bytes of an incomplete last unit, are
// each one U+FFFD or an error.
Result<std::string> Utf32ToUtf8(ByteView content, bool replace) {
  if (!replace && content.size() % 4 != 0) {
    return MakeError("asn1: UniversalString length is not a multiple of 4");
  }
  std::string text;
  text.reserve(content.size());
  size_t i = 0;
  // Adding to the index, not subtracting from the unsigned size, keeps the test from wrapping when
  // fewer than four bytes are given.
  for (; i + 3 < content.size(); i += 4) {
    const uint32_t code_point =
        (uint32_t{content[i]} << 24) | (uint32_t{content[i + 1]} << 16) |
        (uint32_t{content[i + 2]} << 8) | content[i + 3];
    if (IsScalarValue(code_point)) {
      AppendUtf8(code_point, text);
    } else if (replace) {
      text += kReplacementCharacter;
    } else {
      return MakeError(fmt::format(
          "asn1: UniversalString holds U+{:X}, not a character", code_point));
    }
  }
  if (i < content.size()) text += kReplacementCharacter;
  return text;
}

}  // namespace

Result<std::string> DecodeBmpString(ByteView content) {
  return Utf16ToUtf8(content, false);
}

Result<std::string> DecodeUniversalString(ByteView content) {
  return Utf32ToUtf8(content, false);
}

std::string StringText(Tag tag, ByteView content) {
  // Dereferenced without a check because neither converter returns an error when replacing. A new
  // error path there would break this.
  if (tag == kBmpString) return *Utf16ToUtf8(content, true);
  if (tag == kUniversalString) return *Utf32ToUtf8(content, true);
  return std::string(AsText(content));
}

// Compares the whole tag, so a constructed or context-specific tag with the same number is not a
// string type.
bool IsStringTag(Tag tag) {
  switch (tag) {
    case kUtf8String:
    case kNumericString:
    case kPrintableString:
    case kT61String:
    case kVideotexString:
    case kIa5String:
    case kGraphicString:
    case kVisibleString:
    case kGeneralString:
    case kUniversalString:
    case kBmpString:
      return true;
    default:
      return false;
  }
}

Result<void> CheckStringContent(Tag tag, ByteView content) {
  switch (tag) {
    case kUtf8String:
      if (!IsValidUtf8(AsText(content))) {
        return MakeError("asn1: UTF8String is not valid UTF-8");
      }
      return {};
    case kNumericString:
      return CheckAll(content, tag, [](uint8_t c) {
        return c == ' ' || (c >= '0' && c <= '9');
      });
    case kPrintableString:
      return CheckAll(content, tag, IsPrintableStringChar);
    case kIa5String:
      return CheckAll(content, tag, [](uint8_t c) { return c < 0x80; });
    case kVisibleString:
      return CheckAll(content, tag,
                      [](uint8_t c) { return c >= 0x20 && c < 0x7f; });
    // The decoded text is thrown away; decoding is the check.
    case kBmpString: {
      auto text = DecodeBmpString(content);
      if (!text) return std::unexpected(text.error());
      return {};
    }
    case kUniversalString: {
      auto text = DecodeUniversalString(content);
      if (!text) return std::unexpected(text.error());
      return {};
    }
    case kT61String:
    case kVideotexString:
    case kGraphicString:
    case kGeneralString:
      return {};
    default:
      return MakeError(
          fmt::format("asn1: {} is not a string type", TagToString(tag)));
  }
}

// The two wide types go straight to their decoders, which check as they convert, so they are not
// decoded twice. A tag that is no string type fails in CheckStringContent.
Result<std::string> DecodeString(Tag tag, ByteView content) {
  if (tag == kBmpString) return DecodeBmpString(content);
  if (tag == kUniversalString) return DecodeUniversalString(content);
  auto ok = CheckStringContent(tag, content);
  if (!ok) return std::unexpected(ok.error());
  return std::string(AsText(content));
}

bool IsPrintableStringChar(uint8_t c) {
  if (IsAsciiAlphanumeric(static_cast<char>(c))) return true;
  switch (c) {
    case ' ':
    case '\'':
    case '(':
    case ')':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '?':
      return true;
    default:
      return false;
  }
}

}  // namespace varquil::asn1

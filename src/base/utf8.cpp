/*
 * Converts between code points and UTF-8. DecodeUtf8 holds the rules of well-formedness; the
 * validity check and the repair both step through text by its result, so they agree on what is
 * malformed.
 */
#include "base/utf8.h"

#include <cstdint>

namespace varquil {

std::optional<Utf8Char> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return Utf8Char{lead, 1};
  size_t length;
  char32_t code_point;
  char32_t minimum;
  if ((lead & 0xe0) == 0xc0) {
    length = 2;
    code_point = lead & 0x1f;
    // The smallest value that needs this length; a lower result is an overlong form, such as C0 80
    // for 0, and is refused below.
    minimum = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3;
    code_point = lead & 0x0f;
    minimum = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4;
    code_point = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is malformed, and this check keeps the loop within
  // bounds.
  if (text.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    code_point = (code_point << 6) | (byte(i) & 0x3f);
  }
  if (code_point < minimum || code_point > 0x10ffff ||
      (code_point >= 0xd800 && code_point <= 0xdfff)) {
    return std::nullopt;
  }
  return Utf8Char{code_point, length};
}

// Does no checking: the caller must pass a scalar value, since a surrogate would be written as
// three bytes that DecodeUtf8 refuses.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::optional<Utf8Char> c = DecodeUtf8(text);
    if (!c) return false;
    text.remove_prefix(c->length);
  }
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  while (!text.empty()) {
    const std::optional<Utf8Char> c = DecodeUtf8(text);
    // A malformed byte is replaced alone, so the truncated pair E2 82 yields two replacement
    // characters.
    const size_t length = c ? c->length : 1;
    if (c) {
      valid += text.substr(0, length);
    } else {
      // Three bytes stand in for one, so the result can outgrow the reserved size.
      valid += kReplacementCharacter;
    }
    text.remove_prefix(length);
  }
  return valid;
}

}  // namespace varquil

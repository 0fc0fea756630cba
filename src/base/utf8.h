#ifndef VARQUIL_BASE_UTF8_H_
#define VARQUIL_BASE_UTF8_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varquil {

// U+FFFD, written in place of bytes that are not valid UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xef\xbf\xbd";

struct Utf8Char {
  char32_t code_point;
  size_t length;  // bytes, 1 to 4
};

// Decodes the UTF-8 sequence at the start of `text`. Nullopt when `text` is
// empty or its first byte does not start a well-formed sequence: shortest
// form only, no surrogates, nothing above U+10FFFF.
std::optional<Utf8Char> DecodeUtf8(std::string_view text);

// Appends the UTF-8 encoding of a Unicode scalar value.
void AppendUtf8(char32_t code_point, std::string& out);

bool IsValidUtf8(std::string_view text);

// `text` with every byte that is not part of a well-formed sequence replaced
// by U+FFFD.
std::string ToValidUtf8(std::string_view text);

}  // namespace varquil

#endif  // VARQUIL_BASE_UTF8_H_

#ifndef VARQUIL_BASE_ASCII_H_
#define VARQUIL_BASE_ASCII_H_

// Character classes and case folding of ASCII alone, whatever the process
// locale. Protocol texts (URL schemes, header names, DNS names in name
// constraints) are case-insensitive in ASCII only; a byte outside ASCII is
// never a letter or a digit here and keeps its value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varquil {

constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsAsciiAlphanumeric(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c);
}

constexpr bool IsAsciiHexDigit(char c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a hexadecimal digit, or -1 for any other byte.
constexpr int AsciiHexValue(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte that two hexadecimal digits write, the high one first; -1 when
// either is no hexadecimal digit.
constexpr int HexByteValue(char high, char low) {
  const int high_value = AsciiHexValue(high);
  const int low_value = AsciiHexValue(low);
  if (high_value < 0 || low_value < 0) return -1;
  return high_value * 16 + low_value;
}

// The lowercase hexadecimal digit of the low four bits of `value`.
constexpr char LowerHexDigit(unsigned value) {
  return "0123456789abcdef"[value & 0x0f];
}

// The uppercase hexadecimal digit of the low four bits of `value`.
constexpr char UpperHexDigit(unsigned value) {
  return "0123456789ABCDEF"[value & 0x0f];
}

// Appends each byte as two lowercase hexadecimal digits.
inline void AppendLowerHex(std::span<const uint8_t> bytes, std::string& out) {
  for (uint8_t byte : bytes) {
    out += LowerHexDigit(byte >> 4u);
    out += LowerHexDigit(byte);
  }
}

// Each byte as two lowercase hexadecimal digits.
inline std::string LowerHex(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  AppendLowerHex(bytes, text);
  return text;
}

// Appends the percent-escape of `byte` (RFC 3986 2.1): "%" and two
// uppercase hexadecimal digits.
inline void AppendPercentEscape(uint8_t byte, std::string& out) {
  out += '%';
  out += UpperHexDigit(byte >> 4u);
  out += UpperHexDigit(byte);
}

constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char ToUpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

constexpr bool EndsWithIgnoringAsciiCase(std::string_view text,
                                         std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - suffix.size()),
                                 suffix);
}

}  // namespace varquil

#endif  // VARQUIL_BASE_ASCII_H_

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

// The lowercase hexadecimal digit of the low four bits of `value`.
constexpr char LowerHexDigit(unsigned value) {
  return "0123456789abcdef"[value & 0x0f];
}

// Appends each byte as two lowercase hexadecimal digits.
inline void AppendLowerHex(std::span<const uint8_t> bytes, std::string& out) {
  for (uint8_t byte : bytes) {
    out += LowerHexDigit(byte >> 4u);
    out += LowerHexDigit(byte);
  }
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

/*
 * Checks and normalises header names and values byte by byte, for ASCII only and without regard to
 * locale.
 */
#include "plov/headers.h"

#include <algorithm>

#include "base/ascii.h"

namespace varquil::plov {
namespace {

bool IsTokenChar(char c) {
  if (IsAsciiAlphanumeric(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  if (!std::ranges::all_of(name, IsTokenChar)) return std::string(name);
  std::string key(name);
  bool upper = true;
  // The flag starts true and is set again after each "-": "x-REQUEST-id" becomes "X-Request-Id".
  for (char& c : key) {
    c = upper ? ToUpperAscii(c) : ToLowerAscii(c);
    upper = c == '-';
  }
  return key;
}

bool IsHeaderName(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, IsTokenChar);
}

bool IsHeaderValue(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    // Where char is signed, bytes from 0x80 up are negative and would count as control bytes
    // without this cast.
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

bool HasHeader(const HeaderList& headers, std::string_view name) {
  return std::ranges::any_of(headers, [name](const auto& header) {
    return EqualsIgnoringAsciiCase(header.first, name);
  });
}

}  // namespace varquil::plov

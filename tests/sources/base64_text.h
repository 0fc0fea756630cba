#ifndef VARQUIL_TESTS_SOURCES_BASE64_TEXT_H_
#define VARQUIL_TESTS_SOURCES_BASE64_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varquil::testing {

// `bytes` in base64 with padding: on one line without a line feed when
// `line_width` is 0, else in lines of `line_width` characters (a multiple
// of 4), each ended by a line feed.
inline std::string EncodeBase64(std::string_view bytes, size_t line_width = 0) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4 * 65 / 64 + 2);
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
    uint32_t group = 0;
    for (size_t j = 0; j < 3; ++j) {
      group = group << 8 |
              (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    for (size_t j = 0; j < 4; ++j) {
      text += j <= count ? kDigits[group >> (18 - 6 * j) & 63] : '=';
    }
    column += 4;
    if (line_width != 0 && column >= line_width) {
      text += '\n';
      column = 0;
    }
  }
  if (line_width != 0 && column != 0) text += '\n';
  return text;
}

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_SOURCES_BASE64_TEXT_H_

/*
 * Walks the text one UTF-8 character at a time and copies or escapes each, so the quoted result
 * shows control, invisible and malformed bytes. The public functions differ just in the quote mark
 * they pass to the shared loop, and that mark alone is escaped.
 */
#include "base/quote.h"

#include <cstdint>
#include <optional>

#include "base/utf8.h"
#include "fmt/format.h"

namespace varquil {
namespace {

// Characters that print nothing visible: C1 controls, the soft hyphen,
// zero-width and direction marks, line and paragraph separators, the
// invisible operators and the byte-order mark.
bool IsInvisible(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0xAD ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

void AppendEscapedAscii(std::string& out, unsigned char c, char quote) {
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // The other kind of quote mark falls through to the plain copy: a single quote inside double
  // quotes stays bare.
  if (c == static_cast<unsigned char>(quote)) {
    out += '\\';
    out += quote;
  } else if (c < 0x20 || c == 0x7F) {
    out += fmt::format("\\x{:02x}", c);
  } else {
    out += static_cast<char>(c);
  }
}

std::string Quote(std::string_view text, char quote) {
  std::string out(1, quote);
  while (!text.empty()) {
    std::optional<Utf8Char> cp = DecodeUtf8(text);
    if (!cp) {
      // Drops one byte and decodes again from the next, so a broken sequence cannot swallow valid
      // text behind it.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
      text.remove_prefix(1);
      continue;
    }
    if (cp->length == 1) {
      AppendEscapedAscii(out, static_cast<unsigned char>(text[0]), quote);
    } else if (IsInvisible(cp->code_point)) {
      out +=
          fmt::format("\\u{:04x}", static_cast<std::uint32_t>(cp->code_point));
    } else {
      out.append(text.substr(0, cp->length));
    }
    text.remove_prefix(cp->length);
  }
  out += quote;
  return out;
}

}  // namespace

// Returns at least 1 for non-empty text, malformed or not, so a caller that advances by the result
// makes progress.
std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  std::optional<Utf8Char> cp = DecodeUtf8(text);
  return cp ? cp->length : 1;
}

std::string QuoteText(std::string_view text) { return Quote(text, '"'); }

std::string QuoteLetter(std::string_view letter) { return Quote(letter, '\''); }

}  // namespace varquil

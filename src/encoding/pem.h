#ifndef VARQUIL_ENCODING_PEM_H_
#define VARQUIL_ENCODING_PEM_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace varquil::encoding {

// One "name: value" line after a BEGIN line; both parts trimmed of white
// space.
struct PemHeader {
  std::string name;
  std::string value;
};

// A PEM block (RFC 7468 textual encoding) as found in a text.
struct PemBlock {
  std::string label;               // between "-----BEGIN " and "-----"
  std::vector<PemHeader> headers;  // in text order
  Bytes body;                      // the decoded base64
};

struct PemMatch {
  PemBlock block;
  // The text after the block's END line (and its line feed); points into
  // the text given to FindPemBlock.
  ByteView rest;
};

// Where a block lies in a text, its body not yet decoded. The views point
// into the text given to LocatePemBlock.
struct PemLocation {
  std::string_view label;
  std::vector<PemHeader> headers;
  // The body lines as they stand, known to be valid for
  // DecodeBase64IgnoringBlanks.
  ByteView body_text;
  ByteView rest;  // as in PemMatch
};

// Appends a PEM block of `label` with `der` as its body and no headers
// (RFC 7468 section 2, lines of 64 characters) to `out`.
void AppendPemBlock(std::string_view label, ByteView der, std::string& out);

// Finds the first PEM block in `text`; nullopt when there is none.
//
// Lines end at LF or CR LF; blanks and tabs at the end of a line do not
// count. A CR not directly before a line feed is text of its line. The start
// of `text` is the start of a line.
//   - The END line of the first block is the first line of `text` that
//     starts with "-----END "; it pairs with the last line before it that
//     starts with "-----BEGIN ". A BEGIN line without an END line of its own
//     is passed over.
//   - The BEGIN line is "-----BEGIN " + label + "-----".
//   - The lines directly after it that contain ":" are header lines; they
//     end at the first line without ":" or at the END line.
//   - The END line is "-----END " + the same label + "-----" and nothing
//     else but blanks and tabs.
//   - The lines between are the body: base64 in the standard alphabet in
//     which blanks, tabs, CR and LF do not count. No body lines give an
//     empty body.
// A candidate that breaks one of these rules is no block; the search goes
// on after its BEGIN line. Text around blocks is ignored.
[[nodiscard]] std::optional<PemMatch> FindPemBlock(ByteView text);

// Finds the same block as FindPemBlock without decoding its body, for callers
// that look at all blocks before they decode any.
[[nodiscard]] std::optional<PemLocation> LocatePemBlock(ByteView text);

}  // namespace varquil::encoding

#endif  // VARQUIL_ENCODING_PEM_H_

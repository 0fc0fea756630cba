#ifndef VARQUIL_ENCODING_BASE64_H_
#define VARQUIL_ENCODING_BASE64_H_

#include <string>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::encoding {

// Decodes base64 text in the standard alphabet (RFC 4648 section 4).
//
// Groups of four alphabet characters give three bytes; the last group may
// end in "==" or "=". Padding is required. CR and LF are skipped wherever
// they stand, and after the padding only CR and LF may follow. Any other byte
// outside the alphabet, the blank included, is an error. Trailing bits of
// the last group are not checked. Empty input, and input of nothing but CR
// and LF, decode to zero bytes.
//
// On failure the message is "illegal base64 data at input byte N", N being
// the zero-based offset of the fault:
//   - a byte outside the alphabet: its own offset;
//   - "=" standing first or second in a group: its own offset;
//   - a group whose third character is "=" and whose fourth is not "=": the
//     offset of that first "=", or the input length when only CR and LF
//     follow it;
//   - a byte other than CR or LF after the padding: its own offset;
//   - input ending inside a group: the input length minus the number of
//     alphabet characters read in that group.
[[nodiscard]] Result<Bytes> DecodeBase64(ByteView text);

// The PEM body form: as DecodeBase64, but blanks and tabs are skipped like
// CR and LF. The offsets in its errors count the raw input.
[[nodiscard]] Result<Bytes> DecodeBase64IgnoringBlanks(ByteView text);
// Checks `text` as DecodeBase64IgnoringBlanks does, without decoding it;
// returns the decoded length.
[[nodiscard]] Result<size_t> CheckBase64IgnoringBlanks(ByteView text);

// Appends `data` to `out` as base64 in the standard alphabet, padded, in
// lines of 64 characters each ended by a line feed (the PEM body form).
void AppendBase64Lines(ByteView data, std::string& out);

}  // namespace varquil::encoding

#endif  // VARQUIL_ENCODING_BASE64_H_

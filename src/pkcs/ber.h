#ifndef VARQUIL_PKCS_BER_H_
#define VARQUIL_PKCS_BER_H_

#include <cstddef>

#include "base/bytes.h"
#include "base/error.h"

namespace varquil::pkcs {

// Constructed values nest at most this deep below the first object.
inline constexpr int kMaxBerDepth = 64;
// A definite length in long form takes at most this many bytes.
inline constexpr int kMaxBerLengthBytes = 4;

// Re-encodes the first object of `ber` with DER lengths: indefinite lengths
// become definite ones and long-form lengths become minimal. Tags and
// primitive contents are copied unchanged (a constructed string stays
// constructed). Bytes after the first object are ignored.
//
// Accepted lengths: short form; long form with one to four length bytes,
// no leading zero byte and a value below 2^31; indefinite form on
// constructed values, closed by an end-of-contents marker.
//
// Errors, for malformed input (each prefixed "ber2der: "):
//   "offset is after end of ber data": an object is due where the data (or
//     an indefinite value without its end-of-contents marker) has ended;
//   "cannot move offset forward, end of ber data reached": the data ends
//     inside a tag or a length;
//   "BER tag length too long": more than four length bytes;
//   "BER tag length is negative": a four-byte length of 2^31 or more;
//   "BER tag length has leading zero";
//   "BER tag length is more than available data";
//   "Indefinite form tag must have constructed encoding";
//   "Invalid BER format": an end-of-contents marker with a length, or one
//     where no indefinite value is open, or nesting deeper than
//     kMaxBerDepth.
[[nodiscard]] Result<Bytes> BerToDer(ByteView ber);

// The first object of `ber` with DER lengths, as BerToDer makes it, with
// the same errors. When its lengths already are DER the result points into
// `ber` and nothing is copied; otherwise `*storage` receives the
// re-encoding and the result points into it.
[[nodiscard]] Result<ByteView> BerToDerView(ByteView ber, Bytes* storage);

// Checks the first object of `ber` as BerToDer does, with the same errors,
// without converting it (and without memory sized by its number of
// values). True when its lengths already are DER.
[[nodiscard]] Result<bool> CheckBer(ByteView ber);

// One value of BER that CheckBer has accepted, as it stands in the input.
struct BerValue {
  ByteView encoding;    // all of it, end-of-contents octets included
  ByteView identifier;  // its identifier octets, at the start of encoding
  bool constructed = false;
  // Between the length octets and the end (or the end-of-contents
  // octets): for a constructed value, its values one after another.
  ByteView contents;
};

// Reads checked BER one value at a time without converting it, so that
// the parts of a large object can be converted one by one with BerToDer.
class BerReader {
 public:
  // Over values one after another, such as the contents of a BerValue.
  explicit BerReader(ByteView values) : rest_(values) {}

  bool HasMore() const { return !rest_.empty(); }
  // The next value. The errors are BerToDer's, for input that CheckBer
  // would refuse.
  [[nodiscard]] Result<BerValue> Next();

 private:
  ByteView rest_;
};

}  // namespace varquil::pkcs

#endif  // VARQUIL_PKCS_BER_H_

#ifndef VARQUIL_PLOV_RESPONSE_STREAM_H_
#define VARQUIL_PLOV_RESPONSE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/headers.h"

namespace varquil::plov {

// The status line and header fields of a response, read one line at a time
// as they come off the connection. Knows nothing of the connection itself.
struct ResponseHead {
  int status = 0;
  std::string protocol;  // "HTTP/1.1", "HTTP/2"
  HeaderMap headers;
  // True after the empty line that ends the head of the final (non-1xx)
  // response; later lines (trailers) are ignored.
  bool done = false;

  // One line as received, its CR LF included or not. A status line starts
  // the head afresh, so that interim 1xx responses leave nothing behind.
  void AddLine(std::string_view line);

 private:
  std::string last_header_;  // for an obsolete folded continuation line
};

// The body length a response announces, if it announces one.
std::optional<uint64_t> DeclaredLength(const HeaderMap& headers);

// Whether the response's content coding is gzip alone: its Content-Encoding
// lines name one coding, "gzip" or "x-gzip" (RFC 9110 8.4.1.3: a recipient
// should take the old name as the same coding), in any case. A response in
// another coding, or in gzip and another on top ("gzip, br"), is not.
bool IsGzipEncoded(const HeaderMap& headers);

// Collects the body of a response as it arrives, up to a size limit that
// counts the bytes handed out (after gzip decoding).
//
// The body is read into one block reserved before the first byte: the
// declared length when it is known and within the limit, else the limit
// itself. The block never moves, so the body is never held twice while it
// grows; the pages of the reservation that no byte reaches are never
// touched and cost no memory.
class BodyReader {
 public:
  explicit BodyReader(size_t max_body_bytes)
      : max_body_bytes_(max_body_bytes) {}

  // Called once the final head is known, before any body byte. `decoded`
  // says that the body is decoded from gzip: its Content-Encoding and
  // Content-Length headers are then dropped from `head`, and the declared
  // length (of the encoded body) is not used. Otherwise a declared length
  // over the limit stops the body before it is read.
  void Prepare(bool decoded, ResponseHead& head);

  // The next bytes of the body as they came; false when no more are
  // wanted (the limit is reached).
  bool Add(ByteView data);

  // Whether reading the body has stopped on the limit.
  bool stopped() const { return too_large_; }

  // The whole body, or the cause that ends it: the size limit first, else
  // `transport_failure` (the connection's own cause, when it had one).
  [[nodiscard]] Result<Bytes> Finish(
      std::optional<std::string> transport_failure);

  // The bytes the body's block can hold without moving.
  size_t capacity() const { return body_.capacity(); }

 private:
  void Reserve();

  size_t max_body_bytes_;
  std::optional<uint64_t> declared_length_;
  Bytes body_;
  bool too_large_ = false;
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_RESPONSE_STREAM_H_

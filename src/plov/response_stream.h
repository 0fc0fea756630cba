#ifndef VARQUIL_PLOV_RESPONSE_STREAM_H_
#define VARQUIL_PLOV_RESPONSE_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/client.h"
#include "plov/gzip.h"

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

// Collects the body of a response as it arrives, up to a size limit that
// counts decoded bytes, decoding gzip on the way when asked to.
class BodyReader {
 public:
  explicit BodyReader(size_t max_body_bytes)
      : max_body_bytes_(max_body_bytes) {}

  // Called once the final head is known, before any body byte. When the
  // request offered gzip and the head says the body is gzip-encoded, the
  // body is decoded from here on and the Content-Encoding and
  // Content-Length headers are dropped from `head`. Otherwise a declared
  // length over the limit stops the body before it is read.
  void Prepare(bool gzip_offered, ResponseHead& head);

  // The next bytes of the body as they came; false when no more are
  // wanted (the limit is reached or the gzip data is bad).
  bool Add(ByteView data);

  // Whether reading the body has stopped on the limit or on bad data.
  bool stopped() const { return too_large_ || gzip_error_.has_value(); }

  // The whole body, or the cause that ends it, in this order: the size
  // limit, bad gzip data, `transport_failure` (the connection's own cause,
  // when it had one), gzip data that stops inside a member.
  [[nodiscard]] Result<Bytes> Finish(
      std::optional<std::string> transport_failure);

  size_t max_body_bytes() const { return max_body_bytes_; }

 private:
  bool Keep(ByteView data);

  size_t max_body_bytes_;
  Bytes body_;
  bool too_large_ = false;
  std::optional<GzipDecoder> gzip_;
  std::optional<std::string> gzip_error_;
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_RESPONSE_STREAM_H_

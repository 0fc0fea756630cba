#ifndef VARQUIL_PLOV_RESPONSE_BODY_H_
#define VARQUIL_PLOV_RESPONSE_BODY_H_

#include <cstddef>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/gzip_decoder.h"
#include "plov/response_stream.h"

namespace varquil::plov {

// The body of a final response from the bytes off the connection to the
// bytes handed out: decoded from gzip when the request offered gzip and the
// response is gzip-encoded (and left as it came in any other coding), and
// collected under the size limit, which counts the decoded bytes.
class ResponseBody {
 public:
  explicit ResponseBody(size_t max_body_bytes) : reader_(max_body_bytes) {}

  // Called once the final head is known, before any body byte: decides the
  // decoding, and drops from `head` the headers that a decoded body no
  // longer matches (BodyReader::Prepare). The error: zlib cannot be had.
  [[nodiscard]] Result<void> Prepare(bool gzip_offered, ResponseHead& head);

  // The next bytes as they came; false when no more are wanted.
  bool Add(ByteView bytes);

  // Whether reading has stopped: on the size limit, or on data that is not
  // gzip.
  bool stopped() const;

  // The whole body, or the cause that ends it, the first of: the size
  // limit, data that is not gzip, `transport_failure` (the connection's own
  // cause, when it had one), a gzip body cut short.
  [[nodiscard]] Result<Bytes> Finish(
      std::optional<std::string> transport_failure);

 private:
  BodyReader reader_;
  std::optional<GzipDecoder> decoder_;
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_RESPONSE_BODY_H_

#ifndef VARQUIL_PLOV_GZIP_DECODER_H_
#define VARQUIL_PLOV_GZIP_DECODER_H_

#include <memory>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/response_stream.h"

namespace varquil::plov {

// Decodes a gzip-encoded body (RFC 1952) as it arrives, one member after
// another, with zlib's inflate held to the gzip wrapper. libcurl decodes
// bodies too, but once asked to it decodes every coding it was built with
// (deflate, br, zstd), whatever the request offered; this client offers and
// decodes gzip alone and hands a body in any other coding out as it came.
//
// Memory stays bounded however far the data inflates: the output goes to
// the body reader a piece of at most 16 KiB at a time, and the reader's
// limit stops it.
class GzipDecoder {
 public:
  // A decoder at the start of a body. The error says that zlib cannot be
  // loaded or set up.
  [[nodiscard]] static Result<GzipDecoder> Make();
  GzipDecoder(GzipDecoder&&) noexcept;
  GzipDecoder& operator=(GzipDecoder&&) noexcept;
  ~GzipDecoder();

  // Decodes the next bytes of the body into `body`. False when no more are
  // wanted: the reader has stopped on its limit, or the bytes are not gzip
  // (Finish then says so).
  bool Add(ByteView bytes, BodyReader& body);

  // Whether bytes that are not gzip have stopped the decoding.
  bool failed() const;

  // After the last byte: the cause that ends the body, if there is one:
  // bytes that are not gzip ("gzip: " and zlib's reason), or a body that
  // ends inside a member. A body of no bytes at all is no error.
  std::optional<std::string> Finish() const;

 private:
  struct Stream;
  explicit GzipDecoder(std::unique_ptr<Stream> stream);

  std::unique_ptr<Stream> stream_;
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_GZIP_DECODER_H_

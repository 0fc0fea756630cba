#ifndef VARQUIL_PLOV_GZIP_H_
#define VARQUIL_PLOV_GZIP_H_

#include <zlib.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "plov/zlib_api.h"

namespace varquil::plov {

// Decodes a gzip stream of one or more members (RFC 1952) as it arrives,
// in pieces of at most 64 KiB, so that a size limit in the sink stops a
// small input that inflates without end before the output is made.
class GzipDecoder {
 public:
  GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;
  ~GzipDecoder();

  // Decodes the next bytes of the stream and hands every decoded piece to
  // `sink`; stops early, without an error, when `sink` returns false.
  // Returns an error text for data that is not gzip, or when zlib cannot be
  // loaded ("gzip: cannot load libz.so.1: ..."); the decoder is not to be
  // fed after that.
  std::optional<std::string> Feed(ByteView input,
                                  const std::function<bool(ByteView)>& sink);

  // An error text when the stream stopped inside a member. An empty stream
  // is no error.
  std::optional<std::string> Finish() const;

 private:
  z_stream stream_{};
  const ZlibApi* zlib_ = nullptr;
  // Why the decoder could not be set up (zlib not loaded, or its stream
  // not initialised); the stream is live only without it.
  std::optional<std::string> setup_error_;
  bool seen_input_ = false;
  bool member_ended_ = false;
  std::array<Bytef, 64 * 1024> buffer_{};
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_GZIP_H_

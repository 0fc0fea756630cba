/*
 * Inflates gzip data piece by piece through the zlib functions that Zlib() supplies. The
 * constructor prepares the stream or records why it could not, and Feed returns that reason on
 * each call. Feed passes output to the sink through one reused buffer; Finish, called after the
 * last Feed, tells a complete stream from a truncated one.
 */
#include "plov/gzip.h"

#include "fmt/format.h"

namespace varquil::plov {

// 16 added to the window bits: a gzip header and trailer, not zlib's.
GzipDecoder::GzipDecoder() {
  Result<const ZlibApi*> zlib = Zlib();
  if (!zlib) {
    setup_error_ = "gzip: " + zlib.error().message;
    return;
  }
  zlib_ = *zlib;
  // What inflateInit2 expands to, through the loaded library.
  if (zlib_->inflate_init2(&stream_, 16 + MAX_WBITS, ZLIB_VERSION,
                           static_cast<int>(sizeof(z_stream))) != Z_OK) {
    setup_error_ = "gzip: cannot set up the decoder";
  }
}

GzipDecoder::~GzipDecoder() {
  if (!setup_error_) zlib_->inflate_end(&stream_);
}

std::optional<std::string> GzipDecoder::Feed(
    ByteView input, const std::function<bool(ByteView)>& sink) {
  if (setup_error_) return setup_error_;
  if (input.empty()) return std::nullopt;
  seen_input_ = true;
  stream_.next_in = const_cast<Bytef*>(input.data());
  stream_.avail_in = static_cast<uInt>(input.size());
  // A full output buffer may leave decoded bytes inside zlib even when all
  // input is taken.
  bool output_full = false;
  while (stream_.avail_in > 0 || output_full) {
    // The reset waits until more input follows, so that member_ended_ stays true for Finish when
    // the data stops exactly at a member's end.
    if (member_ended_) {
      zlib_->inflate_reset(&stream_);
      member_ended_ = false;
    }
    stream_.next_out = buffer_.data();
    stream_.avail_out = static_cast<uInt>(buffer_.size());
    int rc = zlib_->inflate_step(&stream_, Z_NO_FLUSH);
    size_t produced = buffer_.size() - stream_.avail_out;
    output_full = stream_.avail_out == 0;
    if (produced > 0 && !sink(ByteView(buffer_.data(), produced))) {
      return std::nullopt;
    }
    if (rc == Z_STREAM_END) {
      member_ended_ = true;
      output_full = false;
      continue;
    }
    // After output that exactly filled the buffer, the extra round may find nothing left; zlib
    // reports that as Z_BUF_ERROR, which is no fault in the data.
    if (rc == Z_BUF_ERROR && produced == 0) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      return fmt::format("gzip: {}",
                         stream_.msg != nullptr ? stream_.msg : "bad data");
    }
  }
  return std::nullopt;
}

std::optional<std::string> GzipDecoder::Finish() const {
  if (seen_input_ && !member_ended_) {
    return "gzip: unexpected end of compressed data";
  }
  return std::nullopt;
}

}  // namespace varquil::plov

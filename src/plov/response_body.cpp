#include "plov/response_body.h"

#include <utility>

namespace varquil::plov {

Result<void> ResponseBody::Prepare(bool gzip_offered, ResponseHead& head) {
  const bool decoded = gzip_offered && IsGzipEncoded(head.headers);
  if (decoded) {
    auto decoder = GzipDecoder::Make();
    if (!decoder) return std::unexpected(decoder.error());
    decoder_ = std::move(*decoder);
  }
  reader_.Prepare(decoded, head);
  return {};
}

bool ResponseBody::Add(ByteView bytes) {
  return decoder_ ? decoder_->Add(bytes, reader_) : reader_.Add(bytes);
}

bool ResponseBody::stopped() const {
  return reader_.stopped() || (decoder_ && decoder_->failed());
}

Result<Bytes> ResponseBody::Finish(
    std::optional<std::string> transport_failure) {
  std::optional<std::string> failure;
  if (decoder_ && decoder_->failed()) {
    // Data that is not gzip stops the transfer, whose own failure follows
    // from that: the decoder's reason is the cause.
    failure = decoder_->Finish();
  } else if (transport_failure) {
    failure = std::move(transport_failure);
  } else if (decoder_) {
    failure = decoder_->Finish();
  }
  return reader_.Finish(std::move(failure));
}

}  // namespace varquil::plov

#include "plov/gzip_decoder.h"

#include <zlib.h>

#include <array>

namespace varquil::plov {
namespace {

// zlib's window bits with 16 added: a gzip header and trailer, nothing
// else (32 would let a zlib stream through as well).
constexpr int kGzipOnly = 16 + MAX_WBITS;

std::string ZlibFailure(const z_stream& stream, int code) {
  if (stream.msg != nullptr) return std::string("gzip: ") + stream.msg;
  return code == Z_MEM_ERROR ? "gzip: out of memory" : "gzip: invalid data";
}

}  // namespace

struct GzipDecoder::Stream {
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (initialised) inflateEnd(&z);
  }

  // zlib keeps a pointer to it: the stream never moves.
  z_stream z{};
  bool initialised = false;
  bool received = false;   // any byte at all
  bool in_member = false;  // inside a member, its end not yet seen
  std::optional<std::string> failure;
  std::array<Bytef, 16384> output{};
};

GzipDecoder::GzipDecoder(std::unique_ptr<Stream> stream)
    : stream_(std::move(stream)) {}
GzipDecoder::GzipDecoder(GzipDecoder&&) noexcept = default;
GzipDecoder& GzipDecoder::operator=(GzipDecoder&&) noexcept = default;
GzipDecoder::~GzipDecoder() = default;

Result<GzipDecoder> GzipDecoder::Make() {
  auto stream = std::make_unique<Stream>();
  // What zlib's documented inflateInit2 macro expands to, without the
  // macro's C cast.
  const int code = inflateInit2_(&stream->z, kGzipOnly, ZLIB_VERSION,
                                 static_cast<int>(sizeof(z_stream)));
  if (code != Z_OK) return MakeError(ZlibFailure(stream->z, code));
  stream->initialised = true;
  return GzipDecoder(std::move(stream));
}

bool GzipDecoder::Add(ByteView bytes, BodyReader& body) {
  Stream& s = *stream_;
  if (s.failure) return false;
  if (bytes.empty()) return true;
  s.received = true;
  // zlib reads through a pointer to non-const bytes but does not write.
  s.z.next_in = const_cast<Bytef*>(bytes.data());
  s.z.avail_in = static_cast<uInt>(bytes.size());
  while (s.z.avail_in > 0) {
    if (!s.in_member) {
      // RFC 1952 2.2: a gzip stream is a series of members.
      if (inflateReset(&s.z) != Z_OK) {
        s.failure = ZlibFailure(s.z, Z_STREAM_ERROR);
        return false;
      }
      s.in_member = true;
    }
    s.z.next_out = s.output.data();
    s.z.avail_out = static_cast<uInt>(s.output.size());
    const int code = inflate(&s.z, Z_NO_FLUSH);
    const size_t produced = s.output.size() - s.z.avail_out;
    if (produced > 0 && !body.Add(ByteView(s.output.data(), produced))) {
      return false;
    }
    if (code == Z_STREAM_END) {
      s.in_member = false;
    } else if (code == Z_BUF_ERROR) {
      break;  // no progress possible: everything given is taken in
    } else if (code != Z_OK) {
      s.failure = ZlibFailure(s.z, code);
      return false;
    }
  }
  return true;
}

bool GzipDecoder::failed() const { return stream_->failure.has_value(); }

std::optional<std::string> GzipDecoder::Finish() const {
  const Stream& s = *stream_;
  if (s.failure) return s.failure;
  if (s.received && s.in_member) return "gzip: unexpected end of data";
  return std::nullopt;
}

}  // namespace varquil::plov

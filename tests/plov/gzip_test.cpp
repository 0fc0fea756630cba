// The streaming gzip decoder, on streams that zlib's own encoder makes.

#include "plov/gzip.h"

#include <gtest/gtest.h>

#include <string>

#include "plov/gzip_encode.h"

namespace varquil::plov {
namespace {

struct Decoded {
  std::string text;
  std::string error;  // empty: none
};

// Feeds `stream` in pieces of `step` bytes and finishes.
Decoded Decode(const std::string& stream, size_t step) {
  GzipDecoder decoder;
  Decoded decoded;
  auto sink = [&decoded](ByteView piece) {
    decoded.text += AsText(piece);
    return true;
  };
  for (size_t at = 0; at < stream.size(); at += step) {
    auto piece = AsBytes(std::string_view(stream).substr(at, step));
    if (auto error = decoder.Feed(piece, sink)) {
      decoded.error = *error;
      return decoded;
    }
  }
  decoded.error = decoder.Finish().value_or("");
  return decoded;
}

TEST(GzipDecoderTest, DecodesWhateverThePieceSize) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "issuer " + std::to_string(i);
  std::string stream = Gzip(text);
  for (size_t step : {size_t{1}, size_t{7}, size_t{4096}, stream.size()}) {
    Decoded decoded = Decode(stream, step);
    EXPECT_EQ(decoded.error, "") << step;
    EXPECT_EQ(decoded.text, text) << step;
  }
}

TEST(GzipDecoderTest, DecodesEveryMember) {
  std::string stream = Gzip("first ") + Gzip("") + Gzip("second");
  for (size_t step : {size_t{1}, stream.size()}) {
    Decoded decoded = Decode(stream, step);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.text, "first second");
  }
}

TEST(GzipDecoderTest, EmptyStreamIsEmptyText) {
  Decoded decoded = Decode("", 1);
  EXPECT_EQ(decoded.error, "");
  EXPECT_EQ(decoded.text, "");
}

TEST(GzipDecoderTest, BrokenStreamsFail) {
  std::string stream = Gzip("some text to cut short");
  EXPECT_EQ(Decode(stream.substr(0, stream.size() - 4), 3).error,
            "gzip: unexpected end of compressed data");
  EXPECT_EQ(Decode("plain text", 100).error, "gzip: incorrect header check");
  EXPECT_EQ(Decode(stream + "trailing", 100).error,
            "gzip: incorrect header check");
}

TEST(GzipDecoderTest, StoppingSinkEndsTheWorkAtOnce) {
  // 16 MiB of zeros compress to about 16 KiB; a sink that refuses more
  // after the first piece must not see the rest decoded.
  std::string stream = Gzip(std::string(size_t{16} << 20, '\0'));
  GzipDecoder decoder;
  size_t seen = 0;
  int calls = 0;
  auto error = decoder.Feed(AsBytes(stream), [&](ByteView piece) {
    seen += piece.size();
    ++calls;
    return false;
  });
  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(calls, 1);
  EXPECT_LE(seen, size_t{64} << 10);
}

}  // namespace
}  // namespace varquil::plov

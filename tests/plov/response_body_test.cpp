// A response body from the bytes off the connection to the bytes handed
// out: which codings are decoded, and how a gzip body ends. The gzip data
// is made here with zlib's deflate, not with the code under test.

#include "plov/response_body.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace varquil::plov {
namespace {

using ::testing::ElementsAre;

// `text` compressed by zlib: as one gzip member (RFC 1952), or with the
// zlib wrapper (RFC 1950) that the deflate coding uses.
std::string Compress(const std::string& text, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, window_bits, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return "";
  }
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int code = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return code == Z_STREAM_END ? out : "";
}

std::string Gzip(const std::string& text) {
  return Compress(text, 16 + MAX_WBITS);
}

ResponseHead HeadWith(const std::vector<std::string>& encodings) {
  ResponseHead head;
  head.AddLine("HTTP/1.1 200 OK\r\n");
  for (const std::string& encoding : encodings) {
    head.AddLine("Content-Encoding: " + encoding + "\r\n");
  }
  head.AddLine("Content-Length: 12345\r\n");
  head.AddLine("\r\n");
  return head;
}

ByteView View(const std::string& text) {
  return ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The body of `data` fed in pieces of `piece` bytes, as its text or its
// error.
std::string Read(ResponseBody& body, const std::string& data, size_t piece,
                 std::optional<std::string> transport_failure = {}) {
  for (size_t at = 0; at < data.size() && !body.stopped(); at += piece) {
    (void)body.Add(View(data.substr(at, piece)));
  }
  Result<Bytes> result = body.Finish(std::move(transport_failure));
  if (!result) return "error: " + result.error().message;
  return std::string(result->begin(), result->end());
}

const std::string kText = [] {
  std::string text;
  for (int i = 0; i < 200; ++i)
    text += "issuer certificate " + std::to_string(i);
  return text;
}();

struct CodingCase {
  std::string name;
  std::vector<std::string> encodings;  // the Content-Encoding lines
  bool offered;                        // gzip offered by the request
  bool decoded;
};

void PrintTo(const CodingCase& c, std::ostream* out) { *out << c.name; }

class CodingTest : public ::testing::TestWithParam<CodingCase> {};

TEST_P(CodingTest, OnlyGzipAloneIsDecoded) {
  const CodingCase& c = GetParam();
  ResponseHead head = HeadWith(c.encodings);
  ResponseBody body(1 << 20);
  ASSERT_TRUE(body.Prepare(c.offered, head).has_value());
  const std::string gzip = Gzip(kText);
  EXPECT_EQ(Read(body, gzip, 1000), c.decoded ? kText : gzip);
  // A decoded body has lost the headers that spoke of its encoding; any
  // other keeps them all.
  EXPECT_EQ(head.headers.contains("Content-Encoding"),
            !c.decoded && !c.encodings.empty());
  EXPECT_EQ(head.headers.contains("Content-Length"), !c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Codings, CodingTest,
    ::testing::Values(CodingCase{"Gzip", {"gzip"}, true, true},
                      CodingCase{"XGzip", {"x-gzip"}, true, true},
                      CodingCase{"UpperCase", {"GZIP"}, true, true},
                      CodingCase{
                          "EmptyListElements", {" , gzip ,"}, true, true},
                      CodingCase{"NotOffered", {"gzip"}, false, false},
                      CodingCase{"Deflate", {"deflate"}, true, false},
                      CodingCase{"Brotli", {"br"}, true, false},
                      CodingCase{"GzipThenBrotli", {"gzip, br"}, true, false},
                      CodingCase{"TwoLines", {"gzip", "gzip"}, true, false},
                      CodingCase{"Identity", {"identity"}, true, false},
                      CodingCase{"None", {}, true, false}),
    [](const ::testing::TestParamInfo<CodingCase>& row) {
      return row.param.name;
    });

struct GzipCase {
  std::string name;
  std::string data;
  size_t limit;
  std::optional<std::string> transport_failure;
  std::string expected;  // the text, or "error: " and the cause
};

void PrintTo(const GzipCase& c, std::ostream* out) { *out << c.name; }

class GzipBodyTest : public ::testing::TestWithParam<GzipCase> {};

TEST_P(GzipBodyTest, EndsAsItShould) {
  const GzipCase& c = GetParam();
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, c.data.size()}) {
    ResponseHead head = HeadWith({"gzip"});
    ResponseBody body(c.limit);
    ASSERT_TRUE(body.Prepare(true, head).has_value());
    EXPECT_EQ(
        Read(body, c.data, std::max<size_t>(piece, 1), c.transport_failure),
        c.expected)
        << "in pieces of " << piece;
  }
}

const std::string kGzip = Gzip(kText);

INSTANTIATE_TEST_SUITE_P(
    Ends, GzipBodyTest,
    ::testing::Values(
        GzipCase{"OneMember", kGzip, 1 << 20, {}, kText},
        // RFC 1952 2.2: a gzip stream is a series of members.
        GzipCase{"TwoMembers",
                 kGzip + Gzip("and more"),
                 1 << 20,
                 {},
                 kText + "and more"},
        GzipCase{"Empty", "", 1 << 20, {}, ""},
        GzipCase{"NotGzip",
                 "not gzip at all",
                 1 << 20,
                 {},
                 "error: gzip: incorrect header check"},
        // zlib with the zlib wrapper, under a gzip label.
        GzipCase{"ZlibWrapper",
                 Compress(kText, MAX_WBITS),
                 1 << 20,
                 {},
                 "error: gzip: incorrect header check"},
        GzipCase{"GarbageAfterAMember",
                 kGzip + "garbage",
                 1 << 20,
                 {},
                 "error: gzip: incorrect header check"},
        GzipCase{"CutShort",
                 kGzip.substr(0, kGzip.size() / 2),
                 1 << 20,
                 {},
                 "error: gzip: unexpected end of data"},
        GzipCase{"CutShortByTheConnection", kGzip.substr(0, kGzip.size() / 2),
                 1 << 20, "the connection closed before the end of the body",
                 "error: the connection closed before the end of the body"},
        GzipCase{"BadDataBeforeTheConnection", "not gzip at all", 1 << 20,
                 "connection failed: reset",
                 "error: gzip: incorrect header check"},
        GzipCase{"OverTheLimit",
                 kGzip,
                 100,
                 {},
                 "error: response body larger than the limit of 100 bytes"},
        GzipCase{"ExactlyTheLimit", kGzip, kText.size(), {}, kText}),
    [](const ::testing::TestParamInfo<GzipCase>& row) {
      return row.param.name;
    });

// 64 MiB of zeros in some 64 KiB of gzip: the decoder never holds more than
// the limit and one piece of its output.
TEST(GzipBodyTest, BombStaysWithinTheLimit) {
  const std::string bomb = Gzip(std::string(size_t{64} << 20, '\0'));
  ASSERT_LT(bomb.size(), size_t{1} << 17);
  ResponseHead head = HeadWith({"gzip"});
  ResponseBody body(4096);
  ASSERT_TRUE(body.Prepare(true, head).has_value());
  EXPECT_EQ(Read(body, bomb, 65536),
            "error: response body larger than the limit of 4096 bytes");
}

}  // namespace
}  // namespace varquil::plov

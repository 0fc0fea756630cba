// Reading a response as it streams in: the head line by line, the body
// piece by piece. The exchange tests cover the same through a server; here
// are the inputs a server can send that those tests cannot easily make.

#include "plov/response_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace varquil::plov {
namespace {

using ::testing::ElementsAre;

ResponseHead ReadHead(const std::vector<std::string>& lines) {
  ResponseHead head;
  for (const std::string& line : lines) head.AddLine(line);
  return head;
}

TEST(ResponseHeadTest, InterimResponsesLeaveNothingBehind) {
  ResponseHead head =
      ReadHead({"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n",
                "HTTP/1.1 200 OK\r\n", "content-type:  a/b \t\r\n", "\r\n"});
  EXPECT_TRUE(head.done);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.protocol, "HTTP/1.1");
  EXPECT_FALSE(head.headers.contains("X-Early"));
  EXPECT_THAT(head.headers["Content-Type"], ElementsAre("a/b"));
}

TEST(ResponseHeadTest, TrailersAfterTheHeadAreIgnored) {
  ResponseHead head = ReadHead({"HTTP/2 200\r\n", "a: 1\r\n", "\r\n",
                                "A: 2\r\n", "HTTP/1.1 500 Oops\r\n"});
  EXPECT_EQ(head.status, 200);
  EXPECT_THAT(head.headers["A"], ElementsAre("1"));
}

TEST(ResponseHeadTest, FoldedLinesJoinThePreviousValue) {
  struct Case {
    std::string continuation;
    std::string value;
  } cases[] = {
      {" more\r\n", "start more"},
      // Blanks alone once ended the process with an uncaught exception.
      {"\t\n", "start"},
      {"   \r\n", "start"},
  };
  for (const Case& c : cases) {
    ResponseHead head = ReadHead(
        {"HTTP/1.1 200 OK\r\n", "X-Long: start\r\n", c.continuation, "\r\n"});
    EXPECT_TRUE(head.done);
    EXPECT_THAT(head.headers["X-Long"], ElementsAre(c.value)) << c.continuation;
  }
}

TEST(BodyReaderTest, DecodedBodyLosesItsEncodingHeaders) {
  for (bool decoded : {false, true}) {
    SCOPED_TRACE(decoded ? "decoded" : "as sent");
    ResponseHead head =
        ReadHead({"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n",
                  "Content-Length: 20\r\n", "\r\n"});
    BodyReader reader(1 << 20);
    reader.Prepare(decoded, head);
    EXPECT_EQ(head.headers.contains("Content-Encoding"), !decoded);
    EXPECT_EQ(head.headers.contains("Content-Length"), !decoded);
  }
}

// A body handed to the reader in pieces of `chunk` bytes, `total` in all;
// the result is the body's size or the error.
struct BodyPiecesCase {
  std::string name;
  size_t limit;
  std::optional<size_t> declared;  // the Content-Length header, if any
  bool decoded = false;            // libcurl decodes it from gzip
  size_t chunk;
  size_t total;
  std::string expected;
};

void PrintTo(const BodyPiecesCase& c, std::ostream* out) { *out << c.name; }

class BodyPiecesTest : public ::testing::TestWithParam<BodyPiecesCase> {};

// The body's block never holds more than the limit and one piece, however
// the pieces fall, so the body is never copied while it grows.
TEST_P(BodyPiecesTest, BlockStaysWithinTheLimitAndOnePiece) {
  const BodyPiecesCase& c = GetParam();
  std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
  if (c.declared) {
    lines.push_back("Content-Length: " + std::to_string(*c.declared) + "\r\n");
  }
  if (c.decoded) lines.push_back("Content-Encoding: gzip\r\n");
  lines.push_back("\r\n");
  ResponseHead head = ReadHead(lines);
  BodyReader reader(c.limit);
  reader.Prepare(c.decoded, head);
  std::string sent;
  for (size_t at = 0; at < c.total && !reader.stopped(); at += c.chunk) {
    std::string piece(std::min(c.chunk, c.total - at), '\0');
    for (size_t i = 0; i < piece.size(); ++i) {
      piece[i] = static_cast<char>('a' + (at + i) % 26);
    }
    sent += piece;
    reader.Add(
        ByteView(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()));
    ASSERT_LE(reader.capacity(), c.limit + c.chunk) << "after " << sent.size();
  }
  Result<Bytes> body = reader.Finish(std::nullopt);
  ASSERT_EQ(body ? std::to_string(body->size()) : body.error().message,
            c.expected);
  if (body) {
    EXPECT_EQ(std::string(body->begin(), body->end()), sent);
    // A body far smaller than its reservation gives the spare room back.
    EXPECT_LE(body->capacity(), std::max<size_t>(2 * body->size(), 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BodyPiecesTest,
    ::testing::Values(
        BodyPiecesCase{.name = "UnknownLengthOddPieces",
                       .limit = 10000,
                       .chunk = 7,
                       .total = 9999,
                       .expected = "9999"},
        BodyPiecesCase{.name = "UnknownLengthExactlyTheLimit",
                       .limit = 10000,
                       .chunk = 333,
                       .total = 10000,
                       .expected = "10000"},
        BodyPiecesCase{.name = "UnknownLengthSmallBody",
                       .limit = 1 << 20,
                       .chunk = 4097,
                       .total = 5000,
                       .expected = "5000"},
        BodyPiecesCase{
            .name = "UnknownLengthOverTheLimit",
            .limit = 10000,
            .chunk = 4097,
            .total = 20000,
            .expected = "response body larger than the limit of 10000 bytes"},
        BodyPiecesCase{.name = "DeclaredLength",
                       .limit = 10000,
                       .declared = 5000,
                       .chunk = 13,
                       .total = 5000,
                       .expected = "5000"},
        // HTTP framing keeps a body to its declared length; the reader
        // does not count on it.
        BodyPiecesCase{.name = "LongerThanDeclared",
                       .limit = 10000,
                       .declared = 3000,
                       .chunk = 1000,
                       .total = 7001,
                       .expected = "7001"},
        BodyPiecesCase{
            .name = "LongerThanDeclaredAndTheLimit",
            .limit = 10000,
            .declared = 3000,
            .chunk = 999,
            .total = 12000,
            .expected = "response body larger than the limit of 10000 bytes"},
        // The declared length of a decoded body is that of its encoding.
        BodyPiecesCase{.name = "DecodedBodyIgnoresTheDeclaredLength",
                       .limit = 65536,
                       .declared = 100,
                       .decoded = true,
                       .chunk = 4097,
                       .total = 50000,
                       .expected = "50000"},
        BodyPiecesCase{
            .name = "DecodedBodyOverTheLimit",
            .limit = 4096,
            .declared = 100,
            .decoded = true,
            .chunk = 16384,
            .total = 65536,
            .expected = "response body larger than the limit of 4096 bytes"}),
    [](const ::testing::TestParamInfo<BodyPiecesCase>& row) {
      return row.param.name;
    });

TEST(BodyReaderTest, AnOversizedDeclaredLengthStopsBeforeTheBody) {
  ResponseHead head =
      ReadHead({"HTTP/1.1 200 OK\r\n", "Content-Length: 2097152\r\n", "\r\n"});
  BodyReader reader(1 << 20);
  reader.Prepare(/*decoded=*/false, head);
  EXPECT_TRUE(reader.stopped());
  Result<Bytes> body = reader.Finish(std::nullopt);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().message,
            "response body larger than the limit of 1 MiB");
}

}  // namespace
}  // namespace varquil::plov

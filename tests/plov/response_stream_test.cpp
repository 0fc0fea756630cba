// Reading a response as it streams in: the head line by line, the body
// piece by piece. The exchange tests cover the same through a server; here
// are the inputs a server can send that those tests cannot easily make.

#include "plov/response_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plov/gzip_encode.h"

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

TEST(BodyReaderTest, DecodesGzipOnlyWhenOfferedAndAnnounced) {
  const std::string text(1000, 'x');
  const std::string encoded = Gzip(text);
  for (bool offered : {false, true}) {
    ResponseHead head = ReadHead(
        {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n",
         "Content-Length: " + std::to_string(encoded.size()) + "\r\n", "\r\n"});
    BodyReader reader(1 << 20);
    reader.Prepare(offered, head);
    EXPECT_TRUE(reader.Add(AsBytes(encoded)));
    Result<Bytes> body = reader.Finish(std::nullopt);
    ASSERT_TRUE(body.has_value()) << body.error().message;
    EXPECT_EQ(AsText(*body), offered ? text : encoded);
    EXPECT_EQ(head.headers.contains("Content-Encoding"), !offered);
    EXPECT_EQ(head.headers.contains("Content-Length"), !offered);
  }
}

TEST(BodyReaderTest, TheLimitCountsDecodedBytes) {
  // 64 KiB of zeros in a few hundred bytes of gzip.
  const std::string bomb = Gzip(std::string(64 << 10, '\0'));
  ASSERT_LT(bomb.size(), 4096u);
  ResponseHead head =
      ReadHead({"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "\r\n"});
  BodyReader reader(4096);
  reader.Prepare(/*gzip_offered=*/true, head);
  EXPECT_FALSE(reader.Add(AsBytes(bomb)));
  EXPECT_TRUE(reader.stopped());
  Result<Bytes> body = reader.Finish("connection reset by peer");
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().message,
            "response body larger than the limit of 4096 bytes");
}

TEST(BodyReaderTest, AnOversizedDeclaredLengthStopsBeforeTheBody) {
  ResponseHead head =
      ReadHead({"HTTP/1.1 200 OK\r\n", "Content-Length: 2097152\r\n", "\r\n"});
  BodyReader reader(1 << 20);
  reader.Prepare(/*gzip_offered=*/true, head);
  EXPECT_TRUE(reader.stopped());
  Result<Bytes> body = reader.Finish(std::nullopt);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().message,
            "response body larger than the limit of 1 MiB");
}

}  // namespace
}  // namespace varquil::plov

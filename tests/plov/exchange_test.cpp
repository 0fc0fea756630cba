// Requests against local servers on 127.0.0.1 that the tests start
// (test_server.py): what a peer sees of a request and what comes back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "plov/errors.h"
#include "plov/local_server.h"
#include "plov/request.h"

namespace varquil::plov {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::IsolatedOptions;
using testing::LocalServer;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

std::string Text(const Bytes& bytes) { return std::string(AsText(bytes)); }

// Executes and reads the body; an error of either step as its message.
std::string Fetch(PRequest& request) {
  // Both failures come back with the same "error: " prefix, so one string comparison covers
  // success and failure. A failure of Execute names the method and URL in its message, while the
  // body errors tested here give the cause alone.
  auto response = request.Execute();
  if (!response) return "error: " + response.error().message;
  auto body = response->BodyBytes();
  if (!body) return "error: " + body.error().message;
  return Text(*body);
}

// What /echo answered: the request line, the header lines, the body.
struct Echo {
  // The method and the target without the protocol version, such as "GET /echo".
  std::string request_line;
  // Whole lines as the server received them, with the spelling of the name kept.
  std::vector<std::string> headers;
  std::string body;

  // Finds the header lines with the given name in any letter case, but returns them unchanged, so
  // that a test can still check the spelling that was sent.
  std::vector<std::string> Lines(std::string_view name) const {
    std::vector<std::string> found;
    for (const std::string& line : headers) {
      std::string lower_line, lower_name;
      // Compares one character more than the name, the colon, so that a name does not match a
      // longer one that starts with it. For "Referer" that is eight characters; a shorter line
      // simply fails to match.
      for (char c : line.substr(0, name.size() + 1)) {
        lower_line += static_cast<char>(std::tolower(c));
      }
      for (char c : std::string(name) + ":") {
        lower_name += static_cast<char>(std::tolower(c));
      }
      if (lower_line == lower_name) found.push_back(line);
    }
    return found;
  }
};

// Splits the answer at the first blank line. A text without one, such as an error from Fetch or
// the body "moved", counts as head, so its first line lands in request_line and shows up in the
// failed comparison.
Echo ParseEcho(const std::string& text) {
  Echo echo;
  size_t blank = text.find("\n\n");
  std::istringstream head(text.substr(0, blank));
  std::getline(head, echo.request_line);
  for (std::string line; std::getline(head, line);) {
    echo.headers.push_back(line);
  }
  // Skips both newlines of the separator; without a separator the body stays empty.
  if (blank != std::string::npos) echo.body = text.substr(blank + 2);
  return echo;
}

std::shared_ptr<HttpClient> ClientWith(ClientOptions options) {
  return std::make_shared<HttpClient>(std::move(options));
}

// Makes a new client at each call. Tests that look at connection reuse therefore keep one client
// in a variable and hand it to several requests.
std::shared_ptr<HttpClient> IsolatedClient() {
  return ClientWith(IsolatedOptions());
}

// Escapes a text for use as a query value: it is encoded under the one-letter key u, and the two
// characters "u=" are then cut off. Redirect targets need this, since a bare "&" or "#" in them
// would end the url parameter of /to.
std::string Escape(std::string_view text) {
  return EncodeQuery({{"u", {std::string(text)}}}).substr(2);
}

// The error of a GET of `url` sent with `options`, and how long it took.
struct Timed {
  std::string error;
  std::chrono::steady_clock::duration elapsed;
};

// Builds the client before the clock starts, so elapsed covers Execute alone and not the reading
// of a body. An unexpected success gives the text "no error", which makes the comparison in the
// caller fail.
Timed TimedFailure(const std::string& url, const ClientOptions& options) {
  PRequest request = GetRequest(url);
  request.Client = ClientWith(options);
  auto start = std::chrono::steady_clock::now();
  auto response = request.Execute();
  auto elapsed = std::chrono::steady_clock::now() - start;
  return {response ? "no error" : response.error().message, elapsed};
}

// Holds one local server for a whole suite. The parameterized fixtures derived from it use the
// same static pointer, but gtest runs set-up and tear-down for each suite in turn, so each of them
// gets a server of its own.
class HttpExchangeTest : public ::testing::Test {
 protected:
  // The server is kept as a raw pointer because its life runs from suite set-up to suite
  // tear-down. A failed start leaves null, which SetUp reports.
  static void SetUpTestSuite() { server_ = LocalServer::Start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    // Cleared so that the next suite sharing this pointer does not see a deleted server.
    server_ = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so the tests may use server_ without
  // a check of their own.
  void SetUp() override { ASSERT_NE(server_, nullptr) << "no test server"; }

  static std::string Url(std::string_view path) { return server_->Url(path); }

  static LocalServer* server_;
};

LocalServer* HttpExchangeTest::server_ = nullptr;

TEST_F(HttpExchangeTest, DefaultClientSendsOnlyItsOwnHeaders) {
  PRequest request = GetRequest(Url("/echo"));
  Echo echo = ParseEcho(Fetch(request));
  EXPECT_EQ(echo.request_line, "GET /echo");
  // The match has to be complete, so a header that libcurl adds by itself, such as its usual
  // Accept, would fail the test.
  EXPECT_THAT(echo.headers,
              UnorderedElementsAre(
                  "Host: 127.0.0.1:" + std::to_string(server_->port()),
                  "User-Agent: Dornab PLOV/1.0", "Accept-Encoding: gzip"));
  // No client was set on the request, and after the exchange it holds the shared default one.
  EXPECT_EQ(request.Client, DefaultClient());
}

class UserAgentTest : public HttpExchangeTest,
                      public ::testing::WithParamInterface<std::string> {};

// The caller's value must replace the default User-Agent whatever the spelling of its name. Lines
// matches in any case, so a second line under another spelling would be found too.
TEST_P(UserAgentTest, OwnUserAgentInAnyCaseIsSentOnceUnderTheCanonicalName) {
  PRequest request = GetRequest(Url("/echo"));
  request.Client = IsolatedClient();
  request.Header = std::map<std::string, std::string>{{GetParam(), "mine/2"}};
  Echo echo = ParseEcho(Fetch(request));
  EXPECT_THAT(echo.Lines("User-Agent"), ElementsAre("User-Agent: mine/2"));
  // The defaults that go out with the request must not be written into the caller's map.
  EXPECT_EQ(request.Header->size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Spellings, UserAgentTest,
                         ::testing::Values("user-agent", "USER-AGENT",
                                           "uSeR-aGeNt", "User-Agent"));

TEST_F(HttpExchangeTest, HeaderNamesSentCanonicalWithEmptyValues) {
  PRequest request = GetRequest(Url("/echo"));
  request.Client = IsolatedClient();
  // The map compares names with case, so the two spellings are separate entries. Both are sent
  // under one canonical name, and neither value replaces the other.
  request.Header = std::map<std::string, std::string>{
      {"x-trace-id", "7"}, {"X-TRACE-ID", "8"}, {"x-empty", ""}};
  Echo echo = ParseEcho(Fetch(request));
  EXPECT_THAT(echo.Lines("X-Trace-Id"),
              UnorderedElementsAre("X-Trace-Id: 7", "X-Trace-Id: 8"));
  // The empty value needs care with libcurl, where a header given as a name and a bare colon is
  // removed and not sent.
  EXPECT_THAT(echo.Lines("X-Empty"), ElementsAre("X-Empty: "));
}

// One input and the request line the server must see for it. The input is a path on the test
// server, or in RedirectTargetTest the value of a Location header.
struct QueryCase {
  std::string path;
  std::string request_line;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.path; }

class QueryTest : public HttpExchangeTest,
                  public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, AppendsTheEncodedQuery) {
  PRequest request = GetRequest(Url(GetParam().path));
  request.Client = IsolatedClient();
  // The keys are given as b, a and come out sorted, while the values of one key keep their order:
  // a=1&a=3&b=2.
  request.Query = QueryMap{{"b", {"2"}}, {"a", {"1", "3"}}};
  EXPECT_EQ(ParseEcho(Fetch(request)).request_line, GetParam().request_line);
  // Cutting the four characters "GET " off the expected line leaves the target. The request's own
  // URL must have taken on the query as well.
  EXPECT_EQ(request.URL, Url(GetParam().request_line.substr(4)));
}

// A query already in the URL stays in front and is joined to the new one with "&".
INSTANTIATE_TEST_SUITE_P(
    Forms, QueryTest,
    ::testing::Values(QueryCase{"/echo", "GET /echo?a=1&a=3&b=2"},
                      QueryCase{"/echo?x=y", "GET /echo?x=y&a=1&a=3&b=2"}));

class SentUrlTest : public HttpExchangeTest,
                    public ::testing::WithParamInterface<QueryCase> {};

TEST_P(SentUrlTest, SentInEncodedFormWithoutTheFragment) {
  PRequest request = GetRequest(Url(GetParam().path));
  request.Client = IsolatedClient();
  EXPECT_EQ(ParseEcho(Fetch(request)).request_line, GetParam().request_line);
}

// A space becomes %20 in the path but "+" in the query. Existing escapes are kept and only put in
// upper case: %41 is not decoded to A, and %7e becomes %7E. Bytes outside ASCII are escaped one by
// one.
INSTANTIATE_TEST_SUITE_P(
    Forms, SentUrlTest,
    ::testing::Values(QueryCase{"/echo/a b", "GET /echo/a%20b"},
                      QueryCase{"/echo/\xC3\xA9%41%7e",
                                "GET /echo/%C3%A9%41%7E"},
                      QueryCase{"/echo?q=x y", "GET /echo?q=x+y"},
                      QueryCase{"/echo#frag", "GET /echo"}));

// The server counts down from the number in the path and answers "done" at /redirect/0, so nine
// redirects make ten requests.
TEST_F(HttpExchangeTest, NineRedirectsAreFollowed) {
  PRequest request = GetRequest(Url("/redirect/9"));
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->StatusCode, 200);
  auto body = response->BodyBytes();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(Text(*body), "done");
}

TEST_F(HttpExchangeTest, TenthRedirectStopsWithTheLastLocation) {
  PRequest request = GetRequest(Url("/redirect/10"));
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_FALSE(response.has_value());
  // The error names the target that was refused, not the URL the request started with: after ten
  // requests the next one would have been /redirect/0.
  EXPECT_EQ(response.error().message,
            "Get \"" + Url("/redirect/0") + "\": stopped after 10 redirects");
}

// An HTTP error status is not a failure of Execute. Status, headers and body are handed out as for
// a success.
TEST_F(HttpExchangeTest, ErrorStatusIsAResponse) {
  PRequest request = GetRequest(Url("/status?code=404"));
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->StatusCode, 404);
  EXPECT_EQ(response->Response->protocol(), "HTTP/1.1");
  // "status body" has 11 characters; the body was not encoded, so the header stays.
  EXPECT_THAT(response->Headers["Content-Length"], ElementsAre("11"));
  auto body = response->BodyBytes();
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(Text(*body), "status body");
}

TEST_F(HttpExchangeTest, RedirectWithoutLocationIsAResponse) {
  PRequest request = GetRequest(Url("/status?code=302"));
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->StatusCode, 302);
}

// Which Location a redirect status goes to: the first one, and none when
// that one is empty or blank (a bare "return 302;" of nginx sends
// "Location: " with nothing after it).
struct LocationCase {
  std::string name;
  std::vector<std::string> locations;  // in the order the server sends them
  std::string expected;                // the status and the body
};

void PrintTo(const LocationCase& c, std::ostream* out) { *out << c.name; }

class LocationTest : public HttpExchangeTest,
                     public ::testing::WithParamInterface<LocationCase> {};

TEST_P(LocationTest, OnlyTheFirstNonEmptyLocationIsFollowed) {
  std::string path = "/to?code=302";
  for (const std::string& location : GetParam().locations) {
    // Adds one url parameter for each Location header that the server is to send, in the same
    // order.
    path += "&url=" + Escape(location);
  }
  PRequest request = GetRequest(Url(path));
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  auto body = response->BodyBytes();
  ASSERT_TRUE(body.has_value()) << body.error().message;
  // Joins the status with the first line of the body. An unfollowed redirect gives "302 moved", a
  // followed one "200 GET /echo".
  EXPECT_EQ(std::to_string(response->StatusCode) + " " +
                ParseEcho(Text(*body)).request_line,
            GetParam().expected);
}

// With "" before "/echo" the second header must not be used as a substitute. In the last row
// following the second header would end in "done" instead of the echo.
INSTANTIATE_TEST_SUITE_P(
    Headers, LocationTest,
    ::testing::Values(
        LocationCase{"Empty", {""}, "302 moved"},
        LocationCase{"Blank", {"  "}, "302 moved"},
        LocationCase{"EmptyBeforeATarget", {"", "/echo"}, "302 moved"},
        LocationCase{"FirstOfTwo", {"/echo", "/redirect/0"}, "200 GET /echo"}),
    [](const ::testing::TestParamInfo<LocationCase>& row) {
      return row.param.name;
    });

// The request line of a redirect's target is a valid URI: escapes in upper
// case, and every byte that RFC 3986 does not allow in a path or a query
// escaped.
class RedirectTargetTest : public HttpExchangeTest,
                           public ::testing::WithParamInterface<QueryCase> {};

TEST_P(RedirectTargetTest, IsSentAsAValidUri) {
  PRequest request =
      GetRequest(Url("/to?code=302&url=" + Escape(GetParam().path)));
  request.Client = IsolatedClient();
  EXPECT_EQ(ParseEcho(Fetch(request)).request_line, GetParam().request_line);
}

// Existing escapes change only their case, and a backslash becomes %5C and not a slash. The
// relative "echo/./x/../y" is resolved against /to and loses its dot segments, giving /echo/y. The
// last row holds characters that a path may contain as they are, so they must stay unescaped.
INSTANTIATE_TEST_SUITE_P(
    Locations, RedirectTargetTest,
    ::testing::Values(
        QueryCase{"/echo/\xC3\xBC.der", "GET /echo/%C3%BC.der"},
        QueryCase{"/echo/%c3%bc.der", "GET /echo/%C3%BC.der"},
        QueryCase{"/echo/a\\b", "GET /echo/a%5Cb"},
        QueryCase{"/echo/a b/[x]{y}|^`\"<>",
                  "GET /echo/a%20b/%5Bx%5D%7By%7D%7C%5E%60%22%3C%3E"},
        QueryCase{"/echo?q=a\\\"<>{}|^`",
                  "GET /echo?q=a%5C%22%3C%3E%7B%7D%7C%5E%60"},
        QueryCase{"/echo?%7e=%2f", "GET /echo?%7E=%2F"},
        QueryCase{"echo/./x/../y", "GET /echo/y"},
        QueryCase{"/echo/!$&'()*+,;=:@~", "GET /echo/!$&'()*+,;=:@~"}));

TEST_F(HttpExchangeTest, SecondBodyReadIsRefused) {
  PRequest request = GetRequest(Url("/redirect/0"));
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  // The body can be taken once. The read sets bodyRead, and a second call fails instead of
  // returning an empty body.
  auto first = response->BodyBytes();
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(Text(*first), "done");
  EXPECT_TRUE(response->bodyRead);
  auto second = response->BodyBytes();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message,
            "body already consumed: body has already been read");
}

TEST_F(HttpExchangeTest, SecondBodyReadIsRefusedAfterAFailedFirst) {
  PRequest request = GetRequest(Url("/bytes?n=100"));
  ClientOptions options = IsolatedOptions();
  // The limit of 10 bytes against a body of 100 makes the first read fail. It still uses up the
  // body, so the second read reports that and not the size limit again.
  options.max_body_bytes = 10;
  request.Client = ClientWith(options);
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_FALSE(response->BodyBytes().has_value());
  auto second = response->BodyBytes();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message,
            "body already consumed: body has already been read");
}

TEST_F(HttpExchangeTest, ResponseOutlivesItsRequestAndClient) {
  // Declared outside the block, so that the request and the test's reference to its client are
  // gone when the body is read. The limit of 10 bytes was set on that client, so the error below
  // shows that the response still follows its settings.
  PResponse response;
  {
    ClientOptions options = IsolatedOptions();
    options.max_body_bytes = 10;
    PRequest request = GetRequest(Url("/bytes?n=100"));
    request.Client = ClientWith(options);
    auto executed = request.Execute();
    ASSERT_TRUE(executed.has_value()) << executed.error().message;
    response = std::move(*executed);
  }
  auto body = response.BodyBytes();
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().message,
            "response body larger than the limit of 10 bytes");
}

TEST_F(HttpExchangeTest, GzipBodyIsDecodedAndItsHeadersDropped) {
  PRequest request = GetRequest(Url("/gzip"));
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  // Both headers describe the compressed bytes and would be wrong for the decoded body that is
  // handed out.
  EXPECT_FALSE(response->Headers.contains("Content-Encoding"));
  EXPECT_FALSE(response->Headers.contains("Content-Length"));
  auto body = response->BodyBytes();
  ASSERT_TRUE(body.has_value()) << body.error().message;
  std::string expected;
  // Repeats 19 characters 64 times, 1216 bytes in all, the text that the server compresses.
  for (int i = 0; i < 64; ++i) expected += "issuer certificate ";
  EXPECT_EQ(Text(*body), expected);
}

TEST_F(HttpExchangeTest, BrokenGzipFailsTheRead) {
  // The first entry spells out the pair type so that the braced list has a type to deduce; the
  // second is converted to it.
  for (auto [path, error] : {
           std::pair<std::string, std::string>{"/gzip?bad",
                                               "gzip: incorrect header check"},
           {"/gzip?cut", "gzip: unexpected end of data"},
       }) {
    PRequest request = GetRequest(Url(path));
    request.Client = IsolatedClient();
    auto response = request.Execute();
    // Execute succeeds although the compressed data is broken. The damage comes to light in the
    // body read.
    ASSERT_TRUE(response.has_value()) << response.error().message;
    auto body = response->BodyBytes();
    ASSERT_FALSE(body.has_value()) << path;
    EXPECT_EQ(body.error().message, error);
  }
}

TEST_F(HttpExchangeTest, OwnAcceptEncodingGetsTheEncodedBody) {
  PRequest request = GetRequest(Url("/gzip"));
  request.Client = IsolatedClient();
  // A caller who asks for gzip itself, here under a lower-case name, takes over the decoding: the
  // coding header stays and the body is left compressed.
  request.addHeader("accept-encoding", "gzip");
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_THAT(response->Headers["Content-Encoding"], ElementsAre("gzip"));
  auto body = response->BodyBytes();
  ASSERT_TRUE(body.has_value()) << body.error().message;
  ASSERT_GE(body->size(), 2u);
  // 0x1f 0x8b are the two bytes that open a gzip stream.
  EXPECT_EQ((*body)[0], 0x1f);
  EXPECT_EQ((*body)[1], 0x8b);
}

// A Location whose scheme is not fetched fails as a request with that URL
// would, whether or not the URL has an authority.
TEST_F(HttpExchangeTest, RedirectToAnotherSchemeIsUnsupported) {
  // The first three targets have no authority part, the last two have a scheme followed by
  // slashes. Both kinds must fail with the message for an unsupported scheme, which quotes the
  // location unchanged.
  for (auto [location, scheme] : {
           std::pair<std::string, std::string>{"data:,hello", "data"},
           {"mailto:ca@example.com", "mailto"},
           {"javascript:alert(1)", "javascript"},
           {"file:///etc/passwd", "file"},
           {"ftp://127.0.0.1/ca.crt", "ftp"},
       }) {
    PRequest request = GetRequest(Url("/to?code=302&url=" + Escape(location)));
    request.Client = IsolatedClient();
    EXPECT_EQ(Fetch(request), "error: Get \"" + location +
                                  "\": unsupported protocol scheme \"" +
                                  scheme + "\"");
  }
}

// libcurl's fixed bounds on what it builds and reads, named for what was
// too large.
TEST_F(HttpExchangeTest, OversizedRequestOrHeaderLineSaysWhichWasTooLarge) {
  // Five million characters exceed the 1 MiB (1,048,576 bytes) for the request, and a header of
  // 200,000 exceeds the 100 KiB (102,400 bytes) for one response header line.
  struct Case {
    std::string url;
    std::string cause;
  } cases[] = {
      {Url("/echo?q=" + std::string(5'000'000, 'q')),
       "request line and headers larger than the limit of 1 MiB"},
      {Url("/big-header?n=200000"),
       "response header line larger than the limit of 100 KiB"},
  };
  for (const Case& c : cases) {
    PRequest request = GetRequest(c.url);
    request.Client = IsolatedClient();
    EXPECT_EQ(Fetch(request), "error: Get \"" + c.url + "\": " + c.cause)
        << c.cause;
  }
}

struct RedirectMethodCase {
  std::string method;
  int code;
  std::string request_line;
  std::string body;
};

void PrintTo(const RedirectMethodCase& c, std::ostream* out) {
  *out << c.method << " " << c.code;
}

class RedirectMethodTest
    : public HttpExchangeTest,
      public ::testing::WithParamInterface<RedirectMethodCase> {};

// Sends a request with the body "pay" into a redirect to /echo, then checks which method and body
// reach the target.
TEST_P(RedirectMethodTest, MethodAndBodyFollowTheStatus) {
  const RedirectMethodCase& c = GetParam();
  PRequest request = NewRequest(
      c.method, Url("/to?code=" + std::to_string(c.code) + "&url=%2Fecho"));
  request.Client = IsolatedClient();
  request.Body = Bytes{'p', 'a', 'y'};
  Echo echo = ParseEcho(Fetch(request));
  EXPECT_EQ(echo.request_line, c.request_line);
  EXPECT_EQ(echo.body, c.body);
  EXPECT_THAT(echo.Lines("User-Agent"),
              ElementsAre("User-Agent: Dornab PLOV/1.0"));
  // libcurl's form content type and Expect are not sent.
  EXPECT_THAT(echo.Lines("Content-Type"), IsEmpty());
  EXPECT_THAT(echo.Lines("Expect"), IsEmpty());
}

// In these rows 301, 302 and 303 turn the method into GET and drop the body, while 307 and 308
// repeat both unchanged. DELETE with a body is treated like the others.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RedirectMethodTest,
    ::testing::Values(RedirectMethodCase{"POST", 303, "GET /echo", ""},
                      RedirectMethodCase{"POST", 302, "GET /echo", ""},
                      RedirectMethodCase{"PUT", 301, "GET /echo", ""},
                      RedirectMethodCase{"POST", 307, "POST /echo", "pay"},
                      RedirectMethodCase{"PATCH", 308, "PATCH /echo", "pay"},
                      RedirectMethodCase{"DELETE", 307, "DELETE /echo",
                                         "pay"}));

TEST_F(HttpExchangeTest, RedirectNamesThePreviousUrlAsReferer) {
  std::string first = Url("/to?code=302&url=%2Fecho");
  PRequest request = GetRequest(first);
  request.Client = IsolatedClient();
  request.addHeader("X-Custom", "kept");
  Echo echo = ParseEcho(Fetch(request));
  EXPECT_EQ(echo.request_line, "GET /echo");
  // The Referer is the complete previous URL with its query, not just the host.
  EXPECT_THAT(echo.Lines("Referer"), ElementsAre("Referer: " + first));
  EXPECT_THAT(echo.Lines("X-Custom"), ElementsAre("X-Custom: kept"));
}

TEST_F(HttpExchangeTest, RefererLeavesOutTheUserInformation) {
  std::string path = "/to?code=302&url=%2Fecho";
  PRequest request =
      GetRequest(server_->Url(path, "http", "user:pw@127.0.0.1"));
  request.Client = IsolatedClient();
  Echo echo = ParseEcho(Fetch(request));
  // The request URL carries "user:pw@", and the expected Referer is the same URL without it.
  EXPECT_THAT(echo.Lines("Referer"), ElementsAre("Referer: " + Url(path)));
}

TEST_F(HttpExchangeTest, CredentialsStayWithTheirHost) {
  ClientOptions options = IsolatedOptions();
  options.host_overrides = {{"other.test", server_->port(), "127.0.0.1"}};
  auto client = ClientWith(options);
  struct Case {
    std::string target;
    bool keeps;
  };
  for (const Case& c :
       {Case{server_->Url("/echo", "http", "other.test"), false},
        Case{Url("/echo"), true}}) {
    PRequest request = GetRequest(Url("/to?code=302&url=" + Escape(c.target)));
    request.Client = client;
    request.addHeader("Authorization", "Bearer t");
    request.addHeader("X-Custom", "kept");
    Echo echo = ParseEcho(Fetch(request));
    EXPECT_EQ(echo.request_line, "GET /echo") << c.target;
    // Authorization is dropped when the redirect leads to another host name and kept on the same
    // host. The custom header below survives in both cases.
    EXPECT_EQ(echo.Lines("Authorization").size(), c.keeps ? 1u : 0u)
        << c.target;
    EXPECT_THAT(echo.Lines("X-Custom"), ElementsAre("X-Custom: kept"));
  }
}

TEST_F(HttpExchangeTest, ConnectionIsReusedAfterTheBodyIsRead) {
  auto client = IsolatedClient();
  std::vector<std::string> ports;
  for (int i = 0; i < 2; ++i) {
    // The answer of /peer tells the client's port as the server sees it. Equal ports for the two
    // requests mean that they used one connection.
    PRequest request = GetRequest(Url("/peer"));
    request.Client = client;
    ports.push_back(Fetch(request));
  }
  // Two equal error texts would also pass the comparison below, so an error is ruled out first.
  ASSERT_THAT(ports[0], Not(StartsWith("error")));
  EXPECT_EQ(ports[0], ports[1]);
}

// One body size, one limit and the outcome. Without a limit the client's default stays in force;
// the printed row then shows 0.
struct BodyLimitCase {
  std::string path;
  std::optional<size_t> limit;  // none: the default
  std::string expected;         // the body size, or the error
};

void PrintTo(const BodyLimitCase& c, std::ostream* out) {
  *out << c.path << " limit " << c.limit.value_or(0);
}

class BodyLimitTest : public HttpExchangeTest,
                      public ::testing::WithParamInterface<BodyLimitCase> {};

TEST_P(BodyLimitTest, LimitsTheDecodedBody) {
  const BodyLimitCase& c = GetParam();
  PRequest request = GetRequest(Url(c.path));
  ClientOptions options = IsolatedOptions();
  if (c.limit) options.max_body_bytes = *c.limit;
  request.Client = ClientWith(options);
  auto response = request.Execute();
  ASSERT_TRUE(response.has_value()) << response.error().message;
  auto body = response->BodyBytes();
  // The limit does not affect Execute, which must succeed even for bodies that are too large; the
  // size is judged in the read.
  EXPECT_EQ(body ? std::to_string(body->size()) : body.error().message,
            c.expected);
}

// A body of just the limit passes and one byte more fails. The limit counts decoded bytes, and
// 67108865 is one more than 64 MiB. Three million bytes at 1 MiB a member make three members. The
// first two hold 2,097,152 bytes together, so the limit of 2,500,000 is passed only in the third
// and must be counted across members.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BodyLimitTest,
    ::testing::Values(
        BodyLimitCase{"/bytes?n=1000", 1000, "1000"},
        BodyLimitCase{"/bytes?n=1001", 1000,
                      "response body larger than the limit of 1000 bytes"},
        BodyLimitCase{"/bytes?n=1000&gzip", 1000, "1000"},
        // A small compressed body that inflates far beyond the limit.
        BodyLimitCase{"/bytes?n=50000000&gzip", 1000,
                      "response body larger than the limit of 1000 bytes"},
        BodyLimitCase{"/bytes?n=67108865&gzip", std::nullopt,
                      "response body larger than the limit of 64 MiB"},
        // A gzip stream of several members (one per MiB) is decoded whole.
        BodyLimitCase{"/bytes?n=3000000&gzip&members", std::nullopt, "3000000"},
        BodyLimitCase{"/bytes?n=3000000&gzip&members", 2500000,
                      "response body larger than the limit of 2500000 "
                      "bytes"}));

TEST_F(HttpExchangeTest, SlowAnswerHitsTheExchangeBound) {
  ClientOptions options = IsolatedOptions();
  options.exchange_timeout = std::chrono::milliseconds(300);
  Timed timed = TimedFailure(Url("/slow?s=5"), options);
  EXPECT_EQ(timed.error,
            "Get \"" + Url("/slow?s=5") +
                "\": timed out: the exchange took longer than 300 ms");
  // Leaves room for a slow machine, yet stays well below the delay of 5 asked of the server, so
  // waiting for the answer would fail the test.
  EXPECT_LT(timed.elapsed, std::chrono::seconds(3));
}

TEST_F(HttpExchangeTest, SlowBodyHitsTheExchangeBound) {
  PRequest request = GetRequest(Url("/slow-body?s=5"));
  ClientOptions options = IsolatedOptions();
  options.exchange_timeout = std::chrono::milliseconds(300);
  request.Client = ClientWith(options);
  auto response = request.Execute();
  // The headers arrive in time and Execute succeeds. The bound goes on running and ends the body
  // read, whose error carries no URL.
  ASSERT_TRUE(response.has_value()) << response.error().message;
  auto body = response->BodyBytes();
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error().message,
            "timed out: the exchange took longer than 300 ms");
}

TEST_F(HttpExchangeTest, UnreadResponseDoesNotBlockTheNextRequest) {
  auto client = IsolatedClient();
  PRequest first = GetRequest(Url("/bytes?n=200000"));
  first.Client = client;
  // The 200,000 bytes stay unread while a second request runs through the same client. The first
  // body must still be complete afterwards.
  auto unread = first.Execute();
  ASSERT_TRUE(unread.has_value()) << unread.error().message;
  PRequest second = GetRequest(Url("/redirect/0"));
  second.Client = client;
  EXPECT_EQ(Fetch(second), "done");
  auto body = unread->BodyBytes();
  ASSERT_TRUE(body.has_value()) << body.error().message;
  EXPECT_EQ(body->size(), 200000u);
}

TEST_F(HttpExchangeTest, HangingConnectHitsTheConnectBound) {
  // A separate server started with --full, against which the connection attempt must hang; the URL
  // therefore has no need of a special path.
  auto full = LocalServer::Start({"--full"});
  ASSERT_NE(full, nullptr);
  ClientOptions options = IsolatedOptions();
  options.connect_timeout = std::chrono::milliseconds(300);
  std::string url = full->Url("/");
  Timed timed = TimedFailure(url, options);
  // The connect bound has wording of its own, with address and port, so it can be told from the
  // bound on the whole exchange.
  EXPECT_EQ(timed.error, "Get \"" + url + "\": connecting to 127.0.0.1:" +
                             std::to_string(full->port()) +
                             " timed out after 300 ms");
  EXPECT_LT(timed.elapsed, std::chrono::seconds(5));
}

// An HTTPS server whose certificate comes from a CA made for the run, and
// a plain HTTP one to redirect to.
class TlsExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tls_dir_ = new std::string(testing::MakeTlsMaterial());
    // An empty name means that the TLS material could not be made. The servers then stay null and
    // SetUp reports it.
    if (tls_dir_->empty()) return;
    https_ = LocalServer::Start({"--tls", *tls_dir_ + "/server.pem",
                                 *tls_dir_ + "/server.key"})
                 .release();
    http_ = LocalServer::Start().release();
    // SetUp does not check this server. The tests that need HTTP/2 assert it themselves, so the
    // others still run when it could not start.
    h2_ = LocalServer::Start(
              {"--h2", *tls_dir_ + "/server.pem", *tls_dir_ + "/server.key"})
              .release();
  }
  static void TearDownTestSuite() {
    delete https_;
    delete http_;
    delete h2_;
    // The directory is removed after the servers that were started with its files are gone, and
    // only if it was made.
    if (!tls_dir_->empty()) std::filesystem::remove_all(*tls_dir_);
    delete tls_dir_;
  }
  void SetUp() override {
    ASSERT_NE(https_, nullptr) << "no HTTPS test server";
    ASSERT_NE(http_, nullptr) << "no HTTP test server";
  }

  // The PEM file `ca` of the TLS material, as roots handed to a client.
  static std::function<Result<std::shared_ptr<const std::string>>()> Roots(
      std::string_view ca) {
    // The file is read once, here, and not when the client asks for its roots. The returned
    // function shares the text by pointer, so copies of the options do not copy it. A file that
    // cannot be opened gives an empty text.
    std::ifstream in(*tls_dir_ + "/" + std::string(ca));
    auto pem = std::make_shared<const std::string>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return
        [pem]() -> Result<std::shared_ptr<const std::string>> { return pem; };
  }

  static std::shared_ptr<HttpClient> Trusting(std::string_view ca) {
    ClientOptions options = IsolatedOptions();
    options.trusted_roots = Roots(ca);
    // Lets the name wrong.test reach the HTTPS server without a lookup, for the test in which the
    // certificate does not fit the name.
    options.host_overrides = {{"wrong.test", https_->port(), "127.0.0.1"}};
    return ClientWith(options);
  }

  static std::string* tls_dir_;
  static LocalServer* https_;
  static LocalServer* http_;
  static LocalServer* h2_;  // HTTP/2 only
};

std::string* TlsExchangeTest::tls_dir_ = nullptr;
LocalServer* TlsExchangeTest::https_ = nullptr;
LocalServer* TlsExchangeTest::http_ = nullptr;
LocalServer* TlsExchangeTest::h2_ = nullptr;

TEST_F(TlsExchangeTest, SilentTlsServerHitsTheHandshakeBound) {
  auto silent = LocalServer::Start({"--silent"});
  ASSERT_NE(silent, nullptr);
  ClientOptions options = IsolatedOptions();
  // The roots are needed although no certificate is ever seen: without them the client would
  // refuse HTTPS before the handshake bound could count.
  options.trusted_roots = Roots("ca.pem");
  options.tls_handshake_timeout = std::chrono::milliseconds(300);
  std::string url = silent->Url("/", "https");
  Timed timed = TimedFailure(url, options);
  EXPECT_EQ(timed.error,
            "Get \"" + url + "\": TLS handshake timed out after 300 ms");
  EXPECT_LT(timed.elapsed, std::chrono::seconds(5));
}

TEST_F(TlsExchangeTest, ServerVerifiedAgainstTheRootsHandedIn) {
  // Takes the server once by address and once by name, so verification has to accept both kinds of
  // identity in its certificate.
  for (std::string host : {"127.0.0.1", "localhost"}) {
    PRequest request = GetRequest(https_->Url("/echo", "https", host));
    request.Client = Trusting("ca.pem");
    EXPECT_EQ(ParseEcho(Fetch(request)).request_line, "GET /echo") << host;
  }
}

TEST_F(TlsExchangeTest, Http2WhenTheServerAgrees) {
  ASSERT_NE(h2_, nullptr) << "no HTTP/2 test server";
  // Both requests share this client, so that the second can run over the connection of the first.
  auto client = Trusting("ca.pem");
  std::vector<std::string> peers;
  for (std::string path : {"/echo", "/gzip"}) {
    SCOPED_TRACE(path);
    PRequest request = GetRequest(h2_->Url(path, "https"));
    request.Client = client;
    auto response = request.Execute();
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->Response->protocol(), "HTTP/2");
    EXPECT_EQ(response->StatusCode, 200);
    // Names arrive in lower case and are kept in canonical form.
    ASSERT_TRUE(response->Headers.contains("X-Peer-Port"));
    // The server reports the client's port in a header here, because the bodies are needed for the
    // checks below.
    peers.push_back(response->Headers["X-Peer-Port"].front());
    EXPECT_FALSE(response->Headers.contains("Content-Encoding"));
    auto body = response->BodyBytes();
    ASSERT_TRUE(body.has_value()) << body.error().message;
    if (path == "/echo") {
      Echo echo = ParseEcho(Text(*body));
      EXPECT_EQ(echo.request_line, "GET /echo");
      EXPECT_THAT(echo.Lines("User-Agent"),
                  ElementsAre("user-agent: Dornab PLOV/1.0"));
      EXPECT_THAT(echo.Lines("Accept-Encoding"),
                  ElementsAre("accept-encoding: gzip"));
    } else {
      EXPECT_THAT(Text(*body), StartsWith("issuer certificate issuer"));
    }
  }
  // Equal client ports mean that the second request did not open a new connection.
  EXPECT_EQ(peers[0], peers[1]) << "one connection for both requests";
}

// Of the content codings only gzip (and x-gzip, its old name) is decoded;
// a body in any other coding is handed out as it came, with its headers.
TEST_F(TlsExchangeTest, OnlyGzipIsDecoded) {
  ASSERT_NE(h2_, nullptr) << "no HTTP/2 test server";
  struct Case {
    std::string name;
    // The value of "as" is the coding named in the header, and "form" the way the body is really
    // packed. In the last case they disagree: the text is labelled br but sent plain, so an
    // attempt to decode it would show.
    std::string query;
    bool decoded;
  } cases[] = {
      {"gzip", "as=gzip&form=gzip", true},
      {"x-gzip", "as=x-gzip&form=gzip", true},
      {"gzip in upper case", "as=GZIP&form=gzip", true},
      {"deflate with the zlib wrapper", "as=deflate&form=zlib", false},
      {"raw deflate", "as=deflate&form=raw", false},
      {"br over a plain text", "as=br&form=plain", false},
  };
  std::string text;
  for (int i = 0; i < 64; ++i) text += "issuer certificate ";
  auto client = Trusting("ca.pem");
  for (const Case& c : cases) {
    // Runs each coding over plain HTTP, HTTPS and HTTP/2, since the result must not depend on the
    // protocol.
    for (const std::string& url : {http_->Url("/encoded?" + c.query),
                                   https_->Url("/encoded?" + c.query, "https"),
                                   h2_->Url("/encoded?" + c.query, "https")}) {
      SCOPED_TRACE(c.name + " from " + url);
      PRequest request = GetRequest(url);
      request.Client = client;
      auto response = request.Execute();
      ASSERT_TRUE(response.has_value()) << response.error().message;
      auto body = response->BodyBytes();
      ASSERT_TRUE(body.has_value()) << body.error().message;
      if (c.decoded) {
        EXPECT_EQ(Text(*body), text);
        EXPECT_FALSE(response->Headers.contains("Content-Encoding"));
        EXPECT_FALSE(response->Headers.contains("Content-Length"));
        continue;
      }
      // Cuts the coding out of the query: from "as=deflate&form=zlib", with "&" at index 10, it
      // takes seven characters from index 3, "deflate".
      EXPECT_THAT(response->Headers["Content-Encoding"],
                  ElementsAre(c.query.substr(3, c.query.find('&') - 3)));
      // The body was left alone, so the length header still fits it.
      EXPECT_THAT(response->Headers["Content-Length"],
                  ElementsAre(std::to_string(body->size())));
      if (c.query.ends_with("plain")) {
        EXPECT_EQ(Text(*body), text);
      } else {
        EXPECT_NE(Text(*body), text);
        // The text repeats itself, so a body that is still compressed is shorter than it.
        EXPECT_LT(body->size(), text.size());
      }
      if (c.query.ends_with("zlib")) {
        ASSERT_FALSE(body->empty());
        // The first byte of the wrapper tells this form from raw deflate. It must still be there,
        // since nothing may be taken off an undecoded body.
        EXPECT_EQ((*body)[0], 0x78) << "the zlib header";
      }
    }
  }
}

// Roots handed to the client are the whole set it trusts: SSL_CERT_FILE and
// SSL_CERT_DIR no longer count.
TEST_F(TlsExchangeTest, RootsHandedInReplaceTheStorePlaces) {
  struct Case {
    std::string handed_in;  // PEM file of the roots given to the client
    std::string cert_file;  // SSL_CERT_FILE
    bool verified;
  } cases[] = {
      {"ca.pem", "other-ca.pem", true},
      {"other-ca.pem", "ca.pem", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handed_in);
    ClientOptions options =
        IsolatedOptions({{"SSL_CERT_FILE", *tls_dir_ + "/" + c.cert_file},
                         {"SSL_CERT_DIR", *tls_dir_}});
    options.trusted_roots = Roots(c.handed_in);
    std::string url = https_->Url("/echo", "https");
    PRequest request = GetRequest(url);
    request.Client = ClientWith(options);
    std::string result = Fetch(request);
    if (c.verified) {
      EXPECT_EQ(ParseEcho(result).request_line, "GET /echo") << result;
    } else {
      // Compares only the start, because the words after the colon come from the TLS side and are
      // not fixed here.
      EXPECT_THAT(result, StartsWith("error: Get \"" + url +
                                     "\": TLS certificate not accepted: "));
    }
  }
}

// A client is given its roots or speaks no TLS: the places of the trust
// store in the environment are not read.
TEST_F(TlsExchangeTest, ClientWithoutRootsRefusesHttps) {
  // The environment names the very CA that would verify this server, and the client must refuse
  // all the same, since trusted_roots is left unset.
  ClientOptions options = IsolatedOptions(
      {{"SSL_CERT_FILE", *tls_dir_ + "/ca.pem"}, {"SSL_CERT_DIR", *tls_dir_}});
  std::string url = https_->Url("/echo", "https");
  PRequest request = GetRequest(url);
  request.Client = ClientWith(options);
  EXPECT_EQ(Fetch(request),
            "error: Get \"" + url +
                "\": cannot verify the server: the client holds no trusted "
                "root certificates");
}

TEST_F(HttpExchangeTest, RootsThatCannotBeLoadedFailTheRequest) {
  ClientOptions options = IsolatedOptions();
  options.trusted_roots = []() -> Result<std::shared_ptr<const std::string>> {
    return MakeError("failed to load system root CAs: no store");
  };
  // No server has to listen at this address: the error must be about the roots and not about a
  // refused connection.
  PRequest request = GetRequest("https://127.0.0.1:1/ca.crt");
  request.Client = ClientWith(options);
  EXPECT_EQ(
      Fetch(request),
      "error: Get \"https://127.0.0.1:1/ca.crt\": cannot load the trusted "
      "root certificates: failed to load system root CAs: no store");
}

TEST_F(TlsExchangeTest, UntrustedServerFails) {
  std::string url = https_->Url("/echo", "https");
  PRequest request = GetRequest(url);
  // The server and its certificate are the same as in the successful test; the client merely
  // trusts another CA.
  request.Client = Trusting("other-ca.pem");
  EXPECT_THAT(Fetch(request), StartsWith("error: Get \"" + url +
                                         "\": TLS certificate not accepted: "));
}

TEST_F(TlsExchangeTest, ServerWithAnotherNameFails) {
  // The override brings this name to the right server and the CA is trusted too, so the name is
  // the one thing that does not fit. The message has to mention it.
  std::string url = https_->Url("/echo", "https", "wrong.test");
  PRequest request = GetRequest(url);
  request.Client = Trusting("ca.pem");
  std::string result = Fetch(request);
  EXPECT_THAT(result, StartsWith("error: Get \"" + url +
                                 "\": TLS certificate not accepted: "));
  EXPECT_THAT(result, HasSubstr("wrong.test"));
}

// The redirect goes from the HTTPS server to the plain one. The previous URL must not travel over
// the open connection, while the usual User-Agent is still sent.
TEST_F(TlsExchangeTest, NoRefererFromHttpsToHttp) {
  PRequest request = GetRequest(
      https_->Url("/to?code=302&url=" + Escape(http_->Url("/echo")), "https"));
  request.Client = Trusting("ca.pem");
  Echo echo = ParseEcho(Fetch(request));
  EXPECT_EQ(echo.request_line, "GET /echo");
  EXPECT_THAT(echo.Lines("Referer"), IsEmpty());
  EXPECT_THAT(echo.Lines("User-Agent"),
              ElementsAre("User-Agent: Dornab PLOV/1.0"));
}

TEST_F(TlsExchangeTest, RefererFromHttpsToHttps) {
  // Between two HTTPS addresses the Referer is sent in full, query included. Together with the
  // test above this shows that the step down to HTTP is what suppresses it.
  std::string first = https_->Url("/to?code=302&url=%2Fecho", "https");
  PRequest request = GetRequest(first);
  request.Client = Trusting("ca.pem");
  Echo echo = ParseEcho(Fetch(request));
  EXPECT_THAT(echo.Lines("Referer"), ElementsAre("Referer: " + first));
}

// A plain server and a forward proxy that answers every request itself.
class ProxyExchangeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = LocalServer::Start().release();
    proxy_ = LocalServer::Start({"--proxy"}).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete proxy_;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "no test server";
    ASSERT_NE(proxy_, nullptr) << "no test proxy";
  }

  // `issuer.test` stands for a host elsewhere: only the proxy or the
  // override to 127.0.0.1 can reach it, so no name is ever looked up.
  static std::shared_ptr<HttpClient> WithVariables(
      std::map<std::string, std::string> variables) {
    ClientOptions options = IsolatedOptions(std::move(variables));
    // The override holds for this name at the port of the plain server. A direct request thus ends
    // at /echo, and a proxied one is answered by the proxy, so the body tells which way was taken.
    options.host_overrides = {{"issuer.test", server_->port(), "127.0.0.1"}};
    return ClientWith(options);
  }
  static std::string ProxyUrl() { return proxy_->Url(""); }
  static std::string IssuerUrl(std::string_view path) {
    return server_->Url(path, "http", "issuer.test");
  }

  static LocalServer* server_;
  static LocalServer* proxy_;
};

LocalServer* ProxyExchangeTest::server_ = nullptr;
LocalServer* ProxyExchangeTest::proxy_ = nullptr;

TEST_F(ProxyExchangeTest, ProxyTakenFromTheEnvironment) {
  for (std::string name : {"HTTP_PROXY", "http_proxy"}) {
    PRequest request = GetRequest(IssuerUrl("/ca.crt"));
    request.Client = WithVariables({{name, ProxyUrl()}});
    // A forward proxy is sent the complete URL instead of just the path, and this one repeats it
    // in its answer.
    EXPECT_EQ(Fetch(request), "proxied GET " + IssuerUrl("/ca.crt")) << name;
  }
}

TEST_F(ProxyExchangeTest, NoProxyHostGoesDirect) {
  for (std::string name : {"NO_PROXY", "no_proxy"}) {
    PRequest request = GetRequest(IssuerUrl("/echo"));
    request.Client =
        WithVariables({{"HTTP_PROXY", ProxyUrl()}, {name, "issuer.test"}});
    EXPECT_EQ(ParseEcho(Fetch(request)).request_line, "GET /echo") << name;
  }
}

// Requests to the local machine go direct by address and by name, although a proxy is set and no
// NO_PROXY entry excludes them.
TEST_F(ProxyExchangeTest, LoopbackNeverProxied) {
  for (std::string host : {"127.0.0.1", "localhost"}) {
    PRequest request = GetRequest(server_->Url("/echo", "http", host));
    request.Client = WithVariables({{"HTTP_PROXY", ProxyUrl()}});
    EXPECT_EQ(ParseEcho(Fetch(request)).request_line, "GET /echo") << host;
  }
}

TEST_F(ProxyExchangeTest, RedirectToAnotherHostIsProxied) {
  PRequest request = GetRequest(
      server_->Url("/to?code=302&url=" + Escape(IssuerUrl("/ca.crt"))));
  request.Client = WithVariables({{"HTTP_PROXY", ProxyUrl()}});
  EXPECT_EQ(Fetch(request), "proxied GET " + IssuerUrl("/ca.crt"));
}

TEST_F(ProxyExchangeTest, CgiScriptRefusesHttpProxy) {
  PRequest request = GetRequest(IssuerUrl("/ca.crt"));
  request.Client =
      WithVariables({{"HTTP_PROXY", ProxyUrl()}, {"REQUEST_METHOD", "GET"}});
  EXPECT_EQ(Fetch(request),
            "error: Get \"" + IssuerUrl("/ca.crt") +
                "\": refusing to use HTTP_PROXY while REQUEST_METHOD is set "
                "(CGI request)");
}

}  // namespace
}  // namespace varquil::plov

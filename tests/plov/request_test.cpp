// The request record without a peer: validation, completion, the error
// texts and the helpers for names, queries and URLs. Every URL here fails
// before anything is sent.

#include "plov/request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "plov/errors.h"
#include "plov/local_server.h"

namespace varquil::plov {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::shared_ptr<HttpClient> IsolatedClient() {
  return std::make_shared<HttpClient>(testing::IsolatedOptions());
}

struct ValidateCase {
  std::string method;
  std::string url;
  std::string error;  // empty: valid
};

void PrintTo(const ValidateCase& c, std::ostream* out) {
  *out << "method \"" << c.method << "\" url \"" << c.url << "\"";
}

class ValidateTest : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateTest, GivesTheFirstRuleThatApplies) {
  const ValidateCase& c = GetParam();
  PRequest request = NewRequest(c.method, c.url);
  auto result = request.Validate();
  if (c.error.empty()) {
    EXPECT_TRUE(result.has_value()) << result.error().message;
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, c.error);
  }
}

constexpr char kUrlError[] = "invalid field: url cannot be empty";
constexpr char kMethodError[] =
    "invalid field: method must be one of GET, POST, PUT, DELETE, or PATCH";

INSTANTIATE_TEST_SUITE_P(
    Rules, ValidateTest,
    ::testing::Values(ValidateCase{"GET", "", kUrlError},
                      ValidateCase{"GET", "?a=b", kUrlError},
                      ValidateCase{"GET", "?", kUrlError},
                      // The URL rule comes before the method rule.
                      ValidateCase{"get", "", kUrlError},
                      ValidateCase{"get", "http://h/", kMethodError},
                      ValidateCase{"HEAD", "http://h/", kMethodError},
                      ValidateCase{"", "http://h/", kMethodError},
                      ValidateCase{"Post", "http://h/", kMethodError},
                      ValidateCase{"GET", "http://h/", ""},
                      ValidateCase{"POST", "http://h/", ""},
                      ValidateCase{"PUT", "http://h/", ""},
                      ValidateCase{"DELETE", "http://h/", ""},
                      ValidateCase{"PATCH", "http://h/", ""},
                      // Only an empty text before the first "?" counts.
                      ValidateCase{"GET", "h?", ""}));

TEST(ValidateTest, RecordedErrorsComeFirstWithCrLf) {
  PRequest request = NewRequest("get", "");
  request.Errors = {Error{"first"}, Error{"second"}};
  auto result = request.Validate();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message,
            "error(s) occured (2): \r\nfirst\r\nsecond\r\n");
}

TEST(ErrorTypesTest, Messages) {
  EXPECT_EQ(InvalidFieldError{"x"}.Message(), "invalid field: x");
  EXPECT_EQ(BodyConsumedError{"body has already been read"}.Message(),
            "body already consumed: body has already been read");
  EXPECT_EQ(MultipleErrors{}.Message(), "error(s) occured (0): \r\n");
}

TEST(NewRequestTest, SetsOnlyMethodAndUrl) {
  PRequest request = GetRequest("http://h/x");
  EXPECT_EQ(request.Method, "GET");
  EXPECT_EQ(request.URL, "http://h/x");
  EXPECT_EQ(request.Client, nullptr);
  EXPECT_FALSE(request.Header.has_value());
  EXPECT_FALSE(request.Query.has_value());
  EXPECT_FALSE(request.Body.has_value());
  EXPECT_TRUE(request.Errors.empty());
}

TEST(AddHeaderTest, CreatesTheMapAndReplacesTheExactName) {
  PRequest request = GetRequest("http://h/");
  request.addHeader("X-One", "1");
  request.addHeader("X-One", "2");
  request.addHeader("x-one", "3");
  ASSERT_TRUE(request.Header.has_value());
  EXPECT_EQ(*request.Header, (std::map<std::string, std::string>{
                                 {"X-One", "2"}, {"x-one", "3"}}));
}

TEST(EncodeQueryTest, SortsNamesKeepsValueOrderAndEscapes) {
  EXPECT_EQ(EncodeQuery({{"b", {"2"}}, {"a", {"1", "3"}}}), "a=1&a=3&b=2");
  EXPECT_EQ(EncodeQuery({{"k y", {"a b&c=d/é~-_."}}}),
            "k+y=a+b%26c%3Dd%2F%C3%A9~-_.");
  EXPECT_EQ(EncodeQuery({{"B", {"1"}}, {"a", {"2"}}}), "B=1&a=2");
  EXPECT_EQ(EncodeQuery({{"empty", {}}, {"e", {""}}}), "e=");
}

TEST(CanonicalHeaderKeyTest, UpperCasesWordStarts) {
  EXPECT_EQ(CanonicalHeaderKey("user-agent"), "User-Agent");
  EXPECT_EQ(CanonicalHeaderKey("CONTENT-TYPE"), "Content-Type");
  EXPECT_EQ(CanonicalHeaderKey("x-1a--b"), "X-1a--B");
  EXPECT_EQ(CanonicalHeaderKey("www-authenticate"), "Www-Authenticate");
  // Not a valid header name: left alone.
  EXPECT_EQ(CanonicalHeaderKey("bad name"), "bad name");
  EXPECT_EQ(CanonicalHeaderKey("x-a:b"), "x-a:b");
}

struct ExecuteErrorCase {
  std::string url;
  std::string error;
};

void PrintTo(const ExecuteErrorCase& c, std::ostream* out) { *out << c.url; }

class ExecuteErrorTest : public ::testing::TestWithParam<ExecuteErrorCase> {};

TEST_P(ExecuteErrorTest, FailsBeforeSending) {
  PRequest request = GetRequest(GetParam().url);
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ExecuteErrorTest,
    ::testing::Values(
        ExecuteErrorCase{"ldap://127.0.0.1/cn=CA,o=Example?cACertificate",
                         "Get \"ldap://127.0.0.1/cn=CA,o=Example?"
                         "cACertificate\": unsupported protocol scheme "
                         "\"ldap\""},
        ExecuteErrorCase{"ftp://user:pw@127.0.0.1/ca.crt",
                         "Get \"ftp://user:***@127.0.0.1/ca.crt\": "
                         "unsupported protocol scheme \"ftp\""},
        ExecuteErrorCase{"127.0.0.1/ca.crt",
                         "Get \"127.0.0.1/ca.crt\": unsupported protocol "
                         "scheme \"\""},
        ExecuteErrorCase{"http:///ca.crt",
                         "Get \"http:///ca.crt\": http: "
                         "no Host in request URL"}));

TEST(ExecuteTest, UnparsableUrlGivesTheParseError) {
  PRequest request = GetRequest("http://a b/");
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().message, StartsWith("parse \"http://a b/\": "));
  EXPECT_GT(response.error().message.size(),
            std::string_view("parse \"http://a b/\": ").size());
}

TEST(ExecuteTest, ValidationErrorLeavesTheRecordAlone) {
  PRequest request = NewRequest("get", "http://127.0.0.1:1/");
  request.Query = QueryMap{{"a", {"1"}}};
  auto response = request.Execute();
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message, kMethodError);
  EXPECT_EQ(request.URL, "http://127.0.0.1:1/");
  EXPECT_FALSE(request.Header.has_value());
  EXPECT_EQ(request.Client, nullptr);
}

TEST(ExecuteTest, CompletesTheRecordEvenWhenSendingFails) {
  PRequest request = GetRequest("ldap://127.0.0.1/x?y");
  request.Query = QueryMap{{"b", {"2"}}, {"a", {"1", "3"}}};
  ASSERT_FALSE(request.Execute().has_value());
  EXPECT_EQ(request.URL, "ldap://127.0.0.1/x?y&a=1&a=3&b=2");
  ASSERT_TRUE(request.Header.has_value());
  EXPECT_EQ(request.Header->at("User-Agent"), "Dornab PLOV/1.0");
  EXPECT_EQ(request.Client, DefaultClient());
  // Sending again appends the query again.
  ASSERT_FALSE(request.Execute().has_value());
  EXPECT_EQ(request.URL, "ldap://127.0.0.1/x?y&a=1&a=3&b=2&a=1&a=3&b=2");
}

TEST(ExecuteTest, QueryWithOnlyEmptyListsLeavesTheSeparator) {
  PRequest request = GetRequest("ldap://h/x");
  request.Query = QueryMap{{"a", {}}};
  ASSERT_FALSE(request.Execute().has_value());
  EXPECT_EQ(request.URL, "ldap://h/x?");
}

TEST(ExecuteTest, HeadersThatWouldBreakTheRequestAreRefused) {
  PRequest name = GetRequest("http://127.0.0.1:1/");
  name.Client = IsolatedClient();
  name.addHeader("X-A\r\nInjected: 1", "v");
  auto by_name = name.Execute();
  ASSERT_FALSE(by_name.has_value());
  EXPECT_EQ(by_name.error().message,
            "Get \"http://127.0.0.1:1/\": invalid header field name "
            "\"X-A\\r\\nInjected: 1\"");

  PRequest value = GetRequest("http://127.0.0.1:1/");
  value.Client = IsolatedClient();
  value.addHeader("x-a", "v\r\nInjected: 1");
  auto by_value = value.Execute();
  ASSERT_FALSE(by_value.has_value());
  EXPECT_EQ(by_value.error().message,
            "Get \"http://127.0.0.1:1/\": invalid header field value for "
            "\"X-A\"");
}

TEST(ExecuteTest, RefusedConnectionNamesTheAddress) {
  PRequest request = NewRequest("POST", "http://u:pw@127.0.0.1:1/x");
  request.Client = IsolatedClient();
  auto response = request.Execute();
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().message,
              StartsWith("Post \"http://u:***@127.0.0.1:1/x\": cannot "
                         "connect to 127.0.0.1:1: "));
  EXPECT_THAT(response.error().message, HasSubstr("refused"));
}

bool LibcurlLoaded() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libcurl") != std::string::npos) return true;
  }
  return false;
}

// Start-up and file reading must not pay for loading libcurl; only a
// request that is about to be sent loads it. The check runs in a fresh
// process, where no earlier test has sent anything.
TEST(LazyLoadingTest, LibcurlLoadedByTheFirstRequestSent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int faults = 0;
        if (LibcurlLoaded()) faults |= 1;
        PRequest invalid = NewRequest("get", "http://127.0.0.1:1/");
        (void)invalid.Execute();
        PRequest ldap = GetRequest("ldap://127.0.0.1/");
        (void)ldap.Execute();
        if (LibcurlLoaded()) faults |= 2;
        PRequest sent = GetRequest("http://127.0.0.1:1/");
        sent.Client = IsolatedClient();
        (void)sent.Execute();
        if (!LibcurlLoaded()) faults |= 4;
        std::exit(faults);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varquil::plov

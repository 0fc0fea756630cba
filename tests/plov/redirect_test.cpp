// The redirect rules of the default client, from tables: no server needed.

#include "plov/redirect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "url/reference.h"
#include "url/url.h"

namespace varquil::plov {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(RedirectTest, FollowedStatuses) {
  for (int status : {301, 302, 303, 307, 308}) {
    EXPECT_TRUE(IsRedirect(status)) << status;
  }
  for (int status : {200, 300, 304, 305, 306, 309, 404}) {
    EXPECT_FALSE(IsRedirect(status)) << status;
  }
}

TEST(RedirectTest, TheFirstLocationCountsUnlessItIsEmpty) {
  struct Case {
    int status;
    std::vector<std::string> locations;
    std::optional<std::string> followed;
  };
  const Case cases[] = {
      {302, {"/a"}, "/a"},
      {308, {"/a", "/b"}, "/a"},
      {301, {"", "/b"}, std::nullopt},
      {303, {}, std::nullopt},
      {200, {"/a"}, std::nullopt},
      {300, {"/a"}, std::nullopt},
  };
  for (const Case& c : cases) {
    HeaderMap headers;
    if (!c.locations.empty()) headers["Location"] = c.locations;
    EXPECT_EQ(RedirectLocation(c.status, headers), c.followed)
        << c.status << " " << ::testing::PrintToString(c.locations);
  }
}

TEST(RedirectTest, NextUrlIsTheResolvedRequestForm) {
  struct Case {
    std::string location;
    std::string next;  // or the error
  };
  const Case cases[] = {
      {"/b/c.der", "http://ca.test/b/c.der"},
      {"c.der", "http://ca.test/a/c.der"},
      {"../../x", "http://ca.test/x"},
      {"?q=a b", "http://ca.test/a/p?q=a+b"},
      {"//other.test/\xC3\xBC", "http://other.test/%C3%BC"},
      {"https://u:pw@h/%7e#f", "https://u:pw@h/%7E"},
      {"ldap://h/x", "ldap://h/x"},
      {"http://a b/", "failed to follow the Location header \"http://a b/\""},
      {"/100%", "failed to follow the Location header \"/100%\""},
  };
  const url::Url from = *url::Parse("http://ca.test/a/p?old#f");
  for (const Case& c : cases) {
    auto next = NextUrl(from, c.location);
    EXPECT_EQ(next ? url::Recompose(next->written) : next.error().message,
              c.next)
        << c.location;
  }
}

TEST(RedirectTest, MethodOfTheNextRequest) {
  struct Case {
    int status;
    std::string method;
    std::string next;
  };
  const Case cases[] = {
      {301, "POST", "GET"},  {302, "PUT", "GET"}, {303, "DELETE", "GET"},
      {303, "PATCH", "GET"}, {301, "GET", "GET"}, {302, "HEAD", "HEAD"},
      {307, "POST", "POST"}, {308, "PUT", "PUT"}, {307, "GET", "GET"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MethodAfterRedirect(c.status, c.method), c.next)
        << c.status << " " << c.method;
  }
}

TEST(RedirectTest, CredentialsStayWithTheirHost) {
  struct Case {
    std::string initial;
    std::string next;
    bool keeps;
  };
  const Case cases[] = {
      {"example.com", "example.com", true},
      {"example.com", "WWW.Example.COM", true},
      {"example.com", "a.b.example.com", true},
      {"example.com", "badexample.com", false},
      {"www.example.com", "example.com", false},
      {"example.com", "example.org", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeepsCredentials(c.initial, c.next), c.keeps)
        << c.initial << " -> " << c.next;
  }
  for (const char* name : {"Authorization", "authorization", "WWW-Authenticate",
                           "Cookie", "cookie2"}) {
    EXPECT_TRUE(IsCredentialHeader(name)) << name;
  }
  for (const char* name : {"User-Agent", "Referer", "Cookies", "X-Cookie"}) {
    EXPECT_FALSE(IsCredentialHeader(name)) << name;
  }
}

TEST(RedirectTest, RefererNamesThePreviousUrl) {
  struct Case {
    std::string from;
    bool next_is_http;
    std::optional<std::string> referer;
  };
  const Case cases[] = {
      {"http://h/p?q#frag", true, "http://h/p?q"},
      {"http://u:pw@h/p", false, "http://h/p"},
      {"https://h/p", false, "https://h/p"},
      // From https to http no Referer goes out.
      {"https://h/p", true, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefererFor(c.from, c.next_is_http), c.referer) << c.from;
  }
}

TEST(RedirectTest, HeadersOfTheNextRequest) {
  const HeaderList sent = {{"User-Agent", "Dornab PLOV/1.0"},
                           {"authorization", "Basic eA=="},
                           {"referer", "http://old/"},
                           {"Cookie", "a=b"}};
  EXPECT_THAT(
      HeadersAfterRedirect(sent, "example.com", "http://example.com/a",
                           "www.example.com", true),
      ElementsAre(Pair("User-Agent", "Dornab PLOV/1.0"),
                  Pair("authorization", "Basic eA=="), Pair("Cookie", "a=b"),
                  Pair("Referer", "http://example.com/a")));
  EXPECT_THAT(HeadersAfterRedirect(sent, "example.com", "https://example.com/a",
                                   "other.example", true),
              ElementsAre(Pair("User-Agent", "Dornab PLOV/1.0")));
}

TEST(RedactPasswordTest, HidesOnlyThePassword) {
  EXPECT_EQ(RedactPassword("http://u:secret@h/p"), "http://u:***@h/p");
  EXPECT_EQ(RedactPassword("http://u:@h/p"), "http://u:***@h/p");
  EXPECT_EQ(RedactPassword("http://u@h/p"), "http://u@h/p");
  EXPECT_EQ(RedactPassword("http://h/p?q=a:b@c"), "http://h/p?q=a:b@c");
  EXPECT_EQ(RedactPassword("http://a:b@c@h/"), "http://a:***@h/");
  EXPECT_EQ(RedactPassword("/p?next=http://u:pw@h/"), "/p?next=http://u:pw@h/");
}

}  // namespace
}  // namespace varquil::plov

/*
 * Checks how URL references are split, put back together, resolved against a base and written out
 * for a request. Most tests go through Written, which parses a text and takes its components as
 * they were spelled, and then compare the string that Recompose, Resolve or RequestForm makes of
 * them. Dot segment removal and percent encoding are also tested directly on strings.
 */
#include "url/reference.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "url/url.h"

namespace varquil::url {
namespace {

// On a parse failure the check is recorded and empty components are returned, so the caller's loop
// goes on to its other cases. The streamed url.error() is evaluated only when the expectation
// fails.
Components Written(const std::string& text) {
  auto url = Parse(text);
  EXPECT_TRUE(url.has_value()) << text << ": " << url.error().message;
  return url ? url->written : Components{};
}

// The round trip holds only if absent and empty parts stay apart ("h" and "h?", "/x" forms with
// and without an empty authority) and if neither scheme case nor escapes are normalized.
TEST(ComponentsTest, RecomposeGivesTheTextBack) {
  for (const std::string text :
       {"", "h", "h?", "h#", "?", "#", "//h", "///h/x", "HTTPS://u:p@h:1/a?q#f",
        "mailto:a@b", "http:g", "http://h", "http://[::1]:80/a%20b?x=%zz#%41",
        "a/b/../c", "/%2F?%"}) {
    EXPECT_EQ(Recompose(Written(text)), text);
  }
}

TEST(ComponentsTest, AbsentAndEmptyDiffer) {
  // An empty query or fragment is present and set to "", while the second case leaves both out
  // along with the authority. The scheme keeps its upper case there.
  EXPECT_EQ(Written("http://h/p?#"), (Components{.scheme = "http",
                                                 .authority = "h",
                                                 .path = "/p",
                                                 .query = "",
                                                 .fragment = ""}));
  EXPECT_EQ(Written("HTTP:/p"), (Components{.scheme = "HTTP", .path = "/p"}));
}

// RFC 3986 5.2.4 and its examples.
TEST(RemoveDotSegmentsTest, KeepsWhatIsNotADotSegment) {
  // In "mid/content=5/../6" the ".." removes "content=5" and leaves "mid/6". A leading "../" has
  // nothing to remove and is dropped itself, and a final "/.." leaves the slash.
  const std::pair<std::string, std::string> kCases[] = {
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      {"/..", "/"},
      {"../a/./", "a/"},
      {"", ""},
      {"a..b/.c", "a..b/.c"},
  };
  for (const auto& [path, without] : kCases) {
    EXPECT_EQ(RemoveDotSegments(path), without) << path;
  }
}

// RFC 3986 5.4: every example, normal and abnormal, against its base.
TEST(ResolveTest, ExamplesOfTheRfc) {
  struct Case {
    std::string reference;
    std::string target;
  };
  // A relative path replaces what follows the base's last slash: "../g" becomes "/b/c/../g" and
  // then "/b/g". Surplus ".." segments stop at the root, so "../../../../g" gives "/g". Dots after
  // "?" or "#" are left alone, and "http:g" keeps its own scheme and path although the base has
  // the same scheme.
  const std::vector<Case> kCases = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  const Components base = Written("http://a/b/c/d;p?q");
  for (const Case& c : kCases) {
    EXPECT_EQ(Recompose(Resolve(base, Written(c.reference))), c.target)
        << c.reference;
  }
  // A base with an authority and an empty path.
  EXPECT_EQ(Recompose(Resolve(Written("http://a"), Written("g"))),
            "http://a/g");
}

TEST(RequestFormTest, IsAValidUriWithoutFragment) {
  struct Case {
    std::string url;
    std::string form;
  };
  // The scheme is lowered but the host keeps its case. Existing escapes are kept with upper-case
  // hex digits, not decoded: "%7e" becomes "%7E". A blank turns into "%20" in a path but "+" in a
  // query, where "%zz" is no escape and becomes "%25zz". In "x:/a/..//h:port/p", removing the dots
  // leaves "//h:port/p", which would read as an authority, so "/." goes in front.
  const std::vector<Case> kCases = {
      {"HTTP://h/a/./b/../c", "http://h/a/c"},
      {"http://h", "http://h/"},
      {"http://h?x", "http://h/?x"},
      {"http://h/echo#frag", "http://h/echo"},
      {"http://u:p@H:80/x", "http://u:p@H:80/x"},
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/\xC3\xA9%41%7e%2f", "http://h/%C3%A9%41%7E%2F"},
      {"http://h/a\\b/[c]{d}|^`\"<>",
       "http://h/a%5Cb/%5Bc%5D%7Bd%7D%7C%5E%60%22%3C%3E"},
      {"http://h/!$&'()*+,;=:@-._~/", "http://h/!$&'()*+,;=:@-._~/"},
      {"http://h/?q=x y&r=%zz\"\\&s=%c3",
       "http://h/?q=x+y&r=%25zz%22%5C&s=%C3"},
      {"http://h/?a/b?c:@", "http://h/?a/b?c:@"},
      {"http://h/p?", "http://h/p?"},
      // A path that would begin with "//" without an authority.
      {"x:/a/..//h:port/p", "x:/.//h:port/p"},
      {"x:/.//h/p", "x:/.//h/p"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RequestForm(Written(c.url)), c.form) << c.url;
  }
  // The reader refuses a "%" that begins no escape in a path; written out,
  // it stands for itself.
  EXPECT_EQ(RequestForm({.scheme = "http", .authority = "h", .path = "/100%"}),
            "http://h/100%25");
}

TEST(AppendPercentEncodedTest, EscapesOnlyWhenAsked) {
  std::string out;
  // Without keep_escapes the "%" is a plain character, so "%41" comes out as "%2541".
  AppendPercentEncoded(out, "a b%41~/", {.allowed = IsUnreserved});
  EXPECT_EQ(out, "a%20b%2541~%2F");
  // The function appends, so the earlier result has to be cleared first.
  out.clear();
  AppendPercentEncoded(
      out, "a b%4a",
      {.allowed = IsUnreserved, .blank_as_plus = true, .keep_escapes = true});
  EXPECT_EQ(out, "a+b%4A");
}

}  // namespace
}  // namespace varquil::url

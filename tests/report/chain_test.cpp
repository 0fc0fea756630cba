/*
 * Checks what PrintNextIssuer and PrintCert add to the report tree, write to the log and request
 * from the network as they climb from a certificate to its issuers. FakeWorld builds a RunContext
 * whose callbacks answer from its maps and record what was asked; its clock moves only by the
 * durations the answers carry, so time limits are tested without waiting. Walk and ReportTwice run
 * the code with the log captured and return a WalkOutcome, which tables of cases and single tests
 * compare with exact text. Later tests plug in the real decoder through DemoChain or a fixture
 * body. A FakeWorld has to outlive the context and the walk made from it, since both hold its
 * address.
 */
#include "report/chain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "report/name_text.h"
#include "report/print_cert.h"
#include "sources/decode_fixtures.h"
#include "sources/parse_file.h"
#include "support/keep.h"
#include "x509/parse_certificate.h"

// The issuer chain walk against a fake network: the fetcher answers from a
// table of URLs, the decoder maps a body to certificates by name, and the
// trust check trusts a set of subjects. The tests at the end decode real
// bodies with ParseFile instead.

namespace varquil::report {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;
using ::varquil::testing::LogCapture;

// Appended at the top level after a report, so its position in the rendered tree also shows
// whether the code under test left the indentation as it found it.
constexpr char kSeparator[] =
    "-------------------------------------------------";
// The message reappears after "Not trusted by system root CAs: " in the expected trees, so
// changing it means changing those texts too.
const Error kUnknownAuthority{"x509: certificate signed by unknown authority"};

// Builds a name with a single common name attribute. The trust fake in FakeWorld reads exactly
// that position, so a name built another way would not work with it.
x509::Name NameOf(const std::string& common_name) {
  x509::AttributeTypeAndValue cn;
  cn.type = x509::Oid::FromString("2.5.4.3");
  cn.value_tag = 12;  // UTF8String
  cn.value_text = common_name;
  x509::Name name;
  // The outer list holds the relative names and the inner one the attributes of each, so this is
  // one relative name with one attribute, reached as rdns[0][0].
  name.rdns = {{cn}};
  return name;
}

// A certificate record with what the walk reads: names and CA-issuers URLs.
// Equal names make it self-issued.
x509::Certificate Cert(const std::string& subject, const std::string& issuer,
                       std::vector<std::string> issuer_urls = {}) {
  x509::Certificate cert;
  cert.version = 3;
  cert.subject = NameOf(subject);
  cert.issuer = NameOf(issuer);
  // The access record is set even when no URLs are given, so a certificate without an issuer URL
  // has an empty list here. The first member stays empty, as these tests put nothing in it.
  cert.authority_info_access =
      x509::AuthorityInfoAccess{{}, testing::KeepTexts(std::move(issuer_urls))};
  return cert;
}

// What one URL answers.
struct Served {
  // Tested before the status, so when it is set the status and body do not matter. The request
  // still uses up its time.
  std::optional<std::string> fetch_error = {};  // the request fails
  // The cases pin the upper edge of success: 299 goes on to the body, 300 ends the walk as "HTTP
  // 300".
  int status = 200;
  // Surfaces when the body is read, not when the request is made, so the URL is then in both
  // requests and bodies_read.
  std::optional<std::string> read_error = {};  // the body cannot be read
  // "other-root,root" decodes to two certificates, the first of which is used. An empty body
  // decodes without error to no certificate at all.
  std::string body = {};  // certificate names separated by ",", or else
  // How far the request moves the fake clock, reading the body included.
  std::chrono::seconds takes = 0s;
};

// The fake network and decoder, and what the walk asked of them.
struct FakeWorld {
  // Keyed by URL. A URL that has no entry answers with the error "no route to host".
  std::map<std::string, Served> served = {};
  std::map<std::string, x509::Certificate> certificates = {};  // by body
  // Compared with the subject alone, so a certificate counts as trusted whatever its issuer is.
  std::set<std::string> trusted = {};                          // subject CNs
  // Filled before the answer is looked up, so requests that fail are in it too, in the order they
  // were made.
  std::vector<std::string> requests = {};
  // Filled when a response's reader is called, which lets a test show that the body of a refused
  // status is left unread.
  std::vector<std::string> bodies_read = {};
  // The time limit each request was given.
  std::vector<std::chrono::milliseconds> time_limits = {};
  // The walk's clock, which only the requests move.
  std::chrono::steady_clock::time_point clock = {};

  // A walk on this world's clock, which must outlive it.
  ChainWalk NewWalk() {
    // The lambda reads the member afresh at each call, so the walk sees the time that requests
    // have added since it was made.
    return ChainWalk([this] { return clock; });
  }

  // The fakes keep a pointer to this world, which must outlive the context.
  RunContext Context() {
    RunContext context;
    // A fixed day and an environment without variables keep the reports independent of when and
    // where the tests run.
    context.env = {.now = [] { return sys_days{2026y / 1 / 1}; },
                   .get = [](std::string_view) -> std::optional<std::string> {
                     return std::nullopt;
                   }};
    context.fetch_issuer =
        [this](std::string_view url,
               std::chrono::milliseconds time_limit) -> Result<IssuerResponse> {
      // Recording comes first, so that a request which fails below still shows up in the
      // expectations.
      requests.emplace_back(url);
      time_limits.push_back(time_limit);
      auto found = served.find(std::string(url));
      if (found == served.end()) return MakeError("no route to host");
      const Served& answer = found->second;
      // Time passes before the failure is returned. A request that fails after 180 s therefore
      // leaves the walk 180 s less, which the time limit cases rely on.
      clock += answer.takes;
      if (answer.fetch_error) return MakeError(*answer.fetch_error);
      // The reader owns copies of the URL and the answer, because it runs after this call has
      // returned and the view passed in as url may no longer be valid by then.
      return IssuerResponse{.status_code = answer.status,
                            .read_body = [this, url = std::string(url),
                                          answer]() -> Result<Bytes> {
                              // Runs once for each call of the reader, so a body read twice would
                              // appear twice and fail the comparison.
                              bodies_read.push_back(url);
                              if (answer.read_error)
                                return MakeError(*answer.read_error);
                              return Bytes(answer.body.begin(),
                                           answer.body.end());
                            }};
    };
    context.parse_file =
        [this](ByteView data,
               std::string_view password) -> Result<sources::FirstCertificate> {
      EXPECT_EQ(password, "");
      sources::FirstCertificate found_certificates;
      std::string_view rest = AsText(data);
      // Takes one name off the front per round. For "other-root,root" the comma is at 10, so
      // "other-root" is taken and 11 characters are dropped; "root" has no comma left, so it is
      // taken whole and the rest becomes empty, which ends the loop.
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string name(rest.substr(0, comma));
        rest.remove_prefix(comma == rest.npos ? rest.size() : comma + 1);
        auto found = certificates.find(name);
        // One unknown name fails the whole body, even if names before it were found. Tests use
        // this to provoke a decoder error, for example with the body "<html>".
        if (found == certificates.end()) {
          return MakeError("Failed to parse certificate: no certificate in " +
                           name);
        }
        // Keeps the first certificate while the count below goes on rising. The walk needs both:
        // the one to show and the number to decide on its warning.
        if (!found_certificates.certificate) {
          found_certificates.certificate = found->second;
        }
        ++found_certificates.count;
      }
      // For an empty body this is a success with a count of 0 and no certificate. The walk logs
      // that case and ends, whereas it returns a decoder error to its caller.
      return found_certificates;
    };
    context.is_trusted = [this](const x509::Certificate& cert,
                                const Environment&) -> Result<void> {
      // Relies on every subject having at least one attribute, which holds for the certificates
      // that Cert builds.
      if (trusted.contains(cert.subject.rdns[0][0].value_text)) return {};
      return std::unexpected(kUnknownAuthority);
    };
    return context;
  }
};

// Base of all the fixtures here. It switches colours off so that expected trees can be written as
// plain text and CountLines can match the ends of lines.
class ChainTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColours(false); }
  // Colours end up on whatever the test did, so a test that turns them on itself has nothing to
  // undo.
  void TearDown() override { SetColours(true); }
};

// The walk as PrintCert starts it: inside an Issuer section that already
// holds the lines of the certificate below, followed by the separator.
struct WalkOutcome {
  Result<void> result;
  // Rendered after the separator was appended, so expected texts include the separator as their
  // last line.
  std::string tree;
  std::vector<std::string> log;
};

// Calls PrintNextIssuer directly, without a report of the certificate below. The walk is taken by
// value, so each call starts with its own record of fetched URLs; the default one does not use a
// fake clock and serves tests that do not look at time.
WalkOutcome Walk(std::string_view url, bool full_chain,
                 const RunContext& context, ChainWalk walk = ChainWalk()) {
  ReportTree tree;
  tree.Append("Issuer");
  tree.Indent();
  tree.Append("Issuer: CN=Below");
  // Set up just before the call, so the captured lines are those written by the walk.
  LogCapture capture;
  Result<void> result = PrintNextIssuer(url, tree, full_chain, context, walk);
  // Undoes only the one Indent made above. If PrintNextIssuer returned with the tree still
  // indented, the separator would land inside the Issuer section and the comparison would fail.
  tree.Outdent();
  tree.Append(kSeparator);
  return {std::move(result), tree.Render(), capture.Lines()};
}

// One row of the summary-mode table. Fields left out are expectations too: no log lines, no
// requests and no bodies read.
struct SummaryCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters and
  // digits.
  std::string name;
  std::string url;
  // What the network holds for this row. Rows may list a URL that should not be requested, such as
  // root.crt behind an ldap URL, to prove that the walk does not fall back to it.
  std::map<std::string, Served> served = {};
  std::set<std::string> trusted = {};
  std::string tree;
  std::vector<std::string> log = {};
  std::vector<std::string> requests = {};
  std::vector<std::string> bodies_read = {};
};

// The catalogue every case decodes from.
std::map<std::string, x509::Certificate> Catalogue() {
  // The keys are the words a served body is made of. "root" and "other-root" are self-issued and
  // end a chain; "lone" names an issuer but gives no URL. "ring-a" and "ring-b" point at each
  // other, and "mirror" is served from the very URL it names while its issuer name differs, so
  // only the record of fetched URLs can stop it.
  return {
      {"root", Cert("Root", "Root")},
      {"other-root", Cert("Other Root", "Other Root")},
      {"lone", Cert("Lone CA", "Somewhere")},
      {"inter", Cert("Inter", "Root", {"http://ca.test/root.crt"})},
      {"two-urls", Cert("Two URLs", "Root",
                        {"ldap://ca.test/cn=Root", "http://ca.test/root.crt"})},
      {"empty-url", Cert("Empty URL", "Root", {""})},
      {"ring-a", Cert("Ring A", "Ring B", {"http://ca.test/b.crt"})},
      {"ring-b", Cert("Ring B", "Ring A", {"http://ca.test/a.crt"})},
      {"mirror", Cert("Mirror", "Mirror Issuer", {"http://ca.test/m.crt"})},
  };
}

// The tree when the walk adds nothing. "Issuer: CN=Below" is then the last item of its section and
// gets the closing corner; with an issuer after it, the same line gets a branch instead.
const char kOnlyBelow[] = R"(╭─ Issuer
│  ╰─ Issuer: CN=Below
╰─ -------------------------------------------------)";

// The early rows follow the order of the walk's steps: request, status, body, decoding. A failure
// at one step leaves the later ones untouched, so NotFound has a request but no body read although
// its body would decode. The later rows cover how a chain continues and what ends it.
std::vector<SummaryCase> SummaryCases() {
  const std::string a = "http://ca.test/a.crt";
  return {
      {.name = "EmptyUrl", .url = "", .tree = kOnlyBelow},
      {.name = "FetchFails",
       .url = a,
       .served = {{a,
                   {.fetch_error = "dial tcp 127.0.0.1:1: connection "
                                   "refused"}}},
       .tree = kOnlyBelow,
       .log = {"Failed to fetch issuer certificate from http://ca.test/a.crt: "
               "dial tcp 127.0.0.1:1: connection refused"},
       .requests = {a}},
      {.name = "NotFound",
       .url = a,
       .served = {{a, {.status = 404, .body = "root"}}},
       .tree = kOnlyBelow,
       .log = {"Failed to fetch issuer certificate from http://ca.test/a.crt: "
               "HTTP 404"},
       .requests = {a}},
      {.name = "Status300IsAFailure",
       .url = a,
       .served = {{a, {.status = 300, .body = "root"}}},
       .tree = kOnlyBelow,
       .log = {"Failed to fetch issuer certificate from http://ca.test/a.crt: "
               "HTTP 300"},
       .requests = {a}},
      {.name = "Status299GoesOn",
       .url = a,
       .served = {{a, {.status = 299, .body = "root"}}},
       .trusted = {"Root"},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Trusted by system root CAs
│     ├─ Subject: CN=Root
│     ╰─ Trusted Root CA
╰─ -------------------------------------------------)",
       .requests = {a},
       .bodies_read = {a}},
      {.name = "BodyUnreadable",
       .url = a,
       .served = {{a, {.read_error = "unexpected EOF"}}},
       .tree = kOnlyBelow,
       .log = {"Failed to read body from http://ca.test/a.crt: unexpected "
               "EOF"},
       .requests = {a},
       .bodies_read = {a}},
      {.name = "NoCertificateInBody",
       .url = a,
       .served = {{a, {.body = ""}}},
       .tree = kOnlyBelow,
       .log = {"Failed to parse issuer certificate from http://ca.test/a.crt"},
       .requests = {a},
       .bodies_read = {a}},
      {.name = "MultipleCertificatesFirstUsed",
       .url = a,
       .served = {{a, {.body = "other-root,root"}}},
       .trusted = {"Root"},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│     ├─ Subject: CN=Other Root
│     ╰─ Self-signed certificate
╰─ -------------------------------------------------)",
       .log = {"Warning: Multiple certificates found at http://ca.test/a.crt, "
               "using the first one"},
       .requests = {a},
       .bodies_read = {a}},
      {.name = "IssuerWithoutUrl",
       .url = a,
       .served = {{a, {.body = "lone"}}},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│     ╰─ Subject: CN=Lone CA
╰─ -------------------------------------------------)",
       .requests = {a},
       .bodies_read = {a}},
      {.name = "IntermediateThenTrustedRoot",
       .url = a,
       .served = {{a, {.body = "inter"}},
                  {"http://ca.test/root.crt", {.body = "root"}}},
       .trusted = {"Inter", "Root"},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Trusted by system root CAs
│     ├─ Subject: CN=Inter
│     ╰─ Issuer Certificate
│        ├─ Trusted by system root CAs
│        ├─ Subject: CN=Root
│        ╰─ Trusted Root CA
╰─ -------------------------------------------------)",
       .requests = {a, "http://ca.test/root.crt"},
       .bodies_read = {a, "http://ca.test/root.crt"}},
      {.name = "OnlyTheFirstUrlIsFollowed",
       .url = a,
       .served = {{a, {.body = "two-urls"}},
                  {"ldap://ca.test/cn=Root",
                   {.fetch_error = "unsupported protocol scheme \"ldap\""}},
                  {"http://ca.test/root.crt", {.body = "root"}}},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│     ╰─ Subject: CN=Two URLs
╰─ -------------------------------------------------)",
       .log =
           {"Failed to fetch issuer certificate from ldap://ca.test/cn=Root: "
            "unsupported protocol scheme \"ldap\""},
       .requests = {a, "ldap://ca.test/cn=Root"},
       .bodies_read = {a}},
      {.name = "EmptyUrlOfAnIssuer",
       .url = a,
       .served = {{a, {.body = "empty-url"}}},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│     ╰─ Subject: CN=Empty URL
╰─ -------------------------------------------------)",
       .requests = {a},
       .bodies_read = {a}},
      {.name = "TwoCertificatesNamingEachOther",
       .url = a,
       .served = {{a, {.body = "ring-a"}},
                  {"http://ca.test/b.crt", {.body = "ring-b"}}},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│     ├─ Subject: CN=Ring A
│     ╰─ Issuer Certificate
│        ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│        ╰─ Subject: CN=Ring B
╰─ -------------------------------------------------)",
       .log = {"Stopping the issuer chain walk at http://ca.test/a.crt: this "
               "URL was already fetched for this certificate"},
       .requests = {a, "http://ca.test/b.crt"},
       .bodies_read = {a, "http://ca.test/b.crt"}},
      {.name = "CertificateServingItself",
       .url = "http://ca.test/m.crt",
       .served = {{"http://ca.test/m.crt", {.body = "mirror"}}},
       .tree = R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│     ╰─ Subject: CN=Mirror
╰─ -------------------------------------------------)",
       .log = {"Stopping the issuer chain walk at http://ca.test/m.crt: this "
               "URL was already fetched for this certificate"},
       .requests = {"http://ca.test/m.crt"},
       .bodies_read = {"http://ca.test/m.crt"}},
      // A URL is any IA5 text: its control characters, and those of the
      // error that quotes it, must not reach the terminal.
      {.name = "ControlCharactersInLogLines",
       .url = "http://ca.test/\x1b[2J\nforged",
       .served = {{"http://ca.test/\x1b[2J\nforged",
                   {.fetch_error = "bad URL \"\x1b[2J\""}}},
       .tree = kOnlyBelow,
       .log = {"Failed to fetch issuer certificate from "
               "http://ca.test/\uFFFD[2J\uFFFDforged: bad URL "
               "\"\uFFFD[2J\""},
       .requests = {"http://ca.test/\x1b[2J\nforged"}},
  };
}

// GoogleTest finds this overload by argument type and prints the row's name in messages instead of
// the bytes of the struct.
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.name; }

// Joins the colour handling of ChainTest with a SummaryCase parameter.
class SummaryTest : public ChainTest,
                    public ::testing::WithParamInterface<SummaryCase> {};

// Runs one row in summary mode and compares everything that can be observed: tree, log, requests
// and bodies read.
TEST_P(SummaryTest, TreeLogAndRequests) {
  const SummaryCase& c = GetParam();
  FakeWorld world{
      .served = c.served, .certificates = Catalogue(), .trusted = c.trusted};
  RunContext context = world.Context();
  const WalkOutcome outcome =
      Walk(c.url, /*full_chain=*/false, context, world.NewWalk());
  // Holds for every row, including those with failed downloads: not getting an issuer ends the
  // walk with a log line and is not an error for the caller.
  EXPECT_TRUE(outcome.result.has_value());
  EXPECT_EQ(outcome.tree, c.tree);
  EXPECT_EQ(outcome.log, c.log);
  // The exact list also proves what was not asked for. In the ring case a.crt appears once, so the
  // loop is noticed before a second request goes out.
  EXPECT_EQ(world.requests, c.requests);
  EXPECT_EQ(world.bodies_read, c.bodies_read);
}

INSTANTIATE_TEST_SUITE_P(Walk, SummaryTest, ::testing::ValuesIn(SummaryCases()),
                         [](const ::testing::TestParamInfo<SummaryCase>& row) {
                           // The generator must give names that are unique and free of spaces and
                           // punctuation, or GoogleTest rejects them.
                           return row.param.name;
                         });

// Green text (32) marks a trusted issuer and a red background (41) an untrusted one. Only Inter is
// trusted, so one run shows both, and the self-issued Root is labelled "Self-signed certificate"
// in red instead of "Trusted Root CA".
TEST_F(ChainTest, SummaryColours) {
  // SetUp has already switched colours off, so they have to be turned on again before the walk.
  SetColours(true);
  FakeWorld world{.served = {{"http://ca.test/a.crt", {.body = "inter"}},
                             {"http://ca.test/root.crt", {.body = "root"}}},
                  .certificates = Catalogue(),
                  .trusted = {"Inter"}};
  RunContext context = world.Context();
  EXPECT_EQ(Walk("http://ca.test/a.crt", false, context, world.NewWalk()).tree,
            "╭─ Issuer\n"
            "│  ├─ Issuer: CN=Below\n"
            "│  ╰─ Issuer Certificate\n"
            "│     ├─ \x1b[32mTrusted by system root CAs\x1b[0m\n"
            "│     ├─ Subject: CN=Inter\n"
            "│     ╰─ Issuer Certificate\n"
            "│        ├─ \x1b[41mNot trusted by system root CAs: x509: "
            "certificate signed by unknown authority\x1b[0m\n"
            "│        ├─ Subject: CN=Root\n"
            "│        ╰─ \x1b[41mSelf-signed certificate\x1b[0m\n"
            "╰─ -------------------------------------------------");
}

// A chain of `length` certificates above the one below: ca1 is fetched from
// http://ca.test/1.crt, and so on; the last is a trusted root.
FakeWorld LongChain(int length) {
  // With a length of 3, CA 1 names CA 2 and the URL 2.crt, CA 2 names CA 3 and 3.crt, and CA 3
  // names itself and has no URL.
  FakeWorld world;
  for (int i = 1; i <= length; ++i) {
    const std::string name = "ca" + std::to_string(i);
    const std::string url = "http://ca.test/" + std::to_string(i) + ".crt";
    world.served[url] = {.body = name};
    // The last certificate gets equal names and no URL, which makes it the end of the chain; each
    // other one points to the number after its own.
    world.certificates[name] =
        i == length
            ? Cert("CA " + std::to_string(i), "CA " + std::to_string(i))
            : Cert("CA " + std::to_string(i), "CA " + std::to_string(i + 1),
                   {"http://ca.test/" + std::to_string(i + 1) + ".crt"});
  }
  // Only the last subject is trusted, so the certificates on the way up are shown as not trusted
  // and the walk is seen to go on past them.
  world.trusted.insert("CA " + std::to_string(length));
  return world;
}

// Counts the lines that end in line_end. Matching the end keeps "Subject: CN=CA 3" from also
// counting "Subject: CN=CA 32", which a plain substring search would do.
int CountLines(const std::string& text, std::string_view line_end) {
  int count = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t lf = rest.find('\n');
    // On the last line there is no line feed and lf is npos, so substr takes all that remains and
    // the line is still counted.
    if (rest.substr(0, lf).ends_with(line_end)) ++count;
    // Drops the line together with its line feed, or everything when none is left, so the loop
    // ends.
    rest.remove_prefix(lf == rest.npos ? rest.size() : lf + 1);
  }
  return count;
}

// One chain length in one mode, with the number of issuers expected to be shown. Summary and
// full-chain mode must agree on the limit.
struct LevelsCase {
  bool full_chain;
  int length;
  // Also the expected number of requests, since each issuer shown took one download.
  int shown;  // "Issuer Certificate" items
  std::vector<std::string> log = {};
};

void PrintTo(const LevelsCase& c, std::ostream* out) {
  *out << (c.full_chain ? "full chain of " : "summary of ") << c.length;
}

// Gives the level tests the plain-text trees that CountLines depends on.
class LevelsTest : public ChainTest,
                   public ::testing::WithParamInterface<LevelsCase> {};

// Issuers appended above the top-level certificate stop at 32; a chain that
// ends at the 32nd is complete, and the bound holds in both modes.
TEST_P(LevelsTest, AtMost32IssuersAboveTheTopLevelCertificate) {
  const LevelsCase& c = GetParam();
  FakeWorld world = LongChain(c.length);
  RunContext context = world.Context();
  const WalkOutcome outcome =
      Walk("http://ca.test/1.crt", c.full_chain, context, world.NewWalk());
  EXPECT_TRUE(outcome.result.has_value());
  EXPECT_EQ(CountLines(outcome.tree, "─ Issuer Certificate"), c.shown);
  // With 40 certificates this is 32 and not 33: the limit is tested before the next URL is
  // requested, and the log names 33.crt as the place where the walk stopped.
  EXPECT_EQ(std::ssize(world.requests), c.shown);
  EXPECT_EQ(outcome.log, c.log);
  // Subject of the highest issuer that should be shown, CA 32 for a chain of 40. Finding it once
  // shows that the walk reached the limit without repeating a level.
  const std::string top = "Subject: CN=CA " + std::to_string(c.shown);
  EXPECT_EQ(CountLines(outcome.tree, top), 1) << top;
  // The root is the last certificate, so it is within reach only up to a length of 32. At 33 the
  // walk stops just below it and no root line may appear.
  EXPECT_EQ(CountLines(outcome.tree, "Trusted Root CA"),
            c.length <= 32 ? 1 : 0);
}

// A length of 32 fits exactly and must log nothing; 33 is the first that does not fit, and 40 is
// well past it.
INSTANTIATE_TEST_SUITE_P(
    Walk, LevelsTest,
    ::testing::Values(
        LevelsCase{false, 32, 32, {}}, LevelsCase{true, 32, 32, {}},
        LevelsCase{false,
                   40,
                   32,
                   {"Stopping the issuer chain walk at http://ca.test/33.crt: "
                    "32 issuer levels reached"}},
        LevelsCase{true,
                   33,
                   32,
                   {"Stopping the issuer chain walk at http://ca.test/33.crt: "
                    "32 issuer levels reached"}}),
    [](const ::testing::TestParamInfo<LevelsCase>& row) {
      // Mode and length together keep the names apart, as in Summary32 and FullChain32.
      return std::string(row.param.full_chain ? "FullChain" : "Summary") +
             std::to_string(row.param.length);
    });

// Each issuer is a child of the one below it, so its lines start three columns further in. CA 1
// and CA 2 are untrusted here, which does not stop the walk.
TEST_F(ChainTest, LevelsNestOneDeeperPerIssuer) {
  FakeWorld world = LongChain(3);
  RunContext context = world.Context();
  EXPECT_EQ(Walk("http://ca.test/1.crt", false, context, world.NewWalk()).tree,
            R"(╭─ Issuer
│  ├─ Issuer: CN=Below
│  ╰─ Issuer Certificate
│     ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│     ├─ Subject: CN=CA 1
│     ╰─ Issuer Certificate
│        ├─ Not trusted by system root CAs: x509: certificate signed by unknown authority
│        ├─ Subject: CN=CA 2
│        ╰─ Issuer Certificate
│           ├─ Trusted by system root CAs
│           ├─ Subject: CN=CA 3
│           ╰─ Trusted Root CA
╰─ -------------------------------------------------)");
}

// Full-chain mode shows each issuer through PrintCert one level below its
// "Issuer Certificate", and PrintCert of an issuer keeps the walk's record.
TEST_F(ChainTest, FullChainLoopEndsWithItsReportsComplete) {
  // Ring B's URL leads back to a.crt, which was fetched for Ring A. If PrintCert began a new
  // record for each issuer, this second visit would go unnoticed.
  FakeWorld world{.served = {{"http://ca.test/a.crt", {.body = "ring-a"}},
                             {"http://ca.test/b.crt", {.body = "ring-b"}}},
                  .certificates = Catalogue()};
  RunContext context = world.Context();
  const WalkOutcome outcome =
      Walk("http://ca.test/a.crt", true, context, world.NewWalk());
  EXPECT_TRUE(outcome.result.has_value());
  EXPECT_EQ(outcome.log,
            std::vector<std::string>{
                "Stopping the issuer chain walk at http://ca.test/a.crt: this "
                "URL was already fetched for this certificate"});
  // One full report for each ring member and none for a third round.
  EXPECT_EQ(CountLines(outcome.tree, "─ Certificate Information"), 2);
  EXPECT_EQ(CountLines(outcome.tree,
                       "─ Not trusted by system root CAs: "
                       "x509: certificate signed by unknown "
                       "authority"),
            2);
  // Summary mode prints a hint that ends in "chain flag". It has no place in a report that already
  // shows the full chain.
  EXPECT_EQ(CountLines(outcome.tree, "chain flag"), 0);
  // Pins the nesting: the issuer's report opens one level below "Issuer Certificate", with the
  // trust line placed ahead of the version.
  EXPECT_THAT(
      outcome.tree,
      ::testing::HasSubstr("│  ╰─ Issuer Certificate\n"
                           "│     ├─ Certificate Information\n"
                           "│     │  ├─ Not trusted by system root CAs: x509: "
                           "certificate signed by unknown authority\n"
                           "│     │  ├─ Version: 3\n"
                           "│     │  ├─ Subject: CN=Ring A\n"));
  // Ring B's Issuer section is the last thing shown, with its own lines.
  EXPECT_THAT(outcome.tree,
              ::testing::EndsWith(
                  "│           ├─ Misc\n"
                  "│           ╰─ Issuer\n"
                  "│              ├─ Issuer: CN=Ring A\n"
                  "│              ╰─ Issuing Certificate URL: "
                  "[http://ca.test/a.crt]\n"
                  "╰─ -------------------------------------------------"));
}

// `leaf` reported as two top-level items of one run, each with the chain
// above it and, as the driver gives it, a walk of its own.
WalkOutcome ReportTwice(const x509::Certificate& leaf, FakeWorld& world,
                        const RunContext& context) {
  // Both reports go into one tree and one log capture, so repeated or missing lines across the two
  // can be counted together.
  ReportTree tree;
  LogCapture capture;
  Result<void> result;
  // A default result counts as success, so the first round runs; after a failure the loop ends and
  // that error is what gets returned.
  for (int item = 0; item < 2 && result; ++item) {
    // Made inside the loop on purpose. One walk shared by both rounds would still know the URLs of
    // the first, and would have less time left for the second.
    ChainWalk walk = world.NewWalk();
    result = PrintCert(leaf, tree, false, true, context, walk);
    tree.Append(kSeparator);
  }
  return {std::move(result), tree.Render(), capture.Lines()};
}

// Each top-level certificate starts its own walk: the same URL is fetched
// again (nothing is cached) and is no loop.
TEST_F(ChainTest, EveryTopLevelCertificateWalksAfresh) {
  // "lone" carries no URL, so each report makes exactly one request and the two entries can only
  // come from the two separate reports.
  FakeWorld world{.served = {{"http://ca.test/a.crt", {.body = "lone"}}},
                  .certificates = Catalogue()};
  RunContext context = world.Context();
  const x509::Certificate leaf =
      Cert("Leaf", "Lone CA", {"http://ca.test/a.crt"});
  const WalkOutcome outcome = ReportTwice(leaf, world, context);
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.log, std::vector<std::string>{});
  EXPECT_EQ(world.requests,
            std::vector<std::string>(2, "http://ca.test/a.crt"));
  EXPECT_EQ(CountLines(outcome.tree, "Subject: CN=Lone CA"), 2);
}

// A chain of eight certificates with given request durations, and the time limit each request
// should receive.
struct TimeLimitCase {
  std::string name;
  bool full_chain;
  // How long each of the requests for 1.crt, 2.crt, ... takes.
  std::vector<std::chrono::seconds> takes;
  // The request for this one fails, after its time.
  std::optional<int> failing = std::nullopt;
  // Issuers shown before the time ran out or a request failed; these must stay in the report.
  int shown;  // "Issuer Certificate" items
  // One entry per request made, so its length also says where the requests stop.
  std::vector<std::chrono::milliseconds> time_limits;
  std::vector<std::string> log = {};
};

void PrintTo(const TimeLimitCase& c, std::ostream* out) { *out << c.name; }

// Supplies the rows below with the same colour-free trees as the other suites.
class TimeLimitTest : public ChainTest,
                      public ::testing::WithParamInterface<TimeLimitCase> {};

// The walk above one certificate has 300 s, counted from its first request
// on the walk's clock: each request gets what is left as its own limit, and
// once nothing is left the walk stops like at its other bounds, keeping
// what it has shown.
TEST_P(TimeLimitTest, WalkStopsWhenItsTimeIsUp) {
  // Eight certificates are as many as the longest row has durations, so each duration lands on a
  // URL that exists.
  const TimeLimitCase& c = GetParam();
  FakeWorld world = LongChain(8);
  for (size_t i = 0; i < c.takes.size(); ++i) {
    const std::string url = "http://ca.test/" + std::to_string(i + 1) + ".crt";
    world.served[url].takes = c.takes[i];
    // An empty optional is unequal to every number, so rows without a failing request never enter
    // this branch.
    if (c.failing == static_cast<int>(i + 1)) {
      // The certificate stays in the entry, but the fetch error takes precedence over it.
      world.served[url].fetch_error = "Get \"" + url + "\": timed out";
    }
  }
  // The clock already stands at an hour, far beyond 300 s. A limit measured from the clock's zero,
  // not from the first request, would stop every row at once.
  world.clock += 1h;  // any start will do
  RunContext context = world.Context();
  const WalkOutcome outcome =
      Walk("http://ca.test/1.crt", c.full_chain, context, world.NewWalk());
  EXPECT_TRUE(outcome.result.has_value());
  EXPECT_EQ(CountLines(outcome.tree, "─ Issuer Certificate"), c.shown);
  // With three requests of 100 s the limits are 300, 200 and 100 s. Nothing is left after the
  // third, so 4.crt is not requested and has no entry.
  EXPECT_EQ(world.time_limits, c.time_limits);
  EXPECT_EQ(outcome.log, c.log);
}

// Durations of 120 s and 180 s use up the 300 s exactly, so the failed second request is followed
// by a line about the limit. With 120 s and 10 s there are 170 s left and the failure stands
// alone. Eight requests of 37 s take 296 s; the last still gets 300 - 7 * 37 = 41 s, and the root
// then ends the chain in time.
INSTANTIATE_TEST_SUITE_P(
    Walk, TimeLimitTest,
    ::testing::Values(
        TimeLimitCase{
            .name = "SummaryRunsOutBetweenRequests",
            .full_chain = false,
            .takes = {100s, 100s, 100s, 1s},
            .shown = 3,
            .time_limits = {300s, 200s, 100s},
            .log = {"Stopping the issuer chain walk at http://ca.test/4.crt: "
                    "300 s time limit reached"}},
        TimeLimitCase{
            .name = "FullChainRunsOutBetweenRequests",
            .full_chain = true,
            .takes = {250s, 50s},
            .shown = 2,
            .time_limits = {300s, 50s},
            .log = {"Stopping the issuer chain walk at http://ca.test/3.crt: "
                    "300 s time limit reached"}},
        TimeLimitCase{
            .name = "RequestCutShortByTheLimit",
            .full_chain = false,
            .takes = {120s, 180s},
            .failing = 2,
            .shown = 1,
            .time_limits = {300s, 180s},
            .log = {"Failed to fetch issuer certificate from "
                    "http://ca.test/2.crt: Get \"http://ca.test/2.crt\": "
                    "timed out",
                    "Stopping the issuer chain walk at http://ca.test/2.crt: "
                    "300 s time limit reached"}},
        TimeLimitCase{.name = "FailureWithTimeLeftSaysNoMore",
                      .full_chain = false,
                      .takes = {120s, 10s},
                      .failing = 2,
                      .shown = 1,
                      .time_limits = {300s, 180s},
                      .log = {"Failed to fetch issuer certificate from "
                              "http://ca.test/2.crt: Get "
                              "\"http://ca.test/2.crt\": timed out"}},
        TimeLimitCase{
            .name = "ChainWithinTheLimit",
            .full_chain = false,
            .takes = {37s, 37s, 37s, 37s, 37s, 37s, 37s, 37s},
            .shown = 8,
            .time_limits = {300s, 263s, 226s, 189s, 152s, 115s, 78s, 41s}}),
    [](const ::testing::TestParamInfo<TimeLimitCase>& row) {
      return row.param.name;
    });

// Every top-level certificate's walk has its own 300 s.
TEST_F(ChainTest, EveryTopLevelCertificateHasItsOwnTime) {
  // The first request takes 200 s and leaves 100 s for the second. The fake lets that one run for
  // 200 s as well, but Root has no further URL, so no line about the limit follows. The second
  // report must begin at 300 s again even though 400 s have passed on the shared clock.
  FakeWorld world{
      .served = {{"http://ca.test/a.crt", {.body = "inter", .takes = 200s}},
                 {"http://ca.test/root.crt", {.body = "root", .takes = 200s}}},
      .certificates = Catalogue()};
  RunContext context = world.Context();
  const x509::Certificate leaf =
      Cert("Leaf", "Inter", {"http://ca.test/a.crt"});
  const WalkOutcome outcome = ReportTwice(leaf, world, context);
  ASSERT_TRUE(outcome.result);
  EXPECT_EQ(outcome.log, std::vector<std::string>{});
  // The outer parentheses are needed because the macro would otherwise take the commas between the
  // braces as separate arguments.
  EXPECT_EQ(world.time_limits,
            (std::vector<std::chrono::milliseconds>{300s, 100s, 300s, 100s}));
  EXPECT_EQ(CountLines(outcome.tree, "Subject: CN=Root"), 2);
}

TEST_F(ChainTest, NoFetcherDownloadsNothing) {
  FakeWorld world{.certificates = Catalogue()};
  RunContext context = world.Context();
  // Context has installed the fake fetcher, so it is cleared afterwards. Without one, the walk
  // adds no item and says nothing in the log, even though it was given a URL.
  context.fetch_issuer = nullptr;
  const WalkOutcome outcome =
      Walk("http://ca.test/a.crt", false, context, world.NewWalk());
  EXPECT_EQ(outcome.tree, kOnlyBelow);
  EXPECT_EQ(outcome.log, std::vector<std::string>{});
}

// The decoder's error is fatal: it comes back up unchanged through every
// level, in both modes and through PrintCert, and nothing is appended or
// logged after it.
TEST_F(ChainTest, DecoderErrorIsReturnedUnchanged) {
  // The leaf's issuer decodes and is shown, then the body of root.crt fails. The error thus has to
  // travel up through a level that had succeeded.
  for (const bool full_chain : {false, true}) {
    SCOPED_TRACE(full_chain ? "full chain" : "summary");
    FakeWorld world{.served = {{"http://ca.test/a.crt", {.body = "inter"}},
                               {"http://ca.test/root.crt", {.body = "<html>"}}},
                    .certificates = Catalogue()};
    RunContext context = world.Context();
    const x509::Certificate leaf =
        Cert("Leaf", "Inter", {"http://ca.test/a.crt"});
    ReportTree tree;
    ChainWalk walk = world.NewWalk();
    LogCapture capture;
    const Result<void> result =
        PrintCert(leaf, tree, full_chain, true, context, walk);
    // Stops the test on success, since the error below may only be read from a failed result.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "Failed to parse certificate: no certificate in <html>");
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{});
    const std::string shown = tree.Render();
    // Inter was appended before the failure and stays; no empty item may be opened for the issuer
    // that could not be decoded.
    EXPECT_EQ(CountLines(shown, "─ Issuer Certificate"), 1);
    // No separator is appended in this test, so the tree ends with the last line written before
    // the error: Inter's issuer URL in full-chain mode, its subject in the summary.
    EXPECT_TRUE(shown.ends_with(full_chain ? "Issuing Certificate URL: "
                                             "[http://ca.test/root.crt]"
                                           : "Subject: CN=Inter"))
        << shown;
  }
}

// The summary example: a leaf, its intermediate and a trusted root, the
// issuers served as DER at the URLs the certificates carry.
x509::Certificate LoadReportFixture(const std::string& name, Bytes* der) {
  // VARQUIL_SOURCE_DIR is defined by the build, so the fixtures are found whatever directory the
  // tests run from.
  const std::string path =
      std::string(VARQUIL_SOURCE_DIR) + "/tests/report/fixtures/" + name;
  // Binary mode keeps the DER bytes unaltered on platforms that translate line ends. If the file
  // cannot be opened, der ends up empty.
  std::ifstream file(path, std::ios::binary);
  *der = Bytes(std::istreambuf_iterator<char>(file), {});
  Result<x509::Certificate> cert = x509::ParseCertificate(*der);
  // An EXPECT, because an ASSERT cannot be used in a function that returns a value. The path in
  // the message points to the fixture that is missing or broken.
  EXPECT_TRUE(cert.has_value()) << path;
  return cert.value_or(x509::Certificate{});
}

// Holds a context whose fetcher captures this object's address, so it has to stay where it was
// built; copying or moving it would leave the fetcher writing to the old one.
struct DemoChain {
  x509::Certificate leaf;
  RunContext context;
  // The URLs asked for, in order. The tests compare them with the two that the leaf and the
  // intermediate carry.
  std::vector<std::string> requests;

  DemoChain() {
    Bytes leaf_der, inter_der, root_der;
    // Only the leaf is kept as a certificate. The other two are parsed just to check the fixtures,
    // since the walk receives their bytes and decodes them itself.
    leaf = LoadReportFixture("demo_leaf.der", &leaf_der);
    LoadReportFixture("demo_intermediate.der", &inter_der);
    LoadReportFixture("demo_root.der", &root_der);
    // The lambda below takes a copy of this map, so the bodies remain available after the
    // constructor has returned.
    std::map<std::string, Bytes> served = {
        {"http://127.0.0.1:9/demo-intermediate.crt", inter_der},
        {"http://127.0.0.1:9/demo-root.crt", root_der}};
    // Lies between the leaf's 2025-06-01 and 2026-06-01, so the expected "Currently Valid" does
    // not depend on the day of the run.
    context.env = {.now = [] { return sys_days{2026y / 1 / 1}; },
                   .get = [](std::string_view) -> std::optional<std::string> {
                     return std::nullopt;
                   }};
    context.fetch_issuer =
        [this, served](std::string_view url,
                       std::chrono::milliseconds) -> Result<IssuerResponse> {
      requests.emplace_back(url);
      auto found = served.find(std::string(url));
      // A request for a URL other than the two served fails, which would put a line in the log and
      // change the tree.
      if (found == served.end()) return MakeError("connection refused");
      return IssuerResponse{
          .status_code = 200,
          .read_body = [body = found->second] { return Result<Bytes>(body); }};
    };
    // The real decoder, so these examples cover the path from DER bytes to report lines.
    context.parse_file = sources::ParseFirstCertificate;
    // Only the leaf fails, as its intermediate is not in the store.
    context.is_trusted = [](const x509::Certificate& cert,
                            const Environment&) -> Result<void> {
      // Compares the whole name text, which works because the leaf's subject has nothing but a
      // common name.
      if (NameText(cert.subject) == "CN=Demo Leaf") {
        return std::unexpected(kUnknownAuthority);
      }
      return {};
    };
  }
};

// The complete report of a leaf in summary mode. Trust lines appear under the issuers and not in
// the leaf's own section, and the --chain hint comes before the first issuer.
TEST_F(ChainTest, SummaryExample) {
  DemoChain demo;
  ReportTree tree;
  LogCapture capture;
  ChainWalk walk;
  ASSERT_TRUE(PrintCert(demo.leaf, tree, false, true, demo.context, walk));
  tree.Append(kSeparator);
  EXPECT_EQ(tree.Render(), R"(╭─ Certificate Information
│  ├─ Version: 3
│  ├─ Subject: CN=Demo Leaf
│  ├─ Serial Number: 77
│  ╰─ Is CA: false
├─ Validity
│  ├─ Currently Valid
│  ├─ Not Before: 2025-06-01 00:00:00 +0000 UTC
│  ╰─ Not After: 2026-06-01 00:00:00 +0000 UTC
├─ Algorithms
│  ├─ Signature Algorithm: ECDSA-SHA256
│  ╰─ Public Key Algorithm: ECDSA
├─ SANs
│  ╰─ DNS Names
│     ├─ leaf.demo.test
│     ╰─ www.leaf.demo.test
├─ Misc
│  ╰─ OCSP Servers
│     ╰─ http://127.0.0.1:9/ocsp
├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [http://127.0.0.1:9/demo-intermediate.crt]
│  ├─ To fetch the full chain, use the --chain flag
│  ╰─ Issuer Certificate
│     ├─ Trusted by system root CAs
│     ├─ Subject: CN=Demo Intermediate CA,O=Demo Org,C=DE
│     ╰─ Issuer Certificate
│        ├─ Trusted by system root CAs
│        ├─ Subject: CN=Demo Root CA,O=Demo Org,C=DE
│        ╰─ Trusted Root CA
╰─ -------------------------------------------------)");
  // A chain fetched up to its trusted root leaves nothing to warn about.
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{});
  EXPECT_EQ(demo.requests, (std::vector<std::string>{
                               "http://127.0.0.1:9/demo-intermediate.crt",
                               "http://127.0.0.1:9/demo-root.crt"}));
}

// The same chain in full-chain mode. Only the two places that differ in structure are compared:
// where the intermediate's report begins and the root's report at the end.
TEST_F(ChainTest, FullChainExample) {
  DemoChain demo;
  ReportTree tree;
  ChainWalk walk;
  ASSERT_TRUE(PrintCert(demo.leaf, tree, true, true, demo.context, walk));
  tree.Append(kSeparator);
  const std::string shown = tree.Render();
  EXPECT_THAT(shown, ::testing::HasSubstr(R"(├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [http://127.0.0.1:9/demo-intermediate.crt]
│  ╰─ Issuer Certificate
│     ├─ Certificate Information
│     │  ├─ Trusted by system root CAs
│     │  ├─ Version: 3
│     │  ├─ Subject: CN=Demo Intermediate CA,O=Demo Org,C=DE
)"));
  // The root's report ends in Misc with "Trusted Root CA" and has no Issuer section. In summary
  // mode that line stands directly under the root's item instead.
  EXPECT_THAT(shown, ::testing::EndsWith(R"(│     ╰─ Issuer
│        ├─ Issuer: CN=Demo Root CA,O=Demo Org,C=DE
│        ├─ Issuing Certificate URL: [http://127.0.0.1:9/demo-root.crt]
│        ╰─ Issuer Certificate
│           ├─ Certificate Information
│           │  ├─ Trusted by system root CAs
│           │  ├─ Version: 3
│           │  ├─ Subject: CN=Demo Root CA,O=Demo Org,C=DE
│           │  ├─ Serial Number: 4096
│           │  ╰─ Is CA: true
│           ├─ Validity
│           │  ├─ Currently Valid
│           │  ├─ Not Before: 2020-01-01 00:00:00 +0000 UTC
│           │  ╰─ Not After: 2040-01-01 00:00:00 +0000 UTC
│           ├─ Algorithms
│           │  ├─ Signature Algorithm: SHA256-RSA
│           │  ╰─ Public Key Algorithm: RSA
│           ├─ SANs
│           │  ╰─ No Subject Alternate Names present
│           ╰─ Misc
│              ╰─ Trusted Root CA
╰─ -------------------------------------------------)"));
  EXPECT_EQ(CountLines(shown, "chain flag"), 0);
}

// Bodies in the forms ParseFile reads, from the decoding fixtures.
struct BodyCase {
  // Name of a decoding fixture, also used to build the test's name.
  std::string file;
  // Subject of the first certificate in the file, the one the walk is expected to show.
  std::string subject;
  // True for the bodies with more than one certificate, for which the walk must log its warning.
  bool several = false;
};

void PrintTo(const BodyCase& c, std::ostream* out) { *out << c.file; }

// Runs each encoded form through the same walk, again with colours off.
class BodyFormTest : public ChainTest,
                     public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyFormTest, DecodedByParseFile) {
  const BodyCase& c = GetParam();
  // The fetcher and the body reader refer to this variable, which is fine because Walk finishes
  // before it goes out of scope.
  const Bytes body = ::varquil::testing::ReadFixture(c.file);
  RunContext context;
  context.fetch_issuer =
      [&body](std::string_view,
              std::chrono::milliseconds) -> Result<IssuerResponse> {
    return IssuerResponse{.status_code = 200,
                          .read_body = [&body] { return Result<Bytes>(body); }};
  };
  // Takes the place of the fake that splits names at commas, so the form of the body has to be
  // recognised by the real code.
  context.parse_file = sources::ParseFirstCertificate;
  context.is_trusted = [](const x509::Certificate&, const Environment&) {
    return Result<void>(std::unexpected(kUnknownAuthority));
  };
  // Uses the default walk, since this test does not look at time.
  const WalkOutcome outcome = Walk("http://ca.test/a.crt", false, context);
  ASSERT_TRUE(outcome.result.has_value()) << outcome.result.error().message;
  EXPECT_THAT(outcome.tree, ::testing::HasSubstr("│  ╰─ Issuer Certificate\n"));
  EXPECT_THAT(outcome.tree, ::testing::HasSubstr("Subject: " + c.subject));
  // The single-certificate forms must leave the log empty, which also rules out a failed fetch
  // further up.
  EXPECT_EQ(outcome.log,
            c.several ? std::vector<std::string>{"Warning: Multiple "
                                                 "certificates found at "
                                                 "http://ca.test/a.crt, using "
                                                 "the first one"}
                      : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Walk, BodyFormTest,
    ::testing::Values(BodyCase{"inter.der", "CN=Varquil Test Intermediate"},
                      BodyCase{"inter.pem", "CN=Varquil Test Intermediate"},
                      BodyCase{"leaf.b64", "CN=leaf.varquil.test"},
                      BodyCase{"p7.der", "CN=leaf.varquil.test", true},
                      BodyCase{"p7.ber", "CN=leaf.varquil.test", true}),
    [](const ::testing::TestParamInfo<BodyCase>& row) {
      // Drops the dot from the file name, as GoogleTest allows no punctuation there: "inter.der"
      // becomes "interder" and "p7.ber" becomes "p7ber".
      std::string name;
      for (char ch : row.param.file) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // may hold.
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
      }
      return name;
    });

// An error page served with status 200 holds no certificate: ParseFile's
// fatal error comes back as it is.
TEST_F(ChainTest, HtmlPageIsFatal) {
  // Decoding fails before an issuer can be checked for trust, so this context is given no trust
  // check.
  const std::string page = "<html><body>Not here</body></html>\n";
  const Bytes body(page.begin(), page.end());
  RunContext context;
  context.fetch_issuer =
      [&body](std::string_view,
              std::chrono::milliseconds) -> Result<IssuerResponse> {
    return IssuerResponse{.status_code = 200,
                          .read_body = [&body] { return Result<Bytes>(body); }};
  };
  context.parse_file = sources::ParseFirstCertificate;
  const WalkOutcome outcome = Walk("http://ca.test/a.crt", false, context);
  // Decoding the same bytes directly supplies the expected message, so the test keeps holding when
  // the decoder's wording changes and fails only if the walk alters it.
  const Result<x509::CertificateList> direct = sources::ParseFile(body, "");
  ASSERT_FALSE(direct.has_value());
  ASSERT_FALSE(outcome.result.has_value());
  EXPECT_EQ(outcome.result.error().message, direct.error().message);
  // The failed issuer leaves no trace in the tree: its item is appended only after the body has
  // been decoded.
  EXPECT_EQ(outcome.tree, kOnlyBelow);
}

}  // namespace
}  // namespace varquil::report

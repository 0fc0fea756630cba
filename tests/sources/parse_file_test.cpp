#include "sources/parse_file.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "pkcs/pkcs12.h"
#include "pkcs/pkcs12_builder.h"
#include "pkcs/pkcs7.h"
#include "sources/base64_text.h"
#include "sources/decode_fixtures.h"
#include "x509/parse_certificate.h"

namespace varquil::sources {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using varquil::testing::EncodeBase64;
using varquil::testing::ExpectedCertificates;
using varquil::testing::LogCapture;
using varquil::testing::ReadFixture;
using varquil::testing::ReadFixtureText;
namespace p12 = varquil::testing::p12;

constexpr std::string_view kKeyBlockLine =
    "Err: Unsupported PEM block type: PRIVATE KEY";

std::string IllegalBase64At(size_t offset) {
  return "Failed to parse certificate: illegal base64 data at input byte " +
         std::to_string(offset);
}

// The outcome of one ParseFile call: the DER of each certificate found, or
// the fatal message, and the log lines written on the way.
struct Outcome {
  std::vector<Bytes> certificates;
  std::optional<std::string> fatal;
  std::vector<std::string> log;
};

Outcome Parse(ByteView data, std::string_view password = "") {
  LogCapture capture;
  Result<x509::CertificateList> result = ParseFile(data, password);
  Outcome outcome;
  outcome.log = capture.Lines();
  if (!result) {
    outcome.fatal = result.error().message;
    return outcome;
  }
  for (const x509::Certificate& certificate : *result) {
    outcome.certificates.emplace_back(certificate.der.begin(),
                                      certificate.der.end());
  }
  return outcome;
}

Outcome Parse(std::string_view text) { return Parse(AsBytes(text)); }

// ParseFirstCertificate's outcome in the same terms: the first certificate
// alone, and the count beside it.
struct FirstOutcome {
  Outcome outcome;
  size_t count = 0;
};

FirstOutcome ParseFirst(ByteView data) {
  LogCapture capture;
  Result<FirstCertificate> result = ParseFirstCertificate(data, "");
  FirstOutcome first;
  first.outcome.log = capture.Lines();
  if (!result) {
    first.outcome.fatal = result.error().message;
    return first;
  }
  first.count = result->count;
  if (result->certificate) {
    first.outcome.certificates.emplace_back(result->certificate->der.begin(),
                                            result->certificate->der.end());
  }
  return first;
}

std::vector<Bytes> Certs(std::initializer_list<std::string_view> names) {
  std::vector<Bytes> ders;
  for (std::string_view name : names) {
    ders.push_back(ReadFixture(std::string(name) + ".der"));
  }
  return ders;
}

struct FileCase {
  std::string_view name;
  std::string_view file;
  std::vector<std::string_view> certificates;  // fixture names, in order
  std::vector<std::string_view> log;
  friend void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }
};

class FileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileTest, FindsTheCertificates) {
  const FileCase& c = GetParam();
  Outcome outcome = Parse(ReadFixture(c.file));
  ASSERT_FALSE(outcome.fatal) << *outcome.fatal;
  std::vector<Bytes> expected;
  for (std::string_view name : c.certificates) {
    // "p7" stands for the certificates openssl lists in p7.der.
    if (name == "p7" || name == "signed_stream") {
      for (Bytes& der : ExpectedCertificates(name)) expected.push_back(der);
    } else {
      expected.push_back(ReadFixture(std::string(name) + ".der"));
    }
  }
  EXPECT_EQ(outcome.certificates, expected);
  EXPECT_EQ(outcome.log, std::vector<std::string>(c.log.begin(), c.log.end()));
}

// For a caller that uses the first certificate alone: the same log lines,
// that certificate, and the others counted.
TEST_P(FileTest, FirstCertificateAloneCountsTheOthers) {
  const Bytes data = ReadFixture(GetParam().file);
  const Outcome all = Parse(data);
  ASSERT_FALSE(all.fatal) << *all.fatal;
  ASSERT_FALSE(all.certificates.empty());
  const FirstOutcome first = ParseFirst(data);
  ASSERT_FALSE(first.outcome.fatal) << *first.outcome.fatal;
  EXPECT_EQ(first.outcome.certificates,
            std::vector<Bytes>{all.certificates.front()});
  EXPECT_EQ(first.count, all.certificates.size());
  EXPECT_EQ(first.outcome.log, all.log);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FileTest,
    ::testing::Values(
        FileCase{"PemBundle",
                 "bundle.pem",
                 {"leaf", "inter", "root"},
                 {kKeyBlockLine}},
        FileCase{"PemChain", "chain.pem", {"leaf", "inter", "root"}, {}},
        FileCase{"CertificateThenKey",
                 "leaf_and_key.pem",
                 {"leaf"},
                 {kKeyBlockLine}},
        FileCase{"Der", "leaf.der", {"leaf"}, {}},
        // A DER certificate with a PEM block in an extension: the block's
        // certificate, then the whole file's.
        FileCase{"DerHoldingPemText", "pem_text.der", {"root", "pem_text"}, {}},
        FileCase{"Base64Lines", "leaf.b64", {"leaf"}, {}},
        FileCase{"Base64OneLine", "leaf_oneline.b64", {"leaf"}, {}},
        FileCase{"Base64OfPem",
                 "bundle.b64",
                 {"leaf", "inter", "root"},
                 {kKeyBlockLine}},
        FileCase{"Base64OfBase64", "leaf.b64.b64", {"leaf"}, {}},
        FileCase{"Pkcs7Der", "p7.der", {"p7"}, {}},
        FileCase{"Pkcs7Ber", "p7.ber", {"p7"}, {}},
        FileCase{"StreamedCms", "signed_stream.ber", {"signed_stream"}, {}},
        FileCase{"Pkcs7InCertificateBlock",
                 "p7_in_block.pem",
                 {"root", "p7", "leaf"},
                 {}}),
    [](const auto& row) { return std::string(row.param.name); });

struct FatalCase {
  std::string_view name;
  std::string_view file;
  size_t offset;
  std::vector<std::string_view> log;
  friend void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.name; }
};

class FatalTest : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalTest, EndsWithTheBase64Error) {
  const FatalCase& c = GetParam();
  Outcome outcome = Parse(ReadFixture(c.file));
  EXPECT_THAT(outcome.certificates, IsEmpty());
  EXPECT_EQ(outcome.fatal, IllegalBase64At(c.offset));
  EXPECT_EQ(outcome.log, std::vector<std::string>(c.log.begin(), c.log.end()));
}

TEST_P(FatalTest, FirstCertificateAloneFailsTheSame) {
  const FatalCase& c = GetParam();
  const FirstOutcome first = ParseFirst(ReadFixture(c.file));
  EXPECT_EQ(first.outcome.fatal, IllegalBase64At(c.offset));
  EXPECT_EQ(first.outcome.log,
            std::vector<std::string>(c.log.begin(), c.log.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FatalTest,
    ::testing::Values(
        FatalCase{"OnlyAKey", "key_only.pem", 0, {kKeyBlockLine}},
        // The parser takes nothing after the first certificate.
        FatalCase{"TwoDerCertificates", "leaf_inter.der", 1, {}},
        FatalCase{"BadCertificateInPkcs7", "p7_bad_second.der", 1, {}},
        // The blank stands at the end of the first line of 64 characters.
        FatalCase{"Base64WithBlank", "leaf_blank.b64", 64, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ParseFileTest, Base64WithoutPaddingEndsInsideAGroup) {
  const std::string text = ReadFixtureText("leaf_nopad.b64");
  // The data ends inside a group: the offset is the length of the data less
  // the characters read in that group.
  const size_t characters = text.size() - std::ranges::count(text, '\n');
  ASSERT_NE(characters % 4, 0u);
  EXPECT_EQ(Parse(text).fatal, IllegalBase64At(text.size() - characters % 4));
}

TEST(ParseFileTest, EnvelopedDataInCertificateBlock) {
  // The block's body is enveloped.der: not a certificate, a PKCS#7
  // container without certificates, and no PKCS#12 store.
  const Bytes body = ReadFixture("enveloped.der");
  const std::string line = "Err: Failed to parse certificate: [" +
                           x509::ParseCertificate(body).error().message +
                           " <nil> " +
                           pkcs::DecodePkcs12(body, "").error().message + "]";
  Outcome outcome = Parse(ReadFixture("enveloped_in_block.pem"));
  EXPECT_THAT(outcome.log, ElementsAre(line));
  EXPECT_EQ(outcome.fatal, IllegalBase64At(0));

  // With a certificate beside it, the list is returned.
  outcome = Parse(ReadFixtureText("enveloped_in_block.pem") +
                  ReadFixtureText("root.pem"));
  EXPECT_THAT(outcome.log, ElementsAre(line));
  EXPECT_EQ(outcome.certificates, Certs({"root"}));
}

TEST(ParseFileTest, Pkcs7ErrorInBlockIsListedSecond) {
  // A CERTIFICATE block holding a certificate cut short fails all three
  // decoders; PKCS#7 names its own fault.
  Bytes body = ReadFixture("leaf.der");
  body.resize(body.size() / 2);
  const std::string text =
      "-----BEGIN CERTIFICATE-----\n" + EncodeBase64(AsText(body)) +
      "\n-----END CERTIFICATE-----\n" + ReadFixtureText("inter.pem");
  Outcome outcome = Parse(text);
  EXPECT_EQ(outcome.certificates, Certs({"inter"}));
  EXPECT_THAT(outcome.log,
              ElementsAre("Err: Failed to parse certificate: [" +
                          x509::ParseCertificate(body).error().message +
                          " ber2der: BER tag length is more than available "
                          "data " +
                          pkcs::DecodePkcs12(body, "").error().message + "]"));
}

// The blocks after the first certificate are still decoded one by one:
// each that fails is logged as ParseFile logs it, and each that yields is
// counted.
TEST(ParseFileTest, FirstCertificateAloneStillDecodesTheBlocksAfterIt) {
  Bytes cut = ReadFixture("root.der");
  cut.resize(cut.size() / 2);
  const std::string text =
      ReadFixtureText("leaf.pem") + "-----BEGIN CERTIFICATE-----\n" +
      EncodeBase64(AsText(cut)) + "\n-----END CERTIFICATE-----\n" +
      ReadFixtureText("leaf_and_key.pem") + ReadFixtureText("p7_in_block.pem");
  const Outcome all = Parse(text);
  ASSERT_EQ(all.log.size(), 2u);
  EXPECT_THAT(all.log[0], ::testing::StartsWith(
                              "Err: Failed to parse certificate: [x509: "));
  EXPECT_EQ(all.log[1], kKeyBlockLine);
  const FirstOutcome first = ParseFirst(AsBytes(text));
  EXPECT_EQ(first.outcome.log, all.log);
  EXPECT_EQ(first.outcome.certificates, Certs({"leaf"}));
  EXPECT_EQ(first.count, all.certificates.size());
  EXPECT_GT(first.count, 4u);
}

TEST(ParseFileTest, OtherLabelsAreUnsupported) {
  const std::string leaf = ReadFixtureText("leaf.pem");
  std::string text;
  for (std::string_view label : {"TRUSTED CERTIFICATE", "X509 CERTIFICATE",
                                 "certificate", "CERTIFICATE "}) {
    std::string block = leaf;
    for (std::string_view marker : {"BEGIN ", "END "}) {
      const size_t at = block.find(marker) + marker.size();
      block.replace(at, std::string_view("CERTIFICATE").size(), label);
    }
    text += block;
  }
  text += ReadFixtureText("root.pem");
  Outcome outcome = Parse(text);
  EXPECT_EQ(outcome.certificates, Certs({"root"}));
  EXPECT_THAT(
      outcome.log,
      ElementsAre("Err: Unsupported PEM block type: TRUSTED CERTIFICATE",
                  "Err: Unsupported PEM block type: X509 CERTIFICATE",
                  "Err: Unsupported PEM block type: certificate",
                  "Err: Unsupported PEM block type: CERTIFICATE "));
}

TEST(ParseFileTest, PemBlocksComeBeforeTheWholeDataForms) {
  // PKCS#7 reads only the first object, so a PEM block after it is found by
  // the PEM step and the container's certificates follow it.
  Bytes data = ReadFixture("p7.der");
  const std::string root = "\n" + ReadFixtureText("root.pem");
  data.insert(data.end(), root.begin(), root.end());
  Outcome outcome = Parse(data);
  std::vector<Bytes> expected = Certs({"root"});
  for (Bytes& der : ExpectedCertificates("p7")) expected.push_back(der);
  EXPECT_EQ(outcome.certificates, expected);
  EXPECT_THAT(outcome.log, IsEmpty());
}

TEST(ParseFileTest, Pkcs12StoreYieldsItsLeaf) {
  // The store holds leaf, inter and root; only the leaf enters the list.
  struct Case {
    std::string_view file;
    std::string_view password;
  };
  for (const Case& c :
       {Case{"p12_default.p12", "secret"}, Case{"p12_legacy.p12", "secret"},
        Case{"p12_default.b64", "secret"}, Case{"p12_in_block.pem", "secret"},
        Case{"p12_nomac.p12", ""}}) {
    Outcome outcome = Parse(ReadFixture(c.file), c.password);
    ASSERT_FALSE(outcome.fatal) << c.file << ": " << *outcome.fatal;
    EXPECT_EQ(outcome.certificates, Certs({"leaf"})) << c.file;
    EXPECT_THAT(outcome.log, IsEmpty()) << c.file;
  }
}

TEST(ParseFileTest, Pkcs12StoreThatDoesNotOpenIsSilent) {
  struct Case {
    std::string_view file;
    std::string_view password;
  };
  for (const Case& c :
       {Case{"p12_default.p12", "wrong"}, Case{"p12_default.p12", ""},
        Case{"p12_nokeys.p12", "secret"}, Case{"p12_nomac.p12", "secret"}}) {
    Outcome outcome = Parse(ReadFixture(c.file), c.password);
    EXPECT_THAT(outcome.certificates, IsEmpty()) << c.file;
    EXPECT_EQ(outcome.fatal, IllegalBase64At(1)) << c.file;
    EXPECT_THAT(outcome.log, IsEmpty()) << c.file;
  }
}

TEST(ParseFileTest, Pkcs12ErrorInBlockIsListedThird) {
  const Bytes body = ReadFixture("p12_default.p12");
  Outcome outcome = Parse(ReadFixture("p12_in_block.pem"), "wrong");
  EXPECT_THAT(outcome.log,
              ElementsAre("Err: Failed to parse certificate: [" +
                          x509::ParseCertificate(body).error().message + " " +
                          pkcs::ParsePkcs7(body).error().message +
                          " pkcs12: decryption password incorrect]"));
  EXPECT_EQ(outcome.fatal, IllegalBase64At(0));
}

TEST(ParseFileTest, EmptyDataGivesAnEmptyList) {
  for (std::string_view text : {"", "\n", "\r\n\r\n\n"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    Outcome outcome = Parse(text);
    EXPECT_FALSE(outcome.fatal) << *outcome.fatal;
    EXPECT_THAT(outcome.certificates, IsEmpty());
    EXPECT_THAT(outcome.log, IsEmpty());
  }
}

TEST(ParseFileTest, TextAloneIsFatal) {
  // "Hello" is valid base64 up to the blank.
  EXPECT_EQ(Parse("Hello world\n").fatal, IllegalBase64At(5));
}

TEST(ParseFileTest, Base64LayersAreUnwrappedToTheLast) {
  // Thirty-three layers around the leaf make some 7 MB of text.
  const Bytes leaf = ReadFixture("leaf.der");
  std::string text(AsText(leaf));
  for (int i = 0; i < 33; ++i) text = EncodeBase64(text);
  Outcome outcome = Parse(text);
  ASSERT_FALSE(outcome.fatal) << *outcome.fatal;
  EXPECT_EQ(outcome.certificates, Certs({"leaf"}));

  // Forty layers around one letter come down to that letter, which is not
  // base64 of its own: the innermost layer names the offset.
  text = "x";
  for (int i = 0; i < 40; ++i) text = EncodeBase64(text);
  EXPECT_EQ(Parse(text).fatal, IllegalBase64At(0));
}

TEST(ParseFileTest, Pkcs12StoresShareOneIterationBudget) {
  // Every block's store takes the largest count allowed for its PBMAC1 and
  // then fails for want of a key length, before deriving anything; the
  // budget of the whole input is spent all the same after five of them.
  p12::MacParams mac;
  mac.kind = p12::MacParams::Kind::kPbmac1;
  mac.iterations = pkcs::kMaxPkcs12Iterations;
  mac.key_length.reset();
  const Bytes store =
      p12::Pfx(p12::AuthenticatedSafe({p12::DataInfo(p12::SafeContents({}))}),
               mac, {"secret"});
  const std::string block = "-----BEGIN CERTIFICATE-----\n" +
                            EncodeBase64(AsText(store)) +
                            "\n-----END CERTIFICATE-----\n";
  std::string text;
  for (int i = 0; i < 6; ++i) text += block;
  Outcome outcome = Parse(AsBytes(text), "secret");
  ASSERT_EQ(outcome.log.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(outcome.log[i].ends_with(
        " pkcs12: PBMAC1 requires explicit KeyLength parameter in PBKDF2 "
        "parameters]"))
        << outcome.log[i];
  }
  EXPECT_TRUE(outcome.log[5].ends_with(
      " pkcs12: iteration count 10000000 exceeds the 0 left for this input]"))
      << outcome.log[5];
}

}  // namespace
}  // namespace varquil::sources

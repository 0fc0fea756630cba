// Runs the built binary on the PKCS#12 stores of fixtures/make_fixtures.sh:
// the store's leaf is reported, whatever wraps the store, and a store that
// does not open ends the run with the fatal line of the base64 step.

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "sources/decode_fixtures.h"
#include "support/run_binary.h"

namespace varquil {
namespace {

using testing::FixturePath;
using testing::ReadFixtureText;
using testing::RunBinary;
using testing::RunOptions;
using testing::RunOutcome;

int Count(std::string_view text, std::string_view part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++n;
  }
  return n;
}

// One certificate reported, and it is the leaf.
void ExpectLeafReported(const RunOutcome& outcome) {
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Count(outcome.out, "Subject: "), 1) << outcome.out;
  EXPECT_NE(outcome.out.find("Subject: CN=leaf.varquil.test"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.err.find("Err:"), std::string::npos) << outcome.err;
}

TEST(Pkcs12EndToEndTest, StoreFileReportsTheLeaf) {
  ExpectLeafReported(
      RunBinary({"--pass", "secret", FixturePath("p12_default.p12")}));
  ExpectLeafReported(
      RunBinary({"--pass=secret", FixturePath("p12_legacy.p12")}));
  ExpectLeafReported(RunBinary({FixturePath("p12_nomac.p12")}));
}

TEST(Pkcs12EndToEndTest, StoreInPemBlockAndInBase64) {
  ExpectLeafReported(
      RunBinary({"-P", "secret", FixturePath("p12_in_block.pem")}));
  ExpectLeafReported(
      RunBinary({"-P", "secret", FixturePath("p12_default.b64")}));
}

TEST(Pkcs12EndToEndTest, StoreFromStandardInput) {
  RunOptions options;
  options.stdin_data = ReadFixtureText("p12_default.p12");
  ExpectLeafReported(RunBinary({"-P", "secret", "-"}, options));
}

TEST(Pkcs12EndToEndTest, WrongPasswordIsFatal) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--pass", "wrong",
                                 FixturePath("p12_default.p12")},
        std::vector<std::string>{FixturePath("p12_default.p12")},
        std::vector<std::string>{"-P", "secret",
                                 FixturePath("p12_nokeys.p12")}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const RunOutcome outcome = RunBinary(args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    // Step 5 says nothing of its own: the base64 step's line ends the run.
    EXPECT_TRUE(outcome.err.ends_with(
        "\nFailed to parse certificate: illegal base64 data at input byte "
        "1\n"))
        << outcome.err;
    EXPECT_EQ(outcome.err.find("pkcs12: "), std::string::npos) << outcome.err;
  }
}

TEST(Pkcs12EndToEndTest, WrongPasswordInPemBlockIsLogged) {
  const RunOutcome outcome =
      RunBinary({"-P", "wrong", FixturePath("p12_in_block.pem")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("\nErr: Failed to parse certificate: ["),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find(" pkcs12: decryption password incorrect]\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with(
      "\nFailed to parse certificate: illegal base64 data at input byte 0\n"))
      << outcome.err;
}

}  // namespace
}  // namespace varquil

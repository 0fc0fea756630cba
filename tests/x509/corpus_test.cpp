// Every file of the shared seed corpora goes through the DER reader and the
// certificate parser without crashing. The corpora live beside the checkout
// (../shared/corpora) and are not part of the repository; without them the
// tests are skipped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "asn1/der.h"
#include "x509/cert_fixtures.h"
#include "x509/parse_certificate.h"

namespace varquil {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// Reads every element, descending into constructed ones; returns how many
// elements it saw. Recursion ends at the reader's nesting limit.
int Walk(asn1::Parser& parser) {
  int count = 0;
  while (parser.HasMore()) {
    auto tag = parser.PeekTag();
    if (!tag) return count;
    if (asn1::IsConstructed(*tag)) {
      asn1::Parser child;
      if (!parser.ReadConstructed(*tag, &child)) return count;
      count += 1 + Walk(child);
    } else {
      auto tlv = parser.ReadTlv();
      if (!tlv) return count;
      ++count;
    }
  }
  return count;
}

class CorpusTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusTest, EveryFileParsesOrFailsCleanly) {
  auto corpora = testing::CorporaDir();
  if (!corpora) GTEST_SKIP() << "no seed corpora beside this checkout";
  const fs::path dir = *corpora / GetParam();
  if (!fs::is_directory(dir)) GTEST_SKIP() << dir << " is missing";

  int files = 0, certificates = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    auto bytes = testing::ReadFileBytes(entry.path());
    ASSERT_TRUE(bytes);
    ++files;
    asn1::Parser parser(*bytes);
    Walk(parser);
    auto cert = x509::ParseCertificate(*bytes);
    if (cert) {
      ++certificates;
      EXPECT_EQ(cert->der, *bytes);
      EXPECT_GE(cert->version, 1);
      EXPECT_LE(cert->version, 3);
    } else {
      EXPECT_THAT(cert.error().message, StartsWith("x509: "));
    }
  }
  EXPECT_GT(files, 0);
  RecordProperty("files", files);
  RecordProperty("certificates", certificates);
}

INSTANTIATE_TEST_SUITE_P(Corpora, CorpusTest,
                         ::testing::Values("cert_corpus",
                                           "parse_certificate_fuzzer_corpus",
                                           "der_roundtrip_corpus"));

}  // namespace
}  // namespace varquil

/*
 * Compares a table of object identifiers with the dotted text that oids::DottedOid gives for their
 * encoded content. The dotted strings are written out as literals beside the constants, so a wrong
 * byte in a constant and a wrong step in the decoder both show up as a text mismatch.
 */
#include "pkcs/oids.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>
#include <utility>

namespace varquil::pkcs {
namespace {

TEST(PkcsOidsTest, DottedFormsMatchContentOctets) {
  // The first two arcs share one number in the encoding: 1.2 gives 42, 1.3 gives 43 and 2.16 gives
  // 80 + 16 = 96. The rows therefore cover the split under both roots.
  const std::pair<std::string_view, std::span<const uint8_t>> cases[] = {
      {"1.2.840.113549.1.7.1", oids::kData},
      {"1.2.840.113549.1.7.2", oids::kSignedData},
      {"1.2.840.113549.1.7.3", oids::kEnvelopedData},
      {"1.2.840.113549.1.7.6", oids::kEncryptedData},
      {"1.2.840.113549.1.12.10.1.1", oids::kKeyBag},
      {"1.2.840.113549.1.12.10.1.2", oids::kPkcs8ShroudedKeyBag},
      {"1.2.840.113549.1.12.10.1.3", oids::kCertBag},
      {"1.2.840.113549.1.9.22.1", oids::kX509Certificate},
      {"1.2.840.113549.1.12.1.3", oids::kPbeWithSha3KeyTripleDesCbc},
      {"1.2.840.113549.1.12.1.5", oids::kPbeWithSha128BitRc2Cbc},
      {"1.2.840.113549.1.12.1.6", oids::kPbeWithSha40BitRc2Cbc},
      {"1.2.840.113549.1.5.12", oids::kPbkdf2},
      {"1.2.840.113549.1.5.13", oids::kPbes2},
      {"1.2.840.113549.1.5.14", oids::kPbmac1},
      {"1.2.840.113549.2.7", oids::kHmacWithSha1},
      {"1.2.840.113549.2.9", oids::kHmacWithSha256},
      {"1.2.840.113549.2.11", oids::kHmacWithSha512},
      {"2.16.840.1.101.3.4.1.2", oids::kAes128Cbc},
      {"2.16.840.1.101.3.4.1.22", oids::kAes192Cbc},
      {"2.16.840.1.101.3.4.1.42", oids::kAes256Cbc},
      {"1.3.14.3.2.26", oids::kSha1},
  };
  for (const auto& [dotted, content] : cases) {
    EXPECT_EQ(oids::DottedOid(content), dotted);
  }
}

}  // namespace
}  // namespace varquil::pkcs

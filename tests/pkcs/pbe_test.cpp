/*
 * Checks password encoding, the Appendix B key derivation and the bookkeeping of iteration counts.
 * The derivation has no expected bytes of its own: inputs are encoded with EncodePassword, run
 * through both DeriveAppendixB and OpenSSL's PKCS12_key_gen_uni, and the two outputs must agree.
 * The iteration tests go by exact messages and by the balance left in a budget that two limits
 * share.
 */
#include "pkcs/pbe.h"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <ostream>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace varquil::pkcs {
namespace {

constexpr std::string_view kUcs2Error =
    "pkcs12: string contains characters that cannot be encoded in UCS-2";

TEST(EncodePasswordTest, BmpStringWithTerminator) {
  // The three characters take one, two and three bytes in UTF-8 but two big-endian bytes apiece in
  // `bmp`: U+0041, U+00E9 and U+20AC, then the two zero bytes. `utf8` keeps the input bytes with
  // no terminator.
  Result<Pkcs12Password> encoded = EncodePassword("A\xc3\xa9\xe2\x82\xac");
  ASSERT_TRUE(encoded) << encoded.error().message;
  EXPECT_EQ(encoded->bmp, (Bytes{0x00, 0x41, 0x00, 0xe9, 0x20, 0xac, 0, 0}));
  EXPECT_EQ(encoded->utf8, "A\xc3\xa9\xe2\x82\xac");

  // The empty password is the terminator alone.
  EXPECT_EQ(EncodePassword("")->bmp, (Bytes{0, 0}));
  // A byte that is not UTF-8 counts as U+FFFD.
  EXPECT_EQ(EncodePassword("\xff")->bmp, (Bytes{0xff, 0xfd, 0, 0}));
}

TEST(EncodePasswordTest, CharacterOutsideTheBmpIsRefused) {
  // U+10000 is the first code point past the BMP, and it follows two plain letters, so a check of
  // the first character alone would miss it.
  for (std::string_view password : {"\xf0\x9f\x98\x80", "ok\xf0\x90\x80\x80"}) {
    SCOPED_TRACE(::testing::PrintToString(password));
    Result<Pkcs12Password> encoded = EncodePassword(password);
    ASSERT_FALSE(encoded);
    EXPECT_EQ(encoded.error().message, kUcs2Error);
  }
}

// The Appendix B derivation against OpenSSL's own.
struct DeriveCase {
  crypto::Hash digest;
  DerivedPurpose purpose;
  size_t salt_size;
  std::string_view password;
  int iterations;
  size_t length;
  // GoogleTest finds this overload by its name and uses it to label a row; the enums are printed
  // as their numbers.
  friend void PrintTo(const DeriveCase& c, std::ostream* out) {
    *out << static_cast<int>(c.digest) << "/" << static_cast<int>(c.purpose)
         << "/" << c.salt_size << "/" << c.password << "/" << c.iterations
         << "/" << c.length;
  }
};

class AppendixBTest : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(AppendixBTest, MatchesOpenSsl) {
  const DeriveCase& c = GetParam();
  Bytes salt(c.salt_size);
  // The bytes run 1, 8, 15 and so on, wrapping past 255 (i = 37 gives 260, stored as 4). Since 7
  // is odd, no value repeats within 256 bytes, so a salt byte taken from the wrong place changes
  // the result.
  for (size_t i = 0; i < salt.size(); ++i)
    salt[i] = static_cast<uint8_t>(i * 7 + 1);
  Bytes bmp = EncodePassword(c.password)->bmp;
  // A digest other than SHA-1 and SHA-256 is taken as SHA-512, so a row with a new digest needs
  // its own branch here.
  const EVP_MD* md = c.digest == crypto::Hash::kSha1     ? EVP_sha1()
                     : c.digest == crypto::Hash::kSha256 ? EVP_sha256()
                                                         : EVP_sha512();
  Bytes expected(c.length);
  // The purpose is passed to OpenSSL as its number, which ties the DerivedPurpose values to the
  // ids of Appendix B: 1 for a key, 2 for an IV, 3 for a MAC.
  ASSERT_EQ(PKCS12_key_gen_uni(bmp.data(), static_cast<int>(bmp.size()),
                               salt.data(), static_cast<int>(salt.size()),
                               static_cast<int>(c.purpose), c.iterations,
                               static_cast<int>(c.length), expected.data(), md),
            1);
  EXPECT_EQ(
      DeriveAppendixB(c.digest, bmp, salt, c.iterations, c.purpose, c.length),
      expected);
}

// Lengths are chosen around the digest size. With SHA-1's 20 bytes, 5 cuts one block short and 100
// takes five; 70 bytes of SHA-256 take three blocks, the last cut to 6. The 44-character password
// becomes 90 bytes with its terminator, past the 64-byte block.
INSTANTIATE_TEST_SUITE_P(
    Derivations, AppendixBTest,
    ::testing::Values(
        // 3DES key: two digest blocks, so I is updated once.
        DeriveCase{crypto::Hash::kSha1, DerivedPurpose::kKey, 8, "secret", 2048,
                   24},
        DeriveCase{crypto::Hash::kSha1, DerivedPurpose::kIv, 8, "secret", 2048,
                   8},
        DeriveCase{crypto::Hash::kSha1, DerivedPurpose::kKey, 8, "secret", 1,
                   5},
        // Salt and password longer than one block, a long output.
        DeriveCase{crypto::Hash::kSha1, DerivedPurpose::kKey, 70,
                   "a password longer than thirty-two characters", 3, 100},
        DeriveCase{crypto::Hash::kSha256, DerivedPurpose::kMac, 16, "secret",
                   2000, 32},
        DeriveCase{crypto::Hash::kSha512, DerivedPurpose::kMac, 20, "", 10, 64},
        // No salt at all.
        DeriveCase{crypto::Hash::kSha256, DerivedPurpose::kKey, 0, "x", 5,
                   70}));

TEST(AppendixBTest, ZeroLengthPassword) {
  const Bytes salt(8, 0x42);
  Bytes expected(20);
  // No bytes at all is a different input from the two-byte terminator that "" encodes to. Id 3
  // here matches kMac below.
  ASSERT_EQ(PKCS12_key_gen_uni(nullptr, 0, const_cast<uint8_t*>(salt.data()), 8,
                               3, 100, 20, expected.data(), EVP_sha1()),
            1);
  EXPECT_EQ(DeriveAppendixB(crypto::Hash::kSha1, {}, salt, 100,
                            DerivedPurpose::kMac, 20),
            expected);
}

TEST(IterationLimitTest, EachCount) {
  IterationLimit limit;
  EXPECT_EQ(limit.Take(1), 1);
  // Without a budget the counts do not add up: the full ceiling is still granted after the earlier
  // call.
  EXPECT_EQ(limit.Take(10'000'000), 10'000'000);
  EXPECT_EQ(limit.Take(10'000'001).error().message,
            "pkcs12: iteration count 10000001 exceeds the limit of 10000000");
  EXPECT_EQ(limit.Take(2147483647).error().message,
            "pkcs12: iteration count 2147483647 exceeds the limit of "
            "10000000");
  EXPECT_EQ(limit.Take(0).error().message,
            "pkcs12: iteration count 0 is not positive");
  EXPECT_EQ(limit.Take(-5).error().message,
            "pkcs12: iteration count -5 is not positive");
  // A lower ceiling applies; a higher one does not lift it.
  IterationLimit low(64);
  EXPECT_EQ(low.Take(65).error().message,
            "pkcs12: iteration count 65 exceeds the limit of 64");
  IterationLimit high(int64_t{1} << 40);
  EXPECT_FALSE(high.Take(10'000'001));
}

// Both limits hold a pointer to the same number, so what one takes is gone for the other: 5000 -
// 2048 - 2048 = 904.
TEST(IterationLimitTest, SharedBudget) {
  int64_t budget = 5000;
  IterationLimit first(kMaxPkcs12Iterations, &budget);
  IterationLimit second(kMaxPkcs12Iterations, &budget);
  EXPECT_EQ(first.Take(2048), 2048);
  EXPECT_EQ(second.Take(2048), 2048);
  EXPECT_EQ(budget, 904);
  EXPECT_EQ(first.Take(2048).error().message,
            "pkcs12: iteration count 2048 exceeds the 904 left for this "
            "input");
  // A refused count costs nothing.
  EXPECT_EQ(budget, 904);
  // A count equal to the remainder is still granted and brings the budget to exactly zero.
  EXPECT_EQ(second.Take(904), 904);
  EXPECT_EQ(budget, 0);
}

}  // namespace
}  // namespace varquil::pkcs

// The crypto facade, on published test vectors.

#include <array>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "crypto/block_cipher.h"
#include "crypto/hash.h"
#include "crypto/public_key.h"
#include "gtest/gtest.h"

namespace varquil::crypto {
namespace {

// Takes two digits per byte. An odd last digit is dropped, so "7ab" gives the one byte 0x7a, and
// std::stoi throws if a pair does not start with a hex digit.
Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(
        std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

TEST(IteratedDigestTest, OneRoundIsTheHashOfTheParts) {
  // FIPS 180-2 examples: "abc" in one piece or three.
  const std::array<ByteView, 1> whole = {AsBytes("abc")};
  // The parts join to the same "abc", so neither their borders nor the empty one may affect the
  // digest.
  const std::array<ByteView, 3> pieces = {AsBytes("a"), AsBytes(""),
                                          AsBytes("bc")};
  const Bytes sha1 = FromHex("a9993e364706816aba3e25717850c26c9cd0d89d");
  const Bytes sha256 = FromHex(
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(IteratedDigest(Hash::kSha1, whole, 1), sha1);
  EXPECT_EQ(IteratedDigest(Hash::kSha1, pieces, 1), sha1);
  EXPECT_EQ(IteratedDigest(Hash::kSha256, pieces, 1), sha256);
  // A second round hashes the first round's digest.
  const std::array<ByteView, 1> first = {sha256};
  Result<Bytes> rehashed = IteratedDigest(Hash::kSha256, first, 1);
  // Stops the test here on failure, as the next line reads the value.
  ASSERT_TRUE(rehashed.has_value());
  // Two rounds in one call must equal two calls of one round each, the second fed with the 32
  // bytes of the first.
  EXPECT_EQ(IteratedDigest(Hash::kSha256, whole, 2), *rehashed);
}

TEST(IteratedDigestTest, SizesMatchTheHash) {
  for (const auto& [name, hash] :
       {std::pair{"SHA-1", Hash::kSha1}, std::pair{"SHA-256", Hash::kSha256},
        std::pair{"SHA-384", Hash::kSha384},
        std::pair{"SHA-512", Hash::kSha512}}) {
    SCOPED_TRACE(name);
    // With no parts, the first round hashes empty input. The length is compared with DigestSize,
    // so the two functions must agree for each hash.
    Result<Bytes> digest = IteratedDigest(hash, {}, 3);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(digest->size(), DigestSize(hash));
  }
}

TEST(HmacTest, Rfc4231Vectors) {
  // Test case 2: key "Jefe".
  const ByteView data = AsBytes("what do ya want for nothing?");
  EXPECT_EQ(Hmac(Hash::kSha256, AsBytes("Jefe"), data),
            FromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b9"
                    "64ec3843"));
  // The same key and data under another hash; the result grows from 32 to 64 bytes.
  EXPECT_EQ(Hmac(Hash::kSha512, AsBytes("Jefe"), data),
            FromHex("164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7"
                    "ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b"
                    "636e070a38bce737"));
  // An empty key is allowed (RFC 2104 pads it with zeros).
  EXPECT_EQ(Hmac(Hash::kSha1, {}, {}),
            FromHex("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"));
}

TEST(Pbkdf2Test, Rfc6070Vectors) {
  // 2 is the number of iterations and 20 the length wanted, exactly one SHA-1 digest.
  EXPECT_EQ(Pbkdf2(Hash::kSha1, "password", AsBytes("salt"), 2, 20),
            FromHex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"));
  // 25 bytes are more than one SHA-1 digest, so the result takes all 20 bytes of a first block and
  // 5 of a second.
  EXPECT_EQ(Pbkdf2(Hash::kSha1, "passwordPASSWORDpassword",
                   AsBytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 25),
            FromHex("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"));
}

TEST(CbcDecryptTest, Sp800_38aVector) {
  // NIST SP 800-38A F.2.2, CBC-AES128 decryption, first two blocks.
  const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const Bytes cipher_text = FromHex(
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  // Both blocks come back, 32 bytes for 32, so no padding is removed. The second block also checks
  // the chaining, as CBC combines it with the first cipher text block.
  EXPECT_EQ(CbcDecrypt(BlockCipher::kAes128, key, iv, cipher_text),
            FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac"
                    "45af8e51"));
}

TEST(CbcDecryptTest, WrongSizesFail) {
  // 16 bytes are one AES block or two DES blocks, so the input length is valid for each cipher
  // below and only the key or IV size can cause the failure.
  const Bytes block(16);
  struct Case {
    std::string name;
    BlockCipher cipher;
    size_t key_size, iv_size;
  };
  // Each row has one wrong size: AES-128 takes a 16-byte key, AES-256 one of 32, and triple DES an
  // 8-byte IV.
  for (const Case& c : {Case{"Aes128KeyOf15", BlockCipher::kAes128, 15, 16},
                        Case{"Aes256KeyOf16", BlockCipher::kAes256, 16, 16},
                        Case{"DesEde3IvOf16", BlockCipher::kDesEde3, 24, 16}}) {
    SCOPED_TRACE(c.name);
    const Bytes key(c.key_size), iv(c.iv_size);
    Result<Bytes> plain = CbcDecrypt(c.cipher, key, iv, block);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().message, "decryption failed in OpenSSL");
  }
}

TEST(ConstantTimeEqualTest, ComparesWholeBuffers) {
  EXPECT_TRUE(ConstantTimeEqual(AsBytes("abc"), AsBytes("abc")));
  EXPECT_TRUE(ConstantTimeEqual({}, {}));
  EXPECT_FALSE(ConstantTimeEqual(AsBytes("abc"), AsBytes("abd")));
  // A shorter buffer that matches as far as it goes is still unequal.
  EXPECT_FALSE(ConstantTimeEqual(AsBytes("abc"), AsBytes("ab")));
}

// The key of RFC 8032 7.1 test 1 as a SubjectPublicKeyInfo (RFC 8410).
Bytes Rfc8032Spki() {
  // The first literal is the 12-byte DER header, the second the 32-byte key itself.
  return FromHex(
      "302a300506032b6570032100"
      "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
}

TEST(PublicKeyTest, VerifiesEd25519Messages) {
  // RFC 8032 7.1 test 1: the signature of the empty message.
  const Bytes signature = FromHex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb882"
      "1590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  std::optional<PublicKey> key = PublicKey::Parse(Rfc8032Spki());
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->VerifyMessage({}, signature));
  EXPECT_FALSE(key->VerifyMessage(AsBytes("x"), signature));
  Bytes altered = signature;
  // Flips the lowest bit of the first byte, 0xe5 to 0xe4; a single changed bit must be enough to
  // fail.
  altered[0] ^= 1;
  EXPECT_FALSE(key->VerifyMessage({}, altered));
  // Ed25519 has no separate digest step.
  EXPECT_FALSE(key->VerifyDigest(Hash::kSha256, SignaturePadding::kPkcs1, {},
                                 signature));
}

TEST(PublicKeyTest, RefusesWhatIsNotOneKey) {
  const Bytes spki = Rfc8032Spki();
  // The unchanged key has to parse first, so that the refusal of the copy with one more byte can
  // only come from that byte.
  std::optional<PublicKey> key = PublicKey::Parse(spki);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->Kind(), KeyKind::kEd25519);
  EXPECT_EQ(key->TypeName(), "ED25519");

  Bytes trailing = spki;
  trailing.push_back(0);
  for (const auto& [name, bad] :
       {std::pair<std::string, Bytes>{"Empty", {}},
        std::pair<std::string, Bytes>{"EmptySequence", {0x30, 0x00}},
        std::pair<std::string, Bytes>{"TrailingByte", trailing}}) {
    EXPECT_FALSE(PublicKey::Parse(bad).has_value()) << name;
  }
}

TEST(PublicKeyTest, MovedFromKeyVerifiesNothing) {
  const Bytes spki = Rfc8032Spki();
  std::optional<PublicKey> parsed = PublicKey::Parse(spki);
  ASSERT_TRUE(parsed.has_value());
  // Moving the key out does not empty the optional, so *parsed may still be used below and refers
  // to the moved-from key.
  PublicKey key = std::move(*parsed);
  EXPECT_TRUE(key);
  EXPECT_FALSE(*parsed);
  EXPECT_EQ(parsed->Kind(), KeyKind::kOther);
  // 64 bytes is the length of an Ed25519 signature, so the length alone gives no reason to refuse
  // it.
  EXPECT_FALSE(parsed->VerifyMessage(AsBytes("x"), Bytes(64)));
}

}  // namespace
}  // namespace varquil::crypto

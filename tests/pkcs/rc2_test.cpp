/*
 * Runs RC2 against published single-block vectors in both directions, then checks that CBC mode
 * links its blocks. Keys, plain text and cipher text are written as hex, which FromHex turns into
 * bytes and ToBlock into the cipher's fixed-size block. Key length and effective key bits are
 * independent inputs, so each vector carries both.
 */
#include "pkcs/rc2.h"

#include <array>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace varquil::pkcs {
namespace {

Bytes FromHex(std::string_view hex) {
  Bytes out;
  // Takes the digits in pairs; an odd digit at the end is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(
        std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return out;
}

Rc2::Block ToBlock(std::string_view hex) {
  Rc2::Block block{};
  const Bytes bytes = FromHex(hex);
  // The copy runs for the length of the input, so hex may hold no more than the block's eight
  // bytes, 16 digits. A shorter one leaves zeros at the end of the block.
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

struct VectorCase {
  std::string_view key;
  // Not derived from the key: the one-byte key 88 runs with 64 bits, and one 16-byte key appears
  // with 64 and with 128 bits, giving different cipher text.
  int effective_bits;
  std::string_view plain;
  std::string_view cipher;
  friend void PrintTo(const VectorCase& c, std::ostream* out) {
    *out << c.key << "/" << c.effective_bits;
  }
};

class Rc2VectorTest : public ::testing::TestWithParam<VectorCase> {};

TEST_P(Rc2VectorTest, MatchesRfc2268) {
  const VectorCase& c = GetParam();
  const Rc2 rc2(FromHex(c.key), c.effective_bits);
  EXPECT_EQ(rc2.EncryptBlock(ToBlock(c.plain)), ToBlock(c.cipher));
  EXPECT_EQ(rc2.DecryptBlock(ToBlock(c.cipher)), ToBlock(c.plain));
}

// RFC 2268 section 5.
INSTANTIATE_TEST_SUITE_P(
    Rfc2268, Rc2VectorTest,
    ::testing::Values(
        VectorCase{"0000000000000000", 63, "0000000000000000",
                   "ebb773f993278eff"},
        VectorCase{"ffffffffffffffff", 64, "ffffffffffffffff",
                   "278b27e42e2f0d49"},
        VectorCase{"3000000000000000", 64, "1000000000000001",
                   "30649edf9be7d2c2"},
        VectorCase{"88", 64, "0000000000000000", "61a8a244adacccf0"},
        VectorCase{"88bca90e90875a", 64, "0000000000000000",
                   "6ccf4308974c267f"},
        VectorCase{"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000",
                   "1a807d272bbe5db1"},
        VectorCase{"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000",
                   "2269552ab0f85ca6"},
        VectorCase{"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0"
                   "be255daf1e",
                   129, "0000000000000000", "5b78d3a43dfff1f1"}));

TEST(Rc2Test, CbcChainsTheBlocks) {
  // Two equal plain blocks give different cipher blocks, and decryption
  // undoes encryption.
  const Rc2 rc2(FromHex("0102030405"), 40);
  const Rc2::Block iv = ToBlock("0011223344556677");
  const Bytes plain = FromHex("41414141414141414141414141414141");
  const Bytes cipher = Rc2CbcEncrypt(rc2, iv, plain);
  // Equal sizes mean that no padding is added, and the slices below need the 16 bytes.
  ASSERT_EQ(cipher.size(), plain.size());
  EXPECT_NE(Bytes(cipher.begin(), cipher.begin() + 8),
            Bytes(cipher.begin() + 8, cipher.end()));
  EXPECT_EQ(Rc2CbcDecrypt(rc2, iv, cipher), plain);
  // The first block is the block cipher applied to plain XOR IV.
  Rc2::Block first;
  // With plain bytes 0x41 and an IV starting 0x00, 0x11, the block starts 0x41, 0x50.
  for (size_t i = 0; i < 8; ++i) first[i] = plain[i] ^ iv[i];
  EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + 8), [&] {
    const Rc2::Block b = rc2.EncryptBlock(first);
    return Bytes(b.begin(), b.end());
  }());
}

}  // namespace
}  // namespace varquil::pkcs

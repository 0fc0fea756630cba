/*
 * Decrypts password-protected PKCS#12 content and provides the key derivations and the HMAC that
 * go with it. PbeDecrypt picks a path by algorithm OID: PBES2 runs PBKDF2 and then AES-CBC, while
 * the other path runs the Appendix B derivation and then 3DES or RC2. Both paths read their
 * parameters, have the iteration count approved by the caller's IterationLimit, check the
 * ciphertext size, derive, decrypt and finally strip the padding. Pkcs12Password carries the
 * password in two encodings, UTF-8 for PBKDF2 and two-byte characters for Appendix B. An
 * IterationLimit may point to a budget that successive reads draw down.
 */
#include "pkcs/pbe.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>

#include "asn1/oid.h"
#include "base/utf8.h"
#include "crypto/block_cipher.h"
#include "crypto/hash.h"
#include "pkcs/oids.h"
#include "pkcs/rc2.h"

namespace varquil::pkcs {
namespace {

using oids::kAes128Cbc;
using oids::kAes192Cbc;
using oids::kAes256Cbc;
using oids::kHmacWithSha1;
using oids::kHmacWithSha256;
using oids::kHmacWithSha512;
using oids::kPbes2;
using oids::kPbeWithSha128BitRc2Cbc;
using oids::kPbeWithSha3KeyTripleDesCbc;
using oids::kPbeWithSha40BitRc2Cbc;
using oids::kPbkdf2;

using asn1::OidIs;

using oids::DottedOid;

// The text and the OID are joined without a separator, so `what` must end in a space: "pbes2 prf "
// gives "pkcs12: pbes2 prf 1.2.840.113549.2.10 is not supported".
std::unexpected<Error> NotSupported(std::string_view what, ByteView oid) {
  return MakeError(
      fmt::format("pkcs12: {}{} is not supported", what, DottedOid(oid)));
}

// The crypto layer's errors ("HMAC failed in OpenSSL") in the store
// reader's words.
template <typename T>
Result<T> InStoreTerms(Result<T> result) {
  if (!result) return MakeError("pkcs12: " + result.error().message);
  return result;
}

// CBC decryption of whole blocks: the padding is checked by RemovePadding,
// with the store reader's own message.
Result<Bytes> DecryptCbc(crypto::BlockCipher cipher, ByteView key, ByteView iv,
                         ByteView cipher_text) {
  return InStoreTerms(crypto::CbcDecrypt(cipher, key, iv, cipher_text));
}

// RFC 5652 6.3: the last byte n is 1 to the block size and the last n
// bytes are all n.
Result<Bytes> RemovePadding(Bytes plain, size_t block_size) {
  // Empty plaintext yields n = 0, which the next test refuses, so back() is not called on an empty
  // buffer.
  const size_t n = plain.empty() ? 0 : plain.back();
  // The size tests must come before all_of: with n larger than the buffer, plain.end() - n would
  // point before its start. With a block size of 8, an ending of 03 03 03 loses three bytes, and a
  // lone block of eight 08 bytes leaves an empty result.
  if (n == 0 || n > block_size || n > plain.size() ||
      !std::all_of(plain.end() - n, plain.end(),
                   [n](uint8_t byte) { return byte == n; })) {
    return MakeError("pkcs12: decryption error, incorrect padding");
  }
  plain.erase(plain.end() - n, plain.end());
  return plain;
}

// Empty input needs its own test because 0 % block_size is 0 and would pass the second one. With a
// block size of 16, 32 bytes pass and 20 are refused.
Result<void> CheckCipherTextSize(ByteView cipher_text, size_t block_size) {
  if (cipher_text.empty()) return MakeError("pkcs12: empty encrypted data");
  if (cipher_text.size() % block_size != 0) {
    return MakeError("pkcs12: input is not a multiple of the block size");
  }
  return {};
}

// pkcs-12PbeParams ::= SEQUENCE {
//   salt OCTET STRING,
//   iterations INTEGER }
struct Pkcs12PbeParams {
  // A view, not a copy: the bytes it refers to must outlive this struct.
  ByteView salt;
  int iterations = 0;
};

// A successful return means the iteration count has already been charged to `limit`, even if
// decryption fails later.
Result<Pkcs12PbeParams> ReadPkcs12PbeParams(ByteView parameters,
                                            IterationLimit& limit) {
  asn1::Parser input(parameters);
  asn1::Parser params;
  if (Result<void> read = input.ReadSequence(&params); !read) {
    return std::unexpected(read.error());
  }
  Result<ByteView> salt = params.ReadOctetString();
  if (!salt) return std::unexpected(salt.error());
  Result<int64_t> iterations = params.ReadSmallInteger();
  if (!iterations) return std::unexpected(iterations.error());
  Result<int> checked = limit.Take(*iterations);
  if (!checked) return std::unexpected(checked.error());
  return Pkcs12PbeParams{*salt, *checked};
}

// The PKCS#12 PBE algorithms: SHA-1 Appendix B derivations of key (ID 1)
// and IV (ID 2), then 3DES or RC2 in CBC mode.
Result<Bytes> Pkcs12PbeDecrypt(const x509::AlgorithmIdentifier& algorithm,
                               ByteView cipher_text,
                               const Pkcs12Password& password,
                               IterationLimit& limit) {
  // Has no initial value: each branch below either sets it or returns, and a new branch must do
  // the same.
  enum class Cipher { kTripleDes, kRc2 } cipher;
  size_t key_size = 0;
  const ByteView oid = algorithm.algorithm.der;
  if (OidIs(oid, kPbeWithSha3KeyTripleDesCbc)) {
    cipher = Cipher::kTripleDes;
    // Three DES keys of 8 bytes each.
    key_size = 24;
  } else if (OidIs(oid, kPbeWithSha128BitRc2Cbc)) {
    cipher = Cipher::kRc2;
    key_size = 16;
  } else if (OidIs(oid, kPbeWithSha40BitRc2Cbc)) {
    cipher = Cipher::kRc2;
    key_size = 5;
  } else {
    return NotSupported("pbe algorithm ", oid);
  }
  // Absent parameters become an empty view, so they take the same parse path as empty ones.
  Result<Pkcs12PbeParams> params =
      ReadPkcs12PbeParams(algorithm.parameters.value_or(ByteView()), limit);
  if (!params) return std::unexpected(params.error());
  constexpr size_t kBlockSize = 8;  // both DES and RC2
  // Checked before the derivations, so ciphertext of a wrong size costs no hashing.
  if (Result<void> size = CheckCipherTextSize(cipher_text, kBlockSize); !size) {
    return std::unexpected(size.error());
  }

  // Key and IV share password, salt and count; only the purpose byte keeps their bytes apart.
  const Result<Bytes> key =
      DeriveAppendixB(crypto::Hash::kSha1, password.bmp, params->salt,
                      params->iterations, DerivedPurpose::kKey, key_size);
  if (!key) return key;
  const Result<Bytes> iv =
      DeriveAppendixB(crypto::Hash::kSha1, password.bmp, params->salt,
                      params->iterations, DerivedPurpose::kIv, kBlockSize);
  if (!iv) return iv;
  Bytes plain;
  if (cipher == Cipher::kTripleDes) {
    Result<Bytes> decrypted =
        DecryptCbc(crypto::BlockCipher::kDesEde3, *key, *iv, cipher_text);
    if (!decrypted) return decrypted;
    plain = std::move(*decrypted);
  } else {
    Rc2::Block rc2_iv;
    // The copy has no bounds check of its own and relies on the derivation returning exactly the
    // kBlockSize bytes asked for.
    std::ranges::copy(*iv, rc2_iv.begin());
    // The second argument counts bits: 8 * 16 = 128 or 8 * 5 = 40.
    plain = Rc2CbcDecrypt(Rc2(*key, static_cast<int>(8 * key_size)), rc2_iv,
                          cipher_text);
  }
  return RemovePadding(std::move(plain), kBlockSize);
}

// PBES2-params ::= SEQUENCE {
//   keyDerivationFunc AlgorithmIdentifier {{PBES2-KDFs}},
//   encryptionScheme AlgorithmIdentifier {{PBES2-Encs}} }
Result<Bytes> Pbes2Decrypt(ByteView parameters, ByteView cipher_text,
                           const Pkcs12Password& password,
                           IterationLimit& limit) {
  asn1::Parser input(parameters);
  asn1::Parser params;
  if (Result<void> read = input.ReadSequence(&params); !read) {
    return std::unexpected(read.error());
  }
  // Both identifiers are parsed before either is judged, so a malformed encryption scheme is
  // reported ahead of an unsupported key derivation.
  Result<x509::AlgorithmIdentifier> kdf = x509::ReadAlgorithmIdentifier(params);
  if (!kdf) return std::unexpected(kdf.error());
  Result<x509::AlgorithmIdentifier> scheme =
      x509::ReadAlgorithmIdentifier(params);
  if (!scheme) return std::unexpected(scheme.error());

  if (!OidIs(kdf->algorithm.der, kPbkdf2)) {
    return NotSupported("pbes2 kdf algorithm ", kdf->algorithm.der);
  }
  Result<Pbkdf2Params> kdf_params = ReadPbkdf2Params(
      kdf->parameters.value_or(ByteView()), Pbkdf2Use::kPbes2, limit);
  if (!kdf_params) return std::unexpected(kdf_params.error());

  crypto::BlockCipher cipher;
  if (OidIs(scheme->algorithm.der, kAes128Cbc)) {
    cipher = crypto::BlockCipher::kAes128;
  } else if (OidIs(scheme->algorithm.der, kAes192Cbc)) {
    cipher = crypto::BlockCipher::kAes192;
  } else if (OidIs(scheme->algorithm.der, kAes256Cbc)) {
    cipher = crypto::BlockCipher::kAes256;
  } else {
    return NotSupported("pbes2 algorithm ", scheme->algorithm.der);
  }
  // AES-CBC-Pad parameters: the IV, an OCTET STRING of one block.
  constexpr size_t kBlockSize = 16;
  asn1::Parser iv_input(scheme->parameters.value_or(ByteView()));
  Result<ByteView> iv = iv_input.ReadOctetString();
  if (!iv) return std::unexpected(iv.error());
  // This IV comes from the input instead of a derivation, so its length has to be checked before
  // it reaches the cipher.
  if (iv->size() != kBlockSize) {
    return MakeError(fmt::format(
        "pkcs12: pbes2 IV of {} bytes does not match the block size {}",
        iv->size(), kBlockSize));
  }
  if (Result<void> size = CheckCipherTextSize(cipher_text, kBlockSize); !size) {
    return std::unexpected(size.error());
  }

  // The key length comes from the cipher; a keyLength field is not needed.
  Result<Bytes> key =
      pkcs::Pbkdf2(kdf_params->prf, password.utf8, kdf_params->salt,
                   kdf_params->iterations, crypto::KeySize(cipher));
  if (!key) return std::unexpected(key.error());
  Result<Bytes> plain = DecryptCbc(cipher, *key, *iv, cipher_text);
  if (!plain) return plain;
  return RemovePadding(std::move(*plain), kBlockSize);
}

}  // namespace

// Builds both forms in one go. The bmp form has two bytes per character, high byte first, and ends
// in two zero bytes: "A" becomes 00 41 00 00, and an empty password becomes 00 00. The utf8 form
// is the input unchanged, without a terminator.
Result<Pkcs12Password> EncodePassword(std::string_view password) {
  Pkcs12Password encoded;
  encoded.utf8 = std::string(password);
  // An upper bound: each step of the loop consumes at least one input byte and appends two, and
  // the terminator takes the last two.
  encoded.bmp.reserve(2 * password.size() + 2);
  while (!password.empty()) {
    std::optional<Utf8Char> c = DecodeUtf8(password);
    // A byte that does not decode becomes U+FFFD and is skipped alone, so the loop still advances.
    // Only bmp gets the replacement; utf8 keeps the original byte.
    const char32_t code_point = c ? c->code_point : U'\uFFFD';
    password.remove_prefix(c ? c->length : 1);
    // Two bytes hold nothing above U+FFFF, and no surrogate pairs are made, so U+1F600 is refused.
    if (code_point > 0xffff) {
      return MakeError(
          "pkcs12: string contains characters that cannot be encoded in "
          "UCS-2");
    }
    // The casts split the character into its high and low byte: U+20AC is stored as 20 AC.
    encoded.bmp.push_back(static_cast<uint8_t>(code_point >> 8));
    encoded.bmp.push_back(static_cast<uint8_t>(code_point));
  }
  encoded.bmp.push_back(0);
  encoded.bmp.push_back(0);
  return encoded;
}

Result<Bytes> DeriveAppendixB(crypto::Hash hash, ByteView bmp_password,
                              ByteView salt, int iterations,
                              DerivedPurpose purpose, size_t length) {
  // u is the digest's output size and v its input block size: 20 and 64 bytes for SHA-1.
  const size_t u = crypto::DigestSize(hash);
  const size_t v = crypto::DigestBlockSize(hash);

  // Steps 1 to 4: D is v copies of the ID; I is the salt, then the
  // password, each repeated to a whole number of v-byte blocks.
  const Bytes d(v, static_cast<uint8_t>(purpose));
  // Rounds up to whole blocks: with v = 64, an 8-byte salt fills 64 bytes and a 65-byte part fills
  // 128. An empty part stays empty, which also keeps the modulo away from a zero size.
  auto repeat = [v](ByteView part) {
    Bytes out(part.empty() ? 0 : v * ((part.size() + v - 1) / v));
    for (size_t i = 0; i < out.size(); ++i) out[i] = part[i % part.size()];
    return out;
  };
  Bytes i_blocks = repeat(salt);
  const Bytes p = repeat(bmp_password);
  i_blocks.insert(i_blocks.end(), p.begin(), p.end());

  Bytes out;
  // The last round overshoots by less than u bytes, so the buffer does not have to grow.
  out.reserve(length + u);
  while (out.size() < length) {
    // Step 6 (a): A = H^r(D || I).
    const std::array<ByteView, 2> parts = {d, i_blocks};
    Result<Bytes> a =
        InStoreTerms(crypto::IteratedDigest(hash, parts, iterations));
    if (!a) return a;
    out.insert(out.end(), a->begin(), a->end());
    if (out.size() >= length) break;
    // Steps 6 (b) and (c): each v-byte block of I becomes
    // (I_j + B + 1) mod 2^(8v), B being A repeated to v bytes.
    for (size_t block = 0; block < i_blocks.size(); block += v) {
      // The initial 1 is the "+ 1" of the formula. Bytes are added from the last to the first, as
      // in a big-endian number: ff + 01 + 1 = 0x101 stores 01 and carries 1. The carry left after
      // the first byte is dropped, which gives the mod 2^(8v), and it must not run into the
      // neighbouring block.
      unsigned carry = 1;
      for (size_t k = v; k-- > 0;) {
        // k % u repeats A across the block: with u = 20, byte 63 takes A's byte 3.
        carry += i_blocks[block + k] + (*a)[k % u];
        i_blocks[block + k] = static_cast<uint8_t>(carry);
        carry >>= 8;
      }
    }
  }
  out.resize(length);
  return out;
}

// Does not check `iterations`; Pbes2Decrypt passes a count that IterationLimit::Take has approved.
Result<Bytes> Pbkdf2(crypto::Hash prf, std::string_view password, ByteView salt,
                     int iterations, size_t length) {
  return InStoreTerms(crypto::Pbkdf2(prf, password, salt, iterations, length));
}

Result<Bytes> Hmac(crypto::Hash digest, ByteView key, ByteView data) {
  return InStoreTerms(crypto::Hmac(digest, key, data));
}

// A caller can lower the per-count limit but not raise it above kMaxPkcs12Iterations. The budget
// is borrowed and must outlive this object; null means there is no total limit.
IterationLimit::IterationLimit(int64_t per_count, int64_t* budget)
    : per_count_(std::min(per_count, kMaxPkcs12Iterations)), budget_(budget) {}

// All tests come before the subtraction, so a refused count leaves the budget as it was. With 1500
// left, a count of 1000 leaves 500, and a second 1000 is then refused with 500 still left.
Result<int> IterationLimit::Take(int64_t count) {
  if (count > per_count_) {
    return MakeError(
        fmt::format("pkcs12: iteration count {} exceeds the limit of {}", count,
                    per_count_));
  }
  // Must come before the budget step: subtracting a negative count would enlarge the budget.
  if (count < 1) {
    return MakeError(
        fmt::format("pkcs12: iteration count {} is not positive", count));
  }
  if (budget_ != nullptr) {
    if (count > *budget_) {
      return MakeError(fmt::format(
          "pkcs12: iteration count {} exceeds the {} left for this input",
          count, *budget_));
    }
    *budget_ -= count;
  }
  // The narrowing relies on per_count_, and so kMaxPkcs12Iterations, fitting an int.
  return static_cast<int>(count);
}

// PBKDF2-params ::= SEQUENCE {
//   salt CHOICE { specified OCTET STRING, otherSource AlgorithmIdentifier },
//   iterationCount INTEGER (1..MAX),
//   keyLength INTEGER (1..MAX) OPTIONAL,
//   prf AlgorithmIdentifier {{PBKDF2-PRFs}} DEFAULT algid-hmacWithSHA1 }
Result<Pbkdf2Params> ReadPbkdf2Params(ByteView parameters, Pbkdf2Use use,
                                      IterationLimit& limit) {
  asn1::Parser input(parameters);
  asn1::Parser params;
  if (Result<void> read = input.ReadSequence(&params); !read) {
    return std::unexpected(read.error());
  }
  // Read as a value of any tag, so that the otherSource choice gets its own message below instead
  // of a parse error.
  Result<asn1::Tlv> salt = params.ReadTlv();
  if (!salt) return std::unexpected(salt.error());
  Result<int64_t> iterations = params.ReadSmallInteger();
  if (!iterations) return std::unexpected(iterations.error());
  Pbkdf2Params result;
  // The two optional fields are told apart by tag alone: an INTEGER here is keyLength, a SEQUENCE
  // is prf.
  if (params.PeekTagIs(asn1::kInteger)) {
    Result<int64_t> key_length = params.ReadSmallInteger();
    if (!key_length) return std::unexpected(key_length.error());
    // Only recorded here; Pbes2Decrypt takes the key size from the cipher instead.
    result.key_length = *key_length;
  }
  std::optional<x509::AlgorithmIdentifier> prf;
  if (params.PeekTagIs(asn1::kSequence)) {
    Result<x509::AlgorithmIdentifier> read =
        x509::ReadAlgorithmIdentifier(params);
    if (!read) return std::unexpected(read.error());
    prf = *read;
  }

  if (salt->tag != asn1::kOctetString) {
    return MakeError(use == Pbkdf2Use::kPbes2
                         ? "pkcs12: only octet string salts are supported "
                           "for pbes2/pbkdf2"
                         : "pkcs12: only octet string salts are supported "
                           "for PBMAC1/PBKDF2");
  }
  result.salt = salt->value;
  // Charged only once the whole structure has parsed and the salt type is accepted, but before the
  // prf is judged.
  Result<int> checked = limit.Take(*iterations);
  if (!checked) return std::unexpected(checked.error());
  result.iterations = *checked;

  // An absent prf means HMAC with SHA-1, the DEFAULT in the syntax above.
  if (!prf || OidIs(prf->algorithm.der, kHmacWithSha1)) {
    result.prf = crypto::Hash::kSha1;
  } else if (OidIs(prf->algorithm.der, kHmacWithSha256)) {
    result.prf = crypto::Hash::kSha256;
  } else if (OidIs(prf->algorithm.der, kHmacWithSha512)) {
    result.prf = crypto::Hash::kSha512;
  } else {
    return NotSupported(use == Pbkdf2Use::kPbes2 ? "pbes2 prf " : "PBMAC1 PRF ",
                        prf->algorithm.der);
  }
  return result;
}

// Anything other than PBES2 goes to Pkcs12PbeDecrypt, which also reports the OIDs that neither
// path knows. A new PKCS#12 algorithm therefore belongs in its OID chain, and a new PBES2 cipher
// in Pbes2Decrypt.
Result<Bytes> PbeDecrypt(const x509::AlgorithmIdentifier& algorithm,
                         ByteView cipher_text, const Pkcs12Password& password,
                         IterationLimit& limit) {
  if (OidIs(algorithm.algorithm.der, kPbes2)) {
    return Pbes2Decrypt(algorithm.parameters.value_or(ByteView()), cipher_text,
                        password, limit);
  }
  return Pkcs12PbeDecrypt(algorithm, cipher_text, password, limit);
}

}  // namespace varquil::pkcs

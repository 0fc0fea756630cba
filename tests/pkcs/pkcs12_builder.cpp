/*
 * Assembles PKCS#12 stores from the inside out, as byte strings that hold complete DER elements.
 * Small helpers wrap content in tags and lengths; Encrypt and Pfx derive keys with OpenSSL and
 * place the cipher text or MAC beside the parameters that describe it. Overrides in PbeParams and
 * MacParams change what is written and not what is computed, which is how a store comes to name
 * one algorithm and use another. A failing OpenSSL call aborts the process, so no caller handles
 * errors.
 */
#include "pkcs/pkcs12_builder.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "pkcs/rc2.h"

namespace varquil::testing::p12 {
namespace {

// Counts above this are never derived: the reader must refuse them first,
// and deriving them would take hours.
constexpr int64_t kLargestDerived = 100'000;

// OpenSSL failing to build a test store is a broken test machine.
void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "pkcs12_builder: %s failed\n", what);
  std::abort();
}

// Gives the big-endian two-byte form that Appendix B hashes. OpenSSL counts the terminator in
// `length`, so "" yields two zero bytes, while zero_length yields none.
Bytes Bmp(const Password& password) {
  if (password.zero_length) return {};
  unsigned char* uni = nullptr;
  int length = 0;
  Check(OPENSSL_utf82uni(password.text.data(),
                         static_cast<int>(password.text.size()), &uni,
                         &length) != nullptr,
        "OPENSSL_utf82uni");
  // The buffer belongs to OpenSSL's allocator, so it is copied out before OPENSSL_free.
  Bytes bmp(uni, uni + length);
  OPENSSL_free(uni);
  return bmp;
}

// `id` selects the purpose: 1 for a key, 2 for an IV, 3 for a MAC key. Above kLargestDerived the
// result is `length` zero bytes, so the store has the right shape but a MAC or cipher text that
// does not match its password.
Bytes AppendixB(const Password& password, ByteView salt, int id,
                int64_t iterations, size_t length, const EVP_MD* md) {
  Bytes out(length);
  // This return also keeps larger counts away from the cast to int below.
  if (iterations > kLargestDerived) return out;
  Bytes bmp = Bmp(password);
  Check(PKCS12_key_gen_uni(bmp.data(), static_cast<int>(bmp.size()),
                           const_cast<uint8_t*>(salt.data()),
                           static_cast<int>(salt.size()), id,
                           static_cast<int>(iterations),
                           static_cast<int>(length), out.data(), md) == 1,
        "PKCS12_key_gen_uni");
  return out;
}

// An unknown OID falls back to SHA-256 instead of failing, so a store can name an unsupported PRF
// or MAC and still be built.
const EVP_MD* HmacDigest(std::string_view oid) {
  if (oid == kHmacSha1) return EVP_sha1();
  if (oid == kHmacSha512) return EVP_sha512();
  return EVP_sha256();
}

// PBKDF2 takes the UTF-8 bytes as they are, with no terminator, so zero_length makes no difference
// here. An absent `prf` means HMAC-SHA-1, the default of PBKDF2-params.
Bytes Pbkdf2(const Password& password, ByteView salt, int64_t iterations,
             const std::optional<std::string>& prf, size_t length) {
  Bytes out(length);
  if (iterations > kLargestDerived) return out;
  Check(PKCS5_PBKDF2_HMAC(
            password.text.data(), static_cast<int>(password.text.size()),
            salt.data(), static_cast<int>(salt.size()),
            static_cast<int>(iterations), prf ? HmacDigest(*prf) : EVP_sha1(),
            static_cast<int>(length), out.data()) == 1,
        "PKCS5_PBKDF2_HMAC");
  return out;
}

// OpenSSL's own padding is switched off so that callers can write broken padding. The plain text
// must then be whole blocks, or EVP_EncryptFinal_ex fails and the process aborts. Key and IV are
// passed without their lengths and must fit the cipher.
Bytes EvpEncrypt(const EVP_CIPHER* cipher, ByteView key, ByteView iv,
                 ByteView plain) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
      EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes out(plain.size() + 32);
  int written = 0;
  int final_written = 0;
  Check(EVP_EncryptInit_ex(context.get(), cipher, nullptr, key.data(),
                           iv.data()) == 1 &&
            EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
            EVP_EncryptUpdate(context.get(), out.data(), &written, plain.data(),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(context.get(), out.data() + written,
                                &final_written) == 1,
        "EVP encryption");
  out.resize(written + final_written);
  return out;
}

Bytes Padded(ByteView plain, size_t block_size) {
  Bytes out(plain.begin(), plain.end());
  // Between 1 and block_size bytes are added, never none: with blocks of 16, 13 bytes gain three
  // bytes of 3, and 16 bytes gain a whole block of 16s.
  const size_t n = block_size - plain.size() % block_size;
  out.insert(out.end(), n, static_cast<uint8_t>(n));
  return out;
}

Bytes Hmac(const EVP_MD* md, ByteView key, ByteView data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  static const uint8_t kNoKey = 0;
  // An empty key goes in as a real pointer with length zero, because in OpenSSL's HMAC interface a
  // null key can mean that the earlier key stays in use.
  Check(
      HMAC(md, key.empty() ? &kNoKey : key.data(), static_cast<int>(key.size()),
           data.data(), data.size(), out.data(), &length) != nullptr,
      "HMAC");
  out.resize(length);
  return out;
}

}  // namespace

// Lengths below 128 take one byte. Longer ones take a count byte and then the length: 300 is
// 0x012c, written 82 01 2c.
Bytes Tlv(uint8_t tag, ByteView content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    Bytes length;
    // Bytes come off the low end and are put in front, which gives big-endian order with no
    // leading zero.
    for (size_t rest = n; rest > 0; rest >>= 8) {
      length.insert(length.begin(), static_cast<uint8_t>(rest));
    }
    out.push_back(static_cast<uint8_t>(0x80 | length.size()));
    out.insert(out.end(), length.begin(), length.end());
  }
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Seq(const std::vector<Bytes>& items) { return Tlv(0x30, Concat(items)); }
// Items keep the order given; DER wants the elements of a SET OF sorted, so a caller with several
// must sort them first.
Bytes Set(const std::vector<Bytes>& items) { return Tlv(0x31, Concat(items)); }

Bytes Oid(std::string_view dotted) {
  // The 1 restricts OBJ_txt2obj to dotted numbers, so a name such as "sha256" is not looked up and
  // ends in Check.
  ASN1_OBJECT* object = OBJ_txt2obj(std::string(dotted).c_str(), 1);
  Check(object != nullptr, "OBJ_txt2obj");
  unsigned char* der = nullptr;
  // With `der` null, i2d_ASN1_OBJECT allocates the buffer and writes the whole element, tag and
  // length included.
  const int length = i2d_ASN1_OBJECT(object, &der);
  Bytes out(der, der + length);
  OPENSSL_free(der);
  ASN1_OBJECT_free(object);
  return out;
}

Bytes Int(int64_t value) {
  Bytes content;
  // Two's complement, shortest form.
  for (int shift = 56; shift >= 0; shift -= 8) {
    content.push_back(static_cast<uint8_t>(value >> shift));
  }
  // A leading byte goes when it merely repeats the sign bit of the next: 2048 ends as 08 00, 128
  // keeps its zero as 00 80, and -1 shrinks to ff. The size test leaves one byte for zero.
  while (content.size() > 1 && ((content[0] == 0x00 && !(content[1] & 0x80)) ||
                                (content[0] == 0xff && (content[1] & 0x80)))) {
    content.erase(content.begin());
  }
  return Tlv(0x02, content);
}

Bytes Octets(ByteView content) { return Tlv(0x04, content); }
Bytes Explicit(uint8_t number, ByteView inner) {
  // The number is OR-ed into the tag byte, so it must stay below 31, where the multi-byte tag form
  // begins.
  return Tlv(static_cast<uint8_t>(0xa0 | number), inner);
}
Bytes Null() { return {0x05, 0x00}; }

// AES goes through PBES2 with a PBKDF2 key and an IV written in the parameters. The other ciphers
// use the PKCS#12 schemes, where key and IV both come from the password.
Encrypted Encrypt(const PbeParams& params, ByteView plain,
                  const Password& password) {
  Encrypted out;
  const bool aes = params.cipher == Cipher::kAes128 ||
                   params.cipher == Cipher::kAes192 ||
                   params.cipher == Cipher::kAes256;
  if (aes) {
    const EVP_CIPHER* cipher =
        params.cipher == Cipher::kAes128   ? EVP_aes_128_cbc()
        : params.cipher == Cipher::kAes192 ? EVP_aes_192_cbc()
                                           : EVP_aes_256_cbc();
    const std::string scheme =
        params.cipher == Cipher::kAes128   ? "2.16.840.1.101.3.4.1.2"
        : params.cipher == Cipher::kAes192 ? "2.16.840.1.101.3.4.1.22"
                                           : "2.16.840.1.101.3.4.1.42";
    const Bytes iv(16, 0x1f);
    // Derived from `salt` even when salt_element puts something else in the store; likewise `iv`
    // is used whatever iv_element says.
    const Bytes key =
        Pbkdf2(password, params.salt, params.iterations, params.prf,
               static_cast<size_t>(EVP_CIPHER_get_key_length(cipher)));
    std::vector<Bytes> kdf_params = {
        params.salt_element.value_or(Octets(params.salt)),
        Int(params.iterations)};
    // An absent PRF is left out of the parameters, which is how DER expresses the default that
    // Pbkdf2 then applies.
    if (params.prf) kdf_params.push_back(Seq({Oid(*params.prf), Null()}));
    // PBES2 nests two identifiers, the key derivation first and the cipher second. For AES,
    // algorithm_oid replaces the inner cipher OID and leaves the outer PBES2 one alone.
    out.algorithm =
        Seq({Oid("1.2.840.113549.1.5.13"),
             Seq({Seq({Oid(params.kdf_oid.value_or(std::string(kPbkdf2))),
                       Seq(kdf_params)}),
                  Seq({Oid(params.algorithm_oid.value_or(scheme)),
                       params.iv_element.value_or(Octets(iv))})})});
    out.cipher_text = EvpEncrypt(
        cipher, key, iv,
        params.pad ? Padded(plain, 16) : Bytes(plain.begin(), plain.end()));
    return out;
  }

  const size_t key_size = params.cipher == Cipher::kTripleDes        ? 24
                          : params.cipher == Cipher::kRc2With128Bits ? 16
                                                                     : 5;
  const std::string oid =
      params.cipher == Cipher::kTripleDes        ? "1.2.840.113549.1.12.1.3"
      : params.cipher == Cipher::kRc2With128Bits ? "1.2.840.113549.1.12.1.5"
                                                 : "1.2.840.113549.1.12.1.6";
  // Key and IV share password, salt and count and differ in the id alone. The IV is therefore not
  // written to the store.
  const Bytes key = AppendixB(password, params.salt, 1, params.iterations,
                              key_size, EVP_sha1());
  const Bytes iv =
      AppendixB(password, params.salt, 2, params.iterations, 8, EVP_sha1());
  out.algorithm = Seq({Oid(params.algorithm_oid.value_or(oid)),
                       Seq({Octets(params.salt), Int(params.iterations)})});
  const Bytes text =
      params.pad ? Padded(plain, 8) : Bytes(plain.begin(), plain.end());
  if (params.cipher == Cipher::kTripleDes) {
    out.cipher_text = EvpEncrypt(EVP_des_ede3_cbc(), key, iv, text);
  } else {
    pkcs::Rc2::Block rc2_iv;
    std::copy(iv.begin(), iv.end(), rc2_iv.begin());
    // RC2 takes its effective key bits apart from the key: 8 * 5 = 40 or 8 * 16 = 128.
    out.cipher_text = pkcs::Rc2CbcEncrypt(
        pkcs::Rc2(key, static_cast<int>(8 * key_size)), rc2_iv, text);
  }
  return out;
}

// `attributes` must be a whole SET element; when empty it adds no bytes, so the optional field is
// simply absent.
Bytes Bag(std::string_view type, ByteView value, ByteView attributes) {
  return Seq({Oid(type), Explicit(0, value),
              Bytes(attributes.begin(), attributes.end())});
}

Bytes CertBag(ByteView certificate_der, std::string_view cert_type) {
  return Bag("1.2.840.113549.1.12.10.1.3",
             Seq({Oid(cert_type), Explicit(0, Octets(certificate_der))}));
}

Bytes KeyBag(ByteView pkcs8) {
  return Bag("1.2.840.113549.1.12.10.1.1", pkcs8);
}

Bytes ShroudedKeyBag(ByteView pkcs8, const PbeParams& params,
                     const Password& password) {
  Encrypted encrypted = Encrypt(params, pkcs8, password);
  return Bag("1.2.840.113549.1.12.10.1.2",
             Seq({encrypted.algorithm, Octets(encrypted.cipher_text)}));
}

Bytes SafeContents(const std::vector<Bytes>& bags) { return Seq(bags); }

Bytes DataInfo(ByteView safe_contents) {
  return Seq({Oid(kData), Explicit(0, Octets(safe_contents))});
}

// The cipher text carries tag 0x80, an implicit [0], so the OCTET STRING tag is replaced and not
// wrapped as Explicit would do.
Bytes EncryptedDataInfo(ByteView safe_contents, const PbeParams& params,
                        const Password& password, int64_t version) {
  Encrypted encrypted = Encrypt(params, safe_contents, password);
  return Seq({Oid(kEncryptedData),
              Explicit(0, Seq({Int(version),
                               Seq({Oid(kData), encrypted.algorithm,
                                    Tlv(0x80, encrypted.cipher_text)})}))});
}

Bytes AuthenticatedSafe(const std::vector<Bytes>& infos) { return Seq(infos); }

// The MAC covers the bytes of `authenticated_safe` alone, without the OCTET STRING header that
// DataInfo puts around them. Without `mac` the third field is left out.
Bytes Pfx(ByteView authenticated_safe, const std::optional<MacParams>& mac,
          const Password& password, int64_t version) {
  std::vector<Bytes> pfx = {Int(version), DataInfo(authenticated_safe)};
  if (mac) {
    Bytes algorithm;
    Bytes digest;
    using Kind = MacParams::Kind;
    if (mac->kind == Kind::kPbmac1) {
      std::vector<Bytes> kdf_params = {
          mac->salt_element.value_or(Octets(mac->salt)), Int(mac->iterations)};
      if (mac->key_length) kdf_params.push_back(Int(*mac->key_length));
      if (mac->prf) kdf_params.push_back(Seq({Oid(*mac->prf), Null()}));
      algorithm =
          Seq({Oid(mac->digest_oid.value_or("1.2.840.113549.1.5.14")),
               Seq({Seq({Oid(mac->kdf_oid.value_or(std::string(kPbkdf2))),
                         Seq(kdf_params)}),
                    Seq({Oid(mac->mac_oid), Null()})})});
      // An absent length derives 32 bytes and an extreme one is clamped to 1 to 64, so a length of
      // 2^30 can be written to the store without being derived.
      const Bytes key = Pbkdf2(password, mac->salt, mac->iterations, mac->prf,
                               static_cast<size_t>(std::clamp<int64_t>(
                                   mac->key_length.value_or(32), 1, 64)));
      digest = Hmac(HmacDigest(mac->mac_oid), key, authenticated_safe);
    } else {
      const EVP_MD* md = mac->kind == Kind::kSha1     ? EVP_sha1()
                         : mac->kind == Kind::kSha256 ? EVP_sha256()
                                                      : EVP_sha512();
      const std::string oid = mac->kind == Kind::kSha1 ? "1.3.14.3.2.26"
                              : mac->kind == Kind::kSha256
                                  ? "2.16.840.1.101.3.4.2.1"
                                  : "2.16.840.1.101.3.4.2.3";
      algorithm = Seq({Oid(mac->digest_oid.value_or(oid)), Null()});
      // The MAC key is as long as the digest, for example 20 bytes for SHA-1, and uses id 3.
      const Bytes key = AppendixB(password, mac->salt, 3, mac->iterations,
                                  static_cast<size_t>(EVP_MD_get_size(md)), md);
      digest = Hmac(md, key, authenticated_safe);
    }
    // RFC 9579 keeps macSalt and iterations, unused, beside PBMAC1.
    pfx.push_back(Seq({Seq({algorithm, Octets(digest)}), Octets(mac->salt),
                       Int(mac->iterations)}));
  }
  return Seq(pfx);
}

Bytes Store(ByteView pkcs8, const std::vector<Bytes>& certificates,
            const Password& password, const PbeParams& certs,
            const PbeParams& key, const std::optional<MacParams>& mac) {
  std::vector<Bytes> cert_bags;
  for (const Bytes& certificate : certificates) {
    cert_bags.push_back(CertBag(certificate));
  }
  // Certificates go encrypted into the first ContentInfo; the key goes into a second, plain one,
  // protected by its shrouded bag. Opening the store takes three iteration counts: MAC,
  // certificates, key.
  const Bytes safe = AuthenticatedSafe(
      {EncryptedDataInfo(SafeContents(cert_bags), certs, password),
       DataInfo(SafeContents({ShroudedKeyBag(pkcs8, key, password)}))});
  return Pfx(safe, mac, password);
}

}  // namespace varquil::testing::p12

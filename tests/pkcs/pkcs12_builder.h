#ifndef VARQUIL_TESTS_PKCS_PKCS12_BUILDER_H_
#define VARQUIL_TESTS_PKCS_PKCS12_BUILDER_H_

// Builds PKCS#12 stores from the structures of RFC 7292, RFC 8018 and
// RFC 9579, for what `openssl pkcs12 -export` cannot make: PBMAC1, RC2-128,
// odd bag layouts, broken padding, hostile iteration counts. Keys, IVs and
// MACs come from OpenSSL (PKCS12_key_gen_uni, PKCS5_PBKDF2_HMAC, HMAC, EVP
// ciphers); only RC2, which OpenSSL keeps in a provider that need not load,
// uses the reader's own cipher, itself checked against RFC 2268's vectors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace varquil::testing::p12 {

// DER pieces.
Bytes Tlv(uint8_t tag, ByteView content);
Bytes Seq(const std::vector<Bytes>& items);
Bytes Set(const std::vector<Bytes>& items);
Bytes Oid(std::string_view dotted);
Bytes Int(int64_t value);
Bytes Octets(ByteView content);
Bytes Explicit(uint8_t number, ByteView inner);  // [n] EXPLICIT
Bytes Null();
Bytes Concat(const std::vector<Bytes>& parts);

// OIDs used by the tests, dotted.
inline constexpr std::string_view kData = "1.2.840.113549.1.7.1";
inline constexpr std::string_view kEncryptedData = "1.2.840.113549.1.7.6";
inline constexpr std::string_view kHmacSha1 = "1.2.840.113549.2.7";
inline constexpr std::string_view kHmacSha256 = "1.2.840.113549.2.9";
inline constexpr std::string_view kHmacSha512 = "1.2.840.113549.2.11";
inline constexpr std::string_view kPbkdf2 = "1.2.840.113549.1.5.12";

// The password as the store's writer used it.
struct Password {
  std::string text;
  // Some writers derive Appendix B keys for "" from no bytes at all
  // instead of the two-byte terminator.
  bool zero_length = false;
};

enum class Cipher {
  kTripleDes,
  kRc2With128Bits,
  kRc2With40Bits,
  kAes128,
  kAes192,
  kAes256
};

struct PbeParams {
  Cipher cipher = Cipher::kAes256;
  int64_t iterations = 2048;
  Bytes salt = Bytes(8, 0x5a);
  // PBES2 only: the PRF's OID, none for the default (HMAC-SHA-1).
  std::optional<std::string> prf = std::string(kHmacSha256);
  // Overrides of what is written, for stores that must fail; the key and
  // the cipher text still follow `cipher`.
  std::optional<std::string> algorithm_oid;  // PBE or encryptionScheme OID
  std::optional<std::string> kdf_oid;        // PBES2 keyDerivationFunc
  std::optional<Bytes> salt_element;         // PBKDF2 salt, whole TLV
  std::optional<Bytes> iv_element;           // PBES2 IV, whole TLV
  bool pad = true;  // false: the plain text is taken as it is
};

// Returns the AlgorithmIdentifier and the cipher text.
struct Encrypted {
  Bytes algorithm;
  Bytes cipher_text;
};
Encrypted Encrypt(const PbeParams& params, ByteView plain,
                  const Password& password);

// Bags.
Bytes CertBag(ByteView certificate_der,
              std::string_view cert_type = "1.2.840.113549.1.9.22.1");
Bytes KeyBag(ByteView pkcs8);
Bytes ShroudedKeyBag(ByteView pkcs8, const PbeParams& params,
                     const Password& password);
// A bag of any type with the value as given and, when not empty, the
// bagAttributes SET after it.
Bytes Bag(std::string_view type, ByteView value, ByteView attributes = {});
Bytes SafeContents(const std::vector<Bytes>& bags);

// ContentInfos of the authenticated safe.
Bytes DataInfo(ByteView safe_contents);
Bytes EncryptedDataInfo(ByteView safe_contents, const PbeParams& params,
                        const Password& password, int64_t version = 0);
Bytes AuthenticatedSafe(const std::vector<Bytes>& infos);

struct MacParams {
  enum class Kind { kSha1, kSha256, kSha512, kPbmac1 } kind = Kind::kSha256;
  int64_t iterations = 2048;
  Bytes salt = Bytes(8, 0x17);
  // PBMAC1: the PBKDF2 parameters and the HMAC.
  std::optional<std::string> prf = std::string(kHmacSha256);
  std::optional<int64_t> key_length = 32;
  std::string mac_oid = std::string(kHmacSha256);
  // Overrides of what is written; the digest is then left zero when the
  // builder cannot compute it.
  std::optional<std::string> digest_oid;
  std::optional<std::string> kdf_oid;
  std::optional<Bytes> salt_element;
};

// PFX ::= SEQUENCE { version, authSafe ContentInfo (data), macData }
Bytes Pfx(ByteView authenticated_safe, const std::optional<MacParams>& mac,
          const Password& password, int64_t version = 3);

// A whole store: key and certificates (first is the leaf), certificates
// under `certs`, the key shrouded under `key`, MAC `mac`.
Bytes Store(ByteView pkcs8, const std::vector<Bytes>& certificates,
            const Password& password, const PbeParams& certs = {},
            const PbeParams& key = {},
            const std::optional<MacParams>& mac = MacParams{});

}  // namespace varquil::testing::p12

#endif  // VARQUIL_TESTS_PKCS_PKCS12_BUILDER_H_

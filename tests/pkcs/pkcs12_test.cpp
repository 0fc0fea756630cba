/*
 * Runs DecodePkcs12 over stores made by openssl and stores put together by the p12 builder, and
 * compares certificates, key or error text exactly. The tables hold functions that build a store
 * when its test runs; small helpers start from a good store and change one thing, so the message
 * can be traced to that change. Because the reader checks the MAC before it opens the contents,
 * the faults placed deeper mostly sit under a MAC that matches the password. The last tests cover
 * the order of those steps and the limits on iterations.
 */
#include "pkcs/pkcs12.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "pkcs/pkcs12_builder.h"
#include "sources/decode_fixtures.h"
#include "x509/parse_certificate.h"

namespace varquil::pkcs {
namespace {

using varquil::testing::ExpectedCertificates;
using varquil::testing::ReadFixture;
namespace p12 = varquil::testing::p12;
using Cipher = p12::Cipher;
using MacKind = p12::MacParams::Kind;

// Expected wherever a count of kHuge is met, whether in the MAC, the encrypted contents or the
// shrouded key, where a prefix is added.
constexpr char kLimitMessage[] =
    "pkcs12: iteration count 2147483647 exceeds the limit of 10000000";
// Far above the largest count the builder derives, so these stores are quick to build; their keys
// are zero bytes and would not match if the reader got as far as using them.
constexpr int64_t kHuge = 2147483647;  // 2^31 - 1

const p12::Password kSecret{"secret"};

Bytes Cert(std::string_view name) {
  return ReadFixture(std::string(name) + ".der");
}
// The file is read on the first call and kept for the rest of the run, so the reference stays
// valid.
const Bytes& Key() {
  static const Bytes key = ReadFixture("leaf.key.der");
  return key;
}

// Puts the leaf first and the further certificates after it in the order returned. The comparisons
// made with this list therefore check order as well as content.
std::vector<Bytes> Ders(const Pkcs12Contents& contents) {
  std::vector<Bytes> ders = {
      Bytes(contents.leaf.der.begin(), contents.leaf.der.end())};
  for (const x509::Certificate& certificate : contents.further_certificates) {
    ders.emplace_back(certificate.der.begin(), certificate.der.end());
  }
  return ders;
}

// A store that decodes gives the text "<decoded>", so a test that expects a failure reports a
// readable mismatch instead of reading an error that is not there.
std::string ErrorOf(const Bytes& store, std::string_view password) {
  Result<Pkcs12Contents> contents = DecodePkcs12(store, password);
  return contents ? std::string("<decoded>") : contents.error().message;
}

// --- Stores made by openssl (tests/sources/fixtures/make_fixtures.sh).

struct FixtureCase {
  std::string_view name;
  std::string_view file;
  std::string_view password;
  std::vector<std::string_view> certificates;  // fixture names; leaf first
  friend void PrintTo(const FixtureCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class OpensslStoreTest : public ::testing::TestWithParam<FixtureCase> {};

// The certificate list names fixtures, which Cert turns into DER files. The same private key is
// expected in every row, so these stores must all be made from leaf.key.der.
TEST_P(OpensslStoreTest, Decodes) {
  const FixtureCase& c = GetParam();
  Result<Pkcs12Contents> contents =
      DecodePkcs12(ReadFixture(c.file), c.password);
  // Stops the test here, since the lines below dereference the result.
  ASSERT_TRUE(contents) << contents.error().message;
  std::vector<Bytes> expected;
  for (std::string_view name : c.certificates) expected.push_back(Cert(name));
  EXPECT_EQ(Ders(*contents), expected);
  EXPECT_EQ(contents->private_key, Key());
}

// In the Unicode password the "e" after the sharp s is written \x65: a plain e is a hex digit and
// would be read as part of the \x9f escape. The password mixes characters of one, two and three
// UTF-8 bytes. The store without a MAC is opened with the empty password, the one case in which a
// missing MAC is accepted.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpensslStoreTest,
    ::testing::Values(
        FixtureCase{
            "Default", "p12_default.p12", "secret", {"leaf", "inter", "root"}},
        FixtureCase{
            "Legacy", "p12_legacy.p12", "secret", {"leaf", "inter", "root"}},
        FixtureCase{"NoMac", "p12_nomac.p12", "", {"leaf"}},
        FixtureCase{"KeyAndLeaf", "p12_single.p12", "secret", {"leaf"}},
        FixtureCase{"Sha512Mac", "p12_sha512.p12", "secret", {"leaf"}},
        FixtureCase{"EmptyPassword", "p12_empty.p12", "", {"leaf"}},
        FixtureCase{"UnicodePassword",
                    "p12_unicode.p12",
                    "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac",
                    {"leaf"}}),
    [](const auto& row) { return std::string(row.param.name); });

// Takes its expected list from ExpectedCertificates, not from names written here, so the order of
// the default store is checked against a second source.
TEST(OpensslStoreTest, OrderIsOpensslsOwn) {
  Result<Pkcs12Contents> contents =
      DecodePkcs12(ReadFixture("p12_default.p12"), "secret");
  ASSERT_TRUE(contents) << contents.error().message;
  EXPECT_EQ(Ders(*contents), ExpectedCertificates("p12_default"));
}

struct FixtureFailure {
  std::string_view name;
  std::string_view file;
  std::string_view password;
  std::string_view message;
  friend void PrintTo(const FixtureFailure& c, std::ostream* out) {
    *out << c.name;
  }
};

class OpensslStoreFailureTest
    : public ::testing::TestWithParam<FixtureFailure> {};

// Compares the whole message; a store that unexpectedly decodes fails with "<decoded>" on the
// left.
TEST_P(OpensslStoreFailureTest, Fails) {
  const FixtureFailure& c = GetParam();
  EXPECT_EQ(ErrorOf(ReadFixture(c.file), c.password), c.message);
}

// A wrong password gives the same message whether it differs by a word, by one capital letter, or
// by being empty on one side. A password given for a store without a MAC is refused for the
// missing MAC instead, because there is nothing to check it against.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, OpensslStoreFailureTest,
    ::testing::Values(
        FixtureFailure{"WrongPassword", "p12_default.p12", "wrong",
                       "pkcs12: decryption password incorrect"},
        FixtureFailure{"WrongLegacyPassword", "p12_legacy.p12", "Secret",
                       "pkcs12: decryption password incorrect"},
        FixtureFailure{"EmptyForProtected", "p12_default.p12", "",
                       "pkcs12: decryption password incorrect"},
        FixtureFailure{"PasswordForEmpty", "p12_empty.p12", "secret",
                       "pkcs12: decryption password incorrect"},
        FixtureFailure{"PasswordWithoutMac", "p12_nomac.p12", "secret",
                       "pkcs12: no MAC in data"},
        FixtureFailure{"NoKeys", "p12_nokeys.p12", "secret",
                       "pkcs12: private key missing"}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Stores built from the RFC structures.

struct BuiltCase {
  std::string_view name;
  // A function and not the bytes, so fixtures are read and keys derived when the test runs, not
  // while the table is being registered.
  std::function<Bytes()> store;
  std::string_view password;
  std::vector<std::string_view> certificates;
  friend void PrintTo(const BuiltCase& c, std::ostream* out) { *out << c.name; }
};

class BuiltStoreTest : public ::testing::TestWithParam<BuiltCase> {};

// Follows the same steps as the openssl stores, so both kinds are held to the same result: the
// listed certificates in order, and Key().
TEST_P(BuiltStoreTest, Decodes) {
  const BuiltCase& c = GetParam();
  Result<Pkcs12Contents> contents = DecodePkcs12(c.store(), c.password);
  ASSERT_TRUE(contents) << contents.error().message;
  std::vector<Bytes> expected;
  for (std::string_view name : c.certificates) expected.push_back(Cert(name));
  EXPECT_EQ(Ders(*contents), expected);
  EXPECT_EQ(contents->private_key, Key());
}

p12::MacParams Mac(MacKind kind) {
  p12::MacParams params;
  params.kind = kind;
  return params;
}

// Sets the PRF that derives the key, the HMAC that computes the MAC, and the key length
// separately, because PBMAC1 names all three in its parameters. `salt` and `iterations` keep the
// builder's defaults.
p12::MacParams Pbmac1(std::string_view prf, std::string_view mac,
                      int64_t key_length) {
  p12::MacParams params = Mac(MacKind::kPbmac1);
  params.prf = std::string(prf);
  params.mac_oid = std::string(mac);
  params.key_length = key_length;
  return params;
}

p12::PbeParams Pbe(Cipher cipher) {
  p12::PbeParams params;
  params.cipher = cipher;
  return params;
}

Bytes LeafBag() { return p12::CertBag(Cert("leaf")); }

// One data ContentInfo holding `bags`.
Bytes PlainStore(const std::vector<Bytes>& bags,
                 const std::optional<p12::MacParams>& mac = p12::MacParams{},
                 const p12::Password& password = kSecret) {
  // Key and certificates lie here unencrypted, so the password matters for the MAC alone. With
  // `mac` set to nullopt nothing in the store depends on a password unless a bag is itself
  // shrouded.
  return p12::Pfx(
      p12::AuthenticatedSafe({p12::DataInfo(p12::SafeContents(bags))}), mac,
      password);
}

// A store whose only ContentInfo is an encryptedData under `params`.
Bytes EncryptedStore(const p12::PbeParams& params) {
  // The key bag inside is a plain one, so a single cipher protects both key and certificate. The
  // MAC keeps its own defaults, which lets a fault in `params` show up after the MAC has been
  // accepted.
  return p12::Pfx(p12::AuthenticatedSafe({p12::EncryptedDataInfo(
                      p12::SafeContents({LeafBag(), p12::KeyBag(Key())}),
                      params, kSecret)}),
                  p12::MacParams{}, kSecret);
}

// Most rows vary the algorithms of MAC, certificates and key independently, since a store names
// them in three separate places; the remaining ones vary the password form and the layout of bags.
INSTANTIATE_TEST_SUITE_P(
    Builder, BuiltStoreTest,
    ::testing::Values(
        BuiltCase{"Pbmac1Sha256",
                  [] {
                    // The two empty braces are the parameters for certificates and key: AES-256
                    // with an HMAC-SHA-256 PRF and 2048 iterations.
                    return p12::Store(
                        Key(), {Cert("leaf"), Cert("inter")}, kSecret, {}, {},
                        Pbmac1(p12::kHmacSha256, p12::kHmacSha256, 32));
                  },
                  "secret",
                  {"leaf", "inter"}},
        BuiltCase{"Pbmac1Sha512",
                  [] {
                    return p12::Store(
                        Key(), {Cert("leaf")}, kSecret, {}, {},
                        Pbmac1(p12::kHmacSha512, p12::kHmacSha512, 64));
                  },
                  "secret",
                  {"leaf"}},
        BuiltCase{"Pbmac1DefaultPrfSha1",
                  [] {
                    p12::MacParams mac =
                        Pbmac1(p12::kHmacSha1, p12::kHmacSha1, 20);
                    // With the PRF removed the field is missing from the store and the builder
                    // derives with HMAC-SHA-1. The reader must apply the same default or the MAC
                    // fails.
                    mac.prf.reset();
                    return p12::Store(Key(), {Cert("leaf")}, kSecret, {}, {},
                                      mac);
                  },
                  "secret",
                  {"leaf"}},
        BuiltCase{"Rc2With128BitsAndTripleDes",
                  [] {
                    // No part of this store uses PBES2: MAC, certificates and key are all derived
                    // by Appendix B with SHA-1.
                    return p12::Store(Key(), {Cert("leaf"), Cert("root")},
                                      kSecret, Pbe(Cipher::kRc2With128Bits),
                                      Pbe(Cipher::kTripleDes),
                                      Mac(MacKind::kSha1));
                  },
                  "secret",
                  {"leaf", "root"}},
        BuiltCase{"Rc2With40BitsKeyUnderRc2With128Bits",
                  [] {
                    // The two RC2 strengths sit in one store, 5-byte and 16-byte keys, so the
                    // reader has to take the key size from each identifier. The MAC is the default
                    // SHA-256 one.
                    return p12::Store(Key(), {Cert("leaf")}, kSecret,
                                      Pbe(Cipher::kRc2With40Bits),
                                      Pbe(Cipher::kRc2With128Bits));
                  },
                  "secret",
                  {"leaf"}},
        BuiltCase{"Aes128DefaultPrfAes192Sha512",
                  [] {
                    // Certificates and key use different PRFs: the first leaves the field out and
                    // so means HMAC-SHA-1, the second names HMAC-SHA-512. A PRF carried over from
                    // one part to the other would spoil the decryption.
                    p12::PbeParams certs = Pbe(Cipher::kAes128);
                    certs.prf.reset();
                    p12::PbeParams key = Pbe(Cipher::kAes192);
                    key.prf = std::string(p12::kHmacSha512);
                    return p12::Store(Key(), {Cert("leaf")}, kSecret, certs,
                                      key, Mac(MacKind::kSha512));
                  },
                  "secret",
                  {"leaf"}},
        // Written for "" from no password bytes at all: the MAC is tried
        // again that way, and the Appendix B ciphers use it too.
        BuiltCase{"ZeroLengthPassword",
                  [] {
                    // zero_length acts on Appendix B derivations alone, which is why the row picks
                    // triple DES, RC2 and a SHA-1 MAC and no AES.
                    const p12::Password none{"", true};
                    return p12::Store(
                        Key(), {Cert("leaf")}, none, Pbe(Cipher::kTripleDes),
                        Pbe(Cipher::kRc2With40Bits), Mac(MacKind::kSha1));
                  },
                  "",
                  {"leaf"}},
        // A plain key bag; secretBag and crlBag ignored; attributes read.
        BuiltCase{
            "PlainBagsInStoredOrder",
            [] {
              // A friendlyName attribute holding the one-letter BMPString "k", two bytes long. It
              // has to be stepped over without disturbing the bag it belongs to.
              const Bytes attributes = p12::Set(
                  {p12::Seq({p12::Oid("1.2.840.113549.1.9.20"),
                             p12::Set({p12::Tlv(0x1e, Bytes{0, 'k'})})})});
              // Built with Bag because KeyBag takes no attributes.
              const Bytes key_bag =
                  p12::Bag("1.2.840.113549.1.12.10.1.1", Key(), attributes);
              // The first certificate stored is expected as the leaf although the key is that of
              // "leaf" and not of "inter": the choice goes by position and not by a match with the
              // key. Key and certificates are also spread over two ContentInfos, and the ignored
              // bag types hold a bare NULL that must not be parsed as a certificate or key.
              return p12::Pfx(
                  p12::AuthenticatedSafe(
                      {p12::DataInfo(p12::SafeContents(
                           {p12::Bag("1.2.840.113549.1.12.10.1.5", p12::Null()),
                            key_bag, p12::CertBag(Cert("inter"))})),
                       p12::DataInfo(p12::SafeContents(
                           {p12::Bag("1.2.840.113549.1.12.10.1.4", p12::Null()),
                            p12::CertBag(Cert("root"))}))}),
                  p12::MacParams{}, kSecret);
            },
            "secret",
            {"inter", "root"}},
        BuiltCase{
            "NoMacEmptyPassword",
            [] {
              // Together with the row NoMacWithPassword this pins down the rule: a store without a
              // MAC is readable with the empty password and refused with another.
              return PlainStore({p12::KeyBag(Key()), LeafBag()}, std::nullopt);
            },
            "",
            {"leaf"}}),
    [](const auto& row) { return std::string(row.param.name); });

// --- Every failure, with its exact message.

struct FailureCase {
  std::string_view name;
  std::function<Bytes()> store;
  // An owned string, unlike the views in the other tables.
  std::string password;
  // A function, because one row takes its expected text from the certificate parser at run time;
  // fixed texts are wrapped by Is.
  std::function<std::string()> message;
  friend void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
  }
};

// The text is captured by value, so the function can outlive the argument it was made from.
std::function<std::string()> Is(std::string message) {
  return [message] { return message; };
}

class FailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, GivesTheMessage) {
  const FailureCase& c = GetParam();
  EXPECT_EQ(ErrorOf(c.store(), c.password), c.message());
}

// A store whose encryptedData ContentInfo holds this cipher text under
// `algorithm`, by default AES-256 as the builder writes it.
Bytes EncryptedDataWith(std::optional<Bytes> cipher_text,
                        std::optional<Bytes> algorithm = std::nullopt) {
  // Encrypt is called for its AlgorithmIdentifier alone. The cipher text it makes is dropped, and
  // the caller's bytes go in under the same parameters.
  if (!algorithm) algorithm = p12::Encrypt({}, Bytes(16), kSecret).algorithm;
  std::vector<Bytes> info = {p12::Oid(p12::kData), *algorithm};
  // An absent cipher text leaves the optional [0] field out, while an empty one writes the field
  // with length zero. The two encodings differ, yet both must give "empty encrypted data".
  if (cipher_text) info.push_back(p12::Tlv(0x80, *cipher_text));
  return p12::Pfx(
      p12::AuthenticatedSafe({p12::Seq(
          {p12::Oid(p12::kEncryptedData),
           p12::Explicit(0, p12::Seq({p12::Int(0), p12::Seq(info)}))})}),
      p12::MacParams{}, kSecret);
}

// AlgorithmIdentifiers for the stores below; ThirdField adds a NULL after
// the parameters, which no AlgorithmIdentifier may hold.
constexpr std::string_view kPbeSha3Des = "1.2.840.113549.1.12.1.3";
constexpr std::string_view kPbes2 = "1.2.840.113549.1.5.13";
constexpr std::string_view kAes256Cbc = "2.16.840.1.101.3.4.1.42";
constexpr std::string_view kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr char kThirdFieldMessage[] =
    "x509: AlgorithmIdentifier: unexpected data after parameters";

Bytes ThirdField(std::string_view oid, const Bytes& parameters) {
  return p12::Seq({p12::Oid(oid), parameters, p12::Null()});
}
// Salt followed by count is both the parameter of the PKCS#12 schemes and the start of
// PBKDF2-params, so the same bytes serve in either place.
Bytes PbeParameters() {
  return p12::Seq({p12::Octets(Bytes(8, 1)), p12::Int(2048)});
}
// Fixes the cipher to AES-256-CBC with a 16-byte IV so that the key derivation identifier is the
// only part that varies.
Bytes Pbes2(const Bytes& kdf) {
  return p12::Seq(
      {p12::Oid(kPbes2), p12::Seq({kdf, p12::Seq({p12::Oid(kAes256Cbc),
                                                  p12::Octets(Bytes(16))})})});
}

// The safe contents encrypted with the padding's last block replaced by
// `last_block`.
Bytes BadPadding(Cipher cipher, Bytes last_block) {
  p12::PbeParams params = Pbe(cipher);
  // The builder must not add padding of its own, or the last block would be a good one.
  params.pad = false;
  Bytes plain = p12::SafeContents({LeafBag(), p12::KeyBag(Key())});
  // Cuts the plain text to whole blocks before the bad block is added. With blocks of 16, a length
  // of 1000 becomes 992 and then 1008. The cut may damage the last bag, but padding is judged
  // first, so the damage does not show in the message.
  plain.resize(plain.size() - plain.size() % last_block.size());
  plain.insert(plain.end(), last_block.begin(), last_block.end());
  return p12::Pfx(
      p12::AuthenticatedSafe({p12::EncryptedDataInfo(plain, params, kSecret)}),
      p12::MacParams{}, kSecret);
}

Bytes WithShroudedKey(const Bytes& plain_key, bool pad = true) {
  // With `pad` false the plain key must be a multiple of 16 bytes, as in the row that passes 32
  // zero bytes: the last one then reads as a padding count of 0, which is refused. With `pad` true
  // decryption succeeds and the fault lies in the key itself.
  p12::PbeParams params = Pbe(Cipher::kAes128);
  params.pad = pad;
  return PlainStore(
      {LeafBag(), p12::ShroudedKeyBag(plain_key, params, kSecret)});
}

Bytes HalfLeaf() {
  Bytes half = Cert("leaf");
  // The outer SEQUENCE still announces the full length, so the parser meets a structure that runs
  // past its data.
  half.resize(half.size() / 2);
  return half;
}

p12::MacParams MacWith(std::function<void(p12::MacParams&)> change,
                       MacKind kind = MacKind::kPbmac1) {
  // Starts from parameters that verify and lets `change` alter one of them. For the kinds other
  // than PBMAC1 the PRF, key length and MAC OID fields are not used by the builder, so changing
  // them would have no effect.
  p12::MacParams mac = kind == MacKind::kPbmac1
                           ? Pbmac1(p12::kHmacSha256, p12::kHmacSha256, 32)
                           : Mac(kind);
  change(mac);
  return mac;
}

p12::PbeParams PbeWith(Cipher cipher,
                       std::function<void(p12::PbeParams&)> change) {
  // What `change` does to salt, count or PRF also alters the derived key; the OID and element
  // overrides change the written bytes alone.
  p12::PbeParams params = Pbe(cipher);
  change(params);
  return params;
}

Bytes WithMac(const p12::MacParams& mac) {
  return PlainStore({LeafBag(), p12::KeyBag(Key())}, mac);
}

// Decodes with "secret", so in the rows that use it as it stands the password is the sole cause of
// the failure.
Bytes Good() { return PlainStore({LeafBag(), p12::KeyBag(Key())}); }

// Where two faults could be reported, the row also fixes which one comes first. The faults inside
// the contents are put in before Pfx computes the MAC, so the password check passes and the reader
// reaches them.
INSTANTIATE_TEST_SUITE_P(
    Table, FailureTest,
    ::testing::Values(
        // The table of whole messages.
        FailureCase{"PasswordOutsideBmp", Good, "\xf0\x9f\x98\x80",
                    Is("pkcs12: string contains characters that cannot be "
                       "encoded in UCS-2")},
        FailureCase{"NotAPfx", [] { return p12::Octets(Bytes{1}); }, "secret",
                    Is("pkcs12: error reading P12 data: asn1: expected "
                       "SEQUENCE, found OCTET STRING")},
        FailureCase{"Certificate", [] { return Cert("leaf"); }, "",
                    Is("pkcs12: error reading P12 data: asn1: expected "
                       "INTEGER, found SEQUENCE")},
        FailureCase{"Empty", [] { return Bytes{}; }, "secret",
                    Is("pkcs12: error reading P12 data: asn1: expected "
                       "SEQUENCE, found end of data")},
        FailureCase{"MacDoesNotVerify", Good, "secreT",
                    Is("pkcs12: decryption password incorrect")},
        FailureCase{"Pbmac1DoesNotVerify",
                    [] { return WithMac(MacWith([](auto&) {})); }, "secreT",
                    Is("pkcs12: decryption password incorrect")},
        FailureCase{
            "NoMacWithPassword",
            [] {
              return PlainStore({LeafBag(), p12::KeyBag(Key())}, std::nullopt);
            },
            "secret", Is("pkcs12: no MAC in data")},
        FailureCase{"Pbmac1WithoutKeyLength",
                    [] {
                      // The builder derives a 32-byte key although the length is not written, so
                      // the missing field is the one thing wrong.
                      return WithMac(
                          MacWith([](auto& mac) { mac.key_length.reset(); }));
                    },
                    "secret",
                    Is("pkcs12: PBMAC1 requires explicit KeyLength parameter "
                       "in PBKDF2 parameters")},
        FailureCase{"EmptyCipherText",
                    [] { return EncryptedDataWith(Bytes{}); }, "secret",
                    Is("pkcs12: empty encrypted data")},
        FailureCase{"AbsentCipherText",
                    [] { return EncryptedDataWith(std::nullopt); }, "secret",
                    Is("pkcs12: empty encrypted data")},
        FailureCase{"CipherTextNotWholeBlocks",
                    [] { return EncryptedDataWith(Bytes(24)); }, "secret",
                    Is("pkcs12: input is not a multiple of the block size")},
        FailureCase{"PaddingZero",
                    [] { return BadPadding(Cipher::kAes256, Bytes(16, 0)); },
                    "secret",
                    Is("pkcs12: decryption error, incorrect padding")},
        FailureCase{"PaddingAboveBlockSize",
                    [] { return BadPadding(Cipher::kTripleDes, Bytes(8, 9)); },
                    "secret",
                    Is("pkcs12: decryption error, incorrect padding")},
        FailureCase{"PaddingBytesDiffer",
                    [] {
                      // The last byte, 3, claims three bytes of padding, but the third from the
                      // end is 2. A check of the last byte alone would accept this block.
                      return BadPadding(Cipher::kRc2With40Bits,
                                        Bytes{0, 0, 0, 0, 0, 2, 3, 3});
                    },
                    "secret",
                    Is("pkcs12: decryption error, incorrect padding")},
        FailureCase{"BytesAfterThePfx",
                    [] {
                      // The extra byte lies outside the outer SEQUENCE, so it is found while the
                      // PFX itself is read, and the message carries the "error reading P12 data"
                      // prefix.
                      return p12::Concat({Good(), Bytes{0}});
                    },
                    "secret",
                    Is("pkcs12: error reading P12 data: pkcs12: trailing "
                       "data found")},
        FailureCase{"BytesAfterTheSafeContents",
                    [] {
                      // Here the two bytes are inside the ContentInfo's OCTET STRING. The MAC
                      // covers them, and the error comes without a prefix.
                      const Bytes safe = p12::Concat(
                          {p12::SafeContents({LeafBag(), p12::KeyBag(Key())}),
                           Bytes{0, 0}});
                      return p12::Pfx(
                          p12::AuthenticatedSafe({p12::DataInfo(safe)}),
                          p12::MacParams{}, kSecret);
                    },
                    "secret", Is("pkcs12: trailing data found")},
        FailureCase{
            "BytesAfterTheAuthenticatedSafe",
            [] {
              // The trailing bytes 05 00 are a well-formed NULL, so it is their presence and not
              // their form that is refused.
              const Bytes safe = p12::Concat(
                  {p12::AuthenticatedSafe({p12::DataInfo(
                       p12::SafeContents({LeafBag(), p12::KeyBag(Key())}))}),
                   Bytes{5, 0}});
              return p12::Pfx(safe, p12::MacParams{}, kSecret);
            },
            "secret", Is("pkcs12: trailing data found")},
        FailureCase{"CertBagMalformed",
                    [] {
                      // The certificate sits directly in the bag's [0], without the SEQUENCE that
                      // names its type.
                      return PlainStore({p12::Bag("1.2.840.113549.1.12.10.1.3",
                                                  p12::Octets(Cert("leaf"))),
                                         p12::KeyBag(Key())});
                    },
                    "secret",
                    Is("pkcs12: error decoding cert bag: asn1: expected "
                       "SEQUENCE, found OCTET STRING")},
        FailureCase{
            "CertBagWithTrailingData",
            [] {
              // The NULL follows the OCTET STRING inside the inner [0]. The certificate itself is
              // whole and could be read, but the wrapper must hold one element and no more.
              const Bytes bag = p12::Seq(
                  {p12::Oid("1.2.840.113549.1.9.22.1"),
                   p12::Explicit(0, p12::Concat({p12::Octets(Cert("leaf")),
                                                 p12::Null()}))});
              return PlainStore({p12::Bag("1.2.840.113549.1.12.10.1.3", bag),
                                 p12::KeyBag(Key())});
            },
            "secret",
            Is("pkcs12: error decoding cert bag: pkcs12: trailing "
               "data found")},
        FailureCase{"CertBagWithTwoCertificates",
                    [] {
                      // Two complete certificates run together in one OCTET STRING. The wrapping
                      // is correct, so the count is what fails.
                      return PlainStore({p12::CertBag(p12::Concat(
                                             {Cert("leaf"), Cert("inter")})),
                                         p12::KeyBag(Key())});
                    },
                    "secret",
                    Is("pkcs12: expected exactly one certificate in the "
                       "certBag")},
        FailureCase{
            "CertBagWithNoCertificate",
            [] {
              // Zero certificates fail the same count as two and share its message.
              return PlainStore({p12::CertBag(Bytes{}), p12::KeyBag(Key())});
            },
            "secret",
            Is("pkcs12: expected exactly one certificate in the "
               "certBag")},
        FailureCase{
            "CertBagWithBrokenCertificate",
            [] {
              // The expected text comes from parsing the same half certificate directly, which
              // shows that the parser's message is passed on unchanged and without a prefix.
              return PlainStore({p12::CertBag(HalfLeaf()), p12::KeyBag(Key())});
            },
            "secret",
            [] { return x509::ParseCertificate(HalfLeaf()).error().message; }},
        FailureCase{"ShroudedKeyBagMalformed",
                    [] {
                      // The SEQUENCE starts with a NULL where the encryption identifier should
                      // stand, so reading fails before any key is derived.
                      return PlainStore(
                          {LeafBag(), p12::Bag("1.2.840.113549.1.12.10.1.2",
                                               p12::Seq({p12::Null()}))});
                    },
                    "secret",
                    Is("pkcs12: error decoding PKCS#8 shrouded key bag: "
                       "asn1: expected SEQUENCE, found NULL")},
        FailureCase{"ShroudedKeyBagNotDecryptable",
                    [] { return WithShroudedKey(Bytes(32, 0), false); },
                    "secret",
                    Is("pkcs12: error decrypting PKCS#8 shrouded key bag: "
                       "pkcs12: decryption error, incorrect padding")},
        FailureCase{"DecryptedKeyNotAsn1",
                    [] {
                      // The three bytes are a SEQUENCE header announcing 5 bytes and just one byte
                      // after it. The padding is good, so decryption works and the error is about
                      // the key's structure.
                      return WithShroudedKey(Bytes{0x30, 0x05, 0x02});
                    },
                    "secret",
                    Is("pkcs12: error unmarshaling decrypted private key: "
                       "asn1: SEQUENCE of 5 bytes runs past the 1 bytes "
                       "available")},
        FailureCase{"DecryptedKeyNotPkcs8",
                    [] { return WithShroudedKey(p12::Null()); }, "secret",
                    Is("pkcs12: error parsing PKCS#8 private key: x509: "
                       "private key: asn1: expected SEQUENCE, found NULL")},
        FailureCase{"PlainKeyBagNotPkcs8",
                    [] {
                      // The one INTEGER is read as the PKCS#8 version. A plain key bag passes the
                      // x509 message on as it is, whereas the shrouded bag above puts "error
                      // parsing PKCS#8 private key" in front.
                      return PlainStore(
                          {LeafBag(), p12::KeyBag(p12::Seq({p12::Int(5)}))});
                    },
                    "secret",
                    Is("x509: private key: unknown PKCS#8 version 5")},
        // The second key is refused before it is decrypted: its iteration
        // count would be refused too.
        FailureCase{"SecondKeyBag",
                    [] {
                      return PlainStore(
                          {p12::KeyBag(Key()), LeafBag(),
                           p12::ShroudedKeyBag(
                               Key(),
                               PbeWith(Cipher::kAes256,
                                       [](auto& s) { s.iterations = kHuge; }),
                               kSecret)});
                    },
                    "secret", Is("pkcs12: expected exactly one key bag")},
        FailureCase{"NoCertBag",
                    [] { return PlainStore({p12::KeyBag(Key())}); }, "secret",
                    Is("pkcs12: certificate missing")},
        FailureCase{"CertBagButNoKey", [] { return PlainStore({LeafBag()}); },
                    "secret", Is("pkcs12: private key missing")},

        // The table of texts after "pkcs12: ".
        FailureCase{"Version2",
                    [] {
                      // The store also lacks a key, so the message shows that the version is
                      // judged before the contents are.
                      return p12::Pfx(p12::AuthenticatedSafe({p12::DataInfo(
                                          p12::SafeContents({LeafBag()}))}),
                                      p12::MacParams{}, kSecret, 2);
                    },
                    "secret", Is("pkcs12: can only decode v3 PFX PDU's")},
        FailureCase{
            "AuthSafeSignedData",
            [] {
              // Has no MAC either, although a password is given: the content type is refused
              // before the missing MAC is noticed.
              return p12::Seq(
                  {p12::Int(3), p12::Seq({p12::Oid("1.2.840.113549.1.7.2"),
                                          p12::Explicit(0, p12::Seq({}))})});
            },
            "secret", Is("pkcs12: only password-protected PFX is implemented")},
        FailureCase{"MacDigestMd5",
                    [] {
                      return WithMac(MacWith(
                          [](auto& mac) {
                            // Only the name in the store changes. The digest is still an
                            // HMAC-SHA-1, so the refusal must come from the OID and not from a
                            // mismatch.
                            mac.digest_oid = "1.2.840.113549.2.5";
                          },
                          MacKind::kSha1));
                    },
                    "secret",
                    Is("pkcs12: MAC digest algorithm not supported: "
                       "1.2.840.113549.2.5")},
        FailureCase{
            "Pbmac1SaltNotOctets",
            [] {
              return WithMac(MacWith([](auto& mac) {
                // PBKDF2 allows the salt to be an AlgorithmIdentifier for another source instead
                // of an OCTET STRING. This is a well-formed one, so it is refused as unsupported
                // and not as malformed.
                mac.salt_element = p12::Seq({p12::Oid("1.2.3.4"), p12::Null()});
              }));
            },
            "secret",
            Is("pkcs12: only octet string salts are supported for "
               "PBMAC1/PBKDF2")},
        FailureCase{"NoContentInfo",
                    [] {
                      return p12::Pfx(p12::AuthenticatedSafe({}),
                                      p12::MacParams{}, kSecret);
                    },
                    "secret",
                    Is("pkcs12: expected between 1 and 2 items in the "
                       "authenticated safe, but this file has 0")},
        FailureCase{"ThreeContentInfos",
                    [] {
                      // Each of the three would be readable alone, so the count is refused before
                      // their contents are looked at. With the empty store above this marks both
                      // ends of the range from 1 to 2.
                      const Bytes content_info =
                          p12::DataInfo(p12::SafeContents({LeafBag()}));
                      return p12::Pfx(
                          p12::AuthenticatedSafe(
                              {content_info, content_info, content_info}),
                          p12::MacParams{}, kSecret);
                    },
                    "secret",
                    Is("pkcs12: expected between 1 and 2 items in the "
                       "authenticated safe, but this file has 3")},
        FailureCase{"EnvelopedDataContentInfo",
                    [] {
                      // The content is an empty SEQUENCE; the type is refused without a look
                      // inside it.
                      return p12::Pfx(p12::AuthenticatedSafe({p12::Seq(
                                          {p12::Oid("1.2.840.113549.1.7.3"),
                                           p12::Explicit(0, p12::Seq({}))})}),
                                      p12::MacParams{}, kSecret);
                    },
                    "secret",
                    Is("pkcs12: only data and encryptedData content types "
                       "are supported in authenticated safe")},
        FailureCase{"EncryptedDataVersion1",
                    [] {
                      // The final 1 is the EncryptedData version, separate from the PFX version,
                      // which stays at 3. The cipher text is good.
                      return p12::Pfx(
                          p12::AuthenticatedSafe({p12::EncryptedDataInfo(
                              p12::SafeContents({LeafBag()}), {}, kSecret, 1)}),
                          p12::MacParams{}, kSecret);
                    },
                    "secret",
                    Is("pkcs12: only version 0 of EncryptedData is "
                       "supported")},
        FailureCase{
            "Pbes2SaltNotOctets",
            [] {
              return EncryptedStore(PbeWith(Cipher::kAes256, [](auto& s) {
                // The same salt alternative as in the PBMAC1 row, now in the encryption
                // parameters, where the message names pbes2 instead.
                s.salt_element = p12::Seq({p12::Oid("1.2.3.4"), p12::Null()});
              }));
            },
            "secret",
            Is("pkcs12: only octet string salts are supported for "
               "pbes2/pbkdf2")},
        FailureCase{"CertBagOfSdsiCertificate",
                    [] {
                      // The bytes are a good X.509 certificate under another type OID, so the
                      // reader is held to the declared type and may not guess from the content.
                      return PlainStore(
                          {p12::CertBag(Cert("leaf"),
                                        "1.2.840.113549.1.9.22.2"),
                           p12::KeyBag(Key())});
                    },
                    "secret",
                    Is("pkcs12: only X509 certificates are supported in "
                       "cert bags")},
        FailureCase{"PbeAlgorithm",
                    [] {
                      return EncryptedStore(
                          PbeWith(Cipher::kTripleDes, [](auto& s) {
                            // The data is still triple DES; for this cipher the override replaces
                            // the outer scheme OID, since there is no PBES2 layer.
                            s.algorithm_oid = "1.2.840.113549.1.12.1.4";
                          }));
                    },
                    "secret",
                    Is("pkcs12: pbe algorithm 1.2.840.113549.1.12.1.4 is not "
                       "supported")},
        FailureCase{"Pbes2Kdf",
                    [] {
                      return EncryptedStore(
                          PbeWith(Cipher::kAes256, [](auto& s) {
                            // The parameters after the OID remain those of PBKDF2. The reader must
                            // stop at the name and not go on to use them.
                            s.kdf_oid = "1.3.6.1.4.1.11591.4.11";
                          }));
                    },
                    "secret",
                    Is("pkcs12: pbes2 kdf algorithm 1.3.6.1.4.1.11591.4.11 "
                       "is not supported")},
        FailureCase{"Pbes2Prf",
                    [] {
                      // `prf` is both written and used, but the builder derives with SHA-256 for
                      // an OID it does not know. The key is thus made with another PRF than the
                      // one named, which is of no consequence when the name is refused.
                      return EncryptedStore(PbeWith(
                          Cipher::kAes256,
                          [](auto& s) { s.prf = "1.2.840.113549.2.10"; }));
                    },
                    "secret",
                    Is("pkcs12: pbes2 prf 1.2.840.113549.2.10 is not "
                       "supported")},
        FailureCase{"Pbes2Algorithm",
                    [] {
                      return EncryptedStore(
                          PbeWith(Cipher::kAes256, [](auto& s) {
                            // For AES the override lands on the cipher OID inside PBES2, so the
                            // outer identifier is accepted and the inner one is refused.
                            s.algorithm_oid = "1.2.840.113549.3.7";
                          }));
                    },
                    "secret",
                    Is("pkcs12: pbes2 algorithm 1.2.840.113549.3.7 is not "
                       "supported")},
        FailureCase{"Pbmac1Kdf",
                    [] {
                      // This row and the next two replace the three OIDs of PBMAC1 one at a time:
                      // key derivation, PRF and MAC. Each has its own message, and each refusal is
                      // expected in place of "password incorrect".
                      return WithMac(MacWith([](auto& mac) {
                        mac.kdf_oid = "1.3.6.1.4.1.11591.4.11";
                      }));
                    },
                    "secret",
                    Is("pkcs12: PBMAC1 KDF algorithm 1.3.6.1.4.1.11591.4.11 "
                       "is not supported")},
        FailureCase{"Pbmac1Prf",
                    [] {
                      return WithMac(MacWith(
                          [](auto& mac) { mac.prf = "1.2.840.113549.2.10"; }));
                    },
                    "secret",
                    Is("pkcs12: PBMAC1 PRF 1.2.840.113549.2.10 is not "
                       "supported")},
        FailureCase{"Pbmac1Mac",
                    [] {
                      // The HMAC falls back to SHA-256 in the builder, so the store is complete
                      // except for the name it gives.
                      return WithMac(MacWith([](auto& mac) {
                        mac.mac_oid = "1.2.840.113549.2.10";
                      }));
                    },
                    "secret",
                    Is("pkcs12: PBMAC1 MAC algorithm 1.2.840.113549.2.10 is "
                       "not supported")},

        // An AlgorithmIdentifier with a third field, wherever the store
        // holds one: the x509 reader's message.
        FailureCase{"PbeIdentifierWithThirdField",
                    [] {
                      // Sixteen bytes are whole blocks for both block sizes, 8 and 16, so the
                      // cipher text length gives no reason of its own for a refusal.
                      return EncryptedDataWith(
                          Bytes(16), ThirdField(kPbeSha3Des, PbeParameters()));
                    },
                    "secret", Is(kThirdFieldMessage)},
        FailureCase{"Pbes2KdfWithThirdField",
                    [] {
                      // The fault is one level down: the PBES2 identifier is good and the key
                      // derivation identifier within it has the extra NULL.
                      return EncryptedDataWith(
                          Bytes(16),
                          Pbes2(ThirdField(p12::kPbkdf2, PbeParameters())));
                    },
                    "secret", Is(kThirdFieldMessage)},
        FailureCase{"Pbkdf2PrfWithThirdField",
                    [] {
                      // Deeper again, in the optional PRF field of the PBKDF2 parameters. HMAC
                      // identifiers do carry a NULL parameter, so it is the second NULL that is
                      // too many.
                      const Bytes prf =
                          ThirdField(p12::kHmacSha256, p12::Null());
                      return EncryptedDataWith(
                          Bytes(16),
                          Pbes2(p12::Seq({p12::Oid(p12::kPbkdf2),
                                          p12::Seq({p12::Octets(Bytes(8, 1)),
                                                    p12::Int(2048), prf})})));
                    },
                    "secret", Is(kThirdFieldMessage)},
        FailureCase{
            "MacDigestWithThirdField",
            [] {
              // Put together here because the builder's Pfx writes the digest identifier itself.
              // The digest is 32 zero bytes and does not match, yet the structure error is
              // expected: the MAC fields are parsed before verification.
              const Bytes mac =
                  p12::Seq({p12::Seq({ThirdField(kSha256, p12::Null()),
                                      p12::Octets(Bytes(32))}),
                            p12::Octets(Bytes(8, 1)), p12::Int(2048)});
              return p12::Seq(
                  {p12::Int(3),
                   p12::DataInfo(p12::AuthenticatedSafe({p12::DataInfo(
                       p12::SafeContents({LeafBag(), p12::KeyBag(Key())}))})),
                   mac});
            },
            "secret",
            Is(std::string("pkcs12: error reading P12 data: ") +
               kThirdFieldMessage)},
        FailureCase{
            "ShroudedKeyIdentifierWithThirdField",
            [] {
              // The identifier is read while the bag is decoded, so the message says "decoding"
              // and not "decrypting". The 16 zero bytes are not reached.
              return PlainStore(
                  {LeafBag(),
                   p12::Bag("1.2.840.113549.1.12.10.1.2",
                            p12::Seq({ThirdField(kPbeSha3Des, PbeParameters()),
                                      p12::Octets(Bytes(16))}))});
            },
            "secret",
            Is(std::string("pkcs12: error decoding PKCS#8 shrouded key bag: ") +
               kThirdFieldMessage)},
        FailureCase{"PlainKeyIdentifierWithThirdField",
                    [] {
                      // An elliptic curve identifier with its curve as the parameter, then the
                      // extra NULL. The key octets are a single byte, which the reader must not
                      // get to. As with the other plain key bag, no "pkcs12" prefix is added.
                      return PlainStore(
                          {LeafBag(),
                           p12::KeyBag(p12::Seq(
                               {p12::Int(0),
                                ThirdField("1.2.840.10045.2.1",
                                           p12::Oid("1.2.840.10045.3.1.7")),
                                p12::Octets(Bytes{1})}))});
                    },
                    "secret",
                    Is("x509: private key: AlgorithmIdentifier: unexpected "
                       "data after parameters")},

        // Bounds the format leaves open.
        FailureCase{"MacIterationsAboveLimit",
                    [] {
                      // The builder skips the derivation, so the MAC in this store is wrong. The
                      // limit message, and not "password incorrect", shows that the count is
                      // checked before the key is derived.
                      return WithMac(
                          MacWith([](auto& mac) { mac.iterations = kHuge; },
                                  MacKind::kSha256));
                    },
                    "secret", Is(kLimitMessage)},
        FailureCase{"Pbmac1IterationsAboveLimit",
                    [] {
                      return WithMac(
                          MacWith([](auto& mac) { mac.iterations = kHuge; }));
                    },
                    "secret", Is(kLimitMessage)},
        FailureCase{"Pbes2IterationsAboveLimit",
                    [] {
                      // The MAC keeps its 2048 iterations and verifies; the refusal comes from the
                      // count in the encryption parameters.
                      return EncryptedStore(
                          PbeWith(Cipher::kAes256,
                                  [](auto& s) { s.iterations = kHuge; }));
                    },
                    "secret", Is(kLimitMessage)},
        FailureCase{"AppendixBPbeIterationsAboveLimit",
                    [] {
                      // The same refusal on the Appendix B path, so both ways of deriving a
                      // content key are held to the limit.
                      return EncryptedStore(
                          PbeWith(Cipher::kRc2With128Bits,
                                  [](auto& s) { s.iterations = kHuge; }));
                    },
                    "secret", Is(kLimitMessage)},
        FailureCase{"ShroudedKeyIterationsAboveLimit",
                    [] {
                      // The count belongs to the key's own encryption inside a plain ContentInfo,
                      // so the error is met while the bag is decrypted and gains that prefix.
                      return PlainStore(
                          {LeafBag(),
                           p12::ShroudedKeyBag(
                               Key(),
                               PbeWith(Cipher::kTripleDes,
                                       [](auto& s) { s.iterations = kHuge; }),
                               kSecret)});
                    },
                    "secret",
                    Is("pkcs12: error decrypting PKCS#8 shrouded key bag: " +
                       std::string(kLimitMessage))},
        FailureCase{"MacIterationsZero",
                    [] {
                      // The lower end of the range: zero is refused by name and not treated as one
                      // or as a default.
                      return WithMac(
                          MacWith([](auto& mac) { mac.iterations = 0; },
                                  MacKind::kSha1));
                    },
                    "secret", Is("pkcs12: iteration count 0 is not positive")},
        FailureCase{"Pbmac1KeyLengthAboveLimit",
                    [] {
                      // 1 << 30 is the 1073741824 in the message. It is written to the store,
                      // while the builder clamps its own key to 64 bytes.
                      return WithMac(
                          MacWith([](auto& mac) { mac.key_length = 1 << 30; }));
                    },
                    "secret",
                    Is("pkcs12: PBMAC1 key length 1073741824 is outside the "
                       "supported 1 to 64 bytes")},
        FailureCase{"Pbes2IvOfEightBytes",
                    [] {
                      return EncryptedStore(
                          PbeWith(Cipher::kAes128, [](auto& s) {
                            // Replaces the written IV only; the text was encrypted with a full
                            // 16-byte one. A reader that passed 8 bytes on to AES would read past
                            // their end, so the length has to be compared first.
                            s.iv_element = p12::Octets(Bytes(8, 1));
                          }));
                    },
                    "secret",
                    Is("pkcs12: pbes2 IV of 8 bytes does not match the block "
                       "size 16")}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Pkcs12Test, WrongPasswordStopsAtTheMac) {
  // The encryptedData asks for an iteration count that is refused; a wrong
  // password never gets that far, so no decryption is tried.
  const Bytes store = EncryptedStore(
      PbeWith(Cipher::kTripleDes, [](auto& s) { s.iterations = kHuge; }));
  // The MAC is sound and has an ordinary count, so each password shows how far the reader gets:
  // the wrong one stops at the MAC, the right one reaches the refused count.
  EXPECT_EQ(ErrorOf(store, "wrong"), "pkcs12: decryption password incorrect");
  EXPECT_EQ(ErrorOf(store, "secret"), kLimitMessage);
}

// A caller's limit below the built-in ceiling takes effect. The fixture asks for 2048, which the
// default limits allow, as the earlier tests with the same file show.
TEST(Pkcs12Test, LowerIterationLimit) {
  Pkcs12Limits limits;
  limits.max_iterations = 64;
  Result<Pkcs12Contents> contents =
      DecodePkcs12(ReadFixture("p12_default.p12"), "secret", limits);
  ASSERT_FALSE(contents);
  EXPECT_EQ(contents.error().message,
            "pkcs12: iteration count 2048 exceeds the limit of 64");
}

TEST(Pkcs12Test, SharedIterationBudget) {
  // Two stores of 2048 iterations each (MAC, certificates, key) against a
  // budget for one and a half: the second verifies its MAC and is refused
  // at its certificates, before that derivation.
  const Bytes store = ReadFixture("p12_default.p12");
  // That is 6144 + 3072 = 9216 iterations.
  int64_t budget = 3 * 2048 + 3 * 2048 / 2;
  Pkcs12Limits limits;
  limits.iteration_budget = &budget;
  ASSERT_TRUE(DecodePkcs12(store, "secret", limits));
  // The first store took 2048 three times, which leaves 3072.
  EXPECT_EQ(budget, 3 * 2048 / 2);
  Result<Pkcs12Contents> second = DecodePkcs12(store, "secret", limits);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message,
            "pkcs12: iteration count 2048 exceeds the 1024 left for this "
            "input");
  // The second store's MAC took 2048 of the 3072. The refused count for its certificates is not
  // deducted, so 1024 remain.
  EXPECT_EQ(budget, 1024);
}

TEST(Pkcs12Test, AuthenticatedSafeAlone) {
  // The argument is the content that Pfx would wrap and protect by a MAC, without either.
  // DecodeAuthenticatedSafe therefore starts after the MAC step, and the empty password is enough
  // because both bags are plain.
  const Bytes safe = p12::AuthenticatedSafe(
      {p12::DataInfo(p12::SafeContents({LeafBag(), p12::KeyBag(Key())}))});
  Result<Pkcs12Contents> contents = DecodeAuthenticatedSafe(safe, "");
  ASSERT_TRUE(contents) << contents.error().message;
  EXPECT_EQ(contents->leaf.der, Cert("leaf"));
}

}  // namespace
}  // namespace varquil::pkcs

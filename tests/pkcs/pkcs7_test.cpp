/*
 * Checks that the certificate reader returns the certificates of a PKCS #7 container as raw DER in
 * stored order, and words its failures in fixed ways. Inputs are fixture files or short byte
 * strings built in place; Ders turns a returned list into plain byte vectors to compare with the
 * expected files. A container without readable certificates counts as success with an empty list,
 * whereas empty input, broken BER, a foreign content type or one bad certificate is an error. One
 * test follows ownership: it drops the caller's buffer, then the list, and still reads the bytes.
 */
#include "pkcs/pkcs7.h"

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "pkcs/ber.h"
#include "sources/decode_fixtures.h"
#include "x509/parse_certificate.h"

namespace varquil::pkcs {
namespace {

using varquil::testing::ExpectedCertificates;
using varquil::testing::ReadFixture;

std::vector<Bytes> Ders(const x509::CertificateList& certificates) {
  std::vector<Bytes> ders;
  for (const x509::Certificate& certificate : certificates) {
    // Copies the bytes, so that lists compare by value with what ExpectedCertificates returns,
    // count and order included.
    ders.emplace_back(certificate.der.begin(), certificate.der.end());
  }
  return ders;
}

struct ContainerCase {
  std::string_view name;
  std::string_view file;
  std::string_view expected;  // prefix of the .expect.N.der files
  friend void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.name;
  }
};

class ContainerTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerTest, YieldsCertificatesInStoredOrder) {
  // The input is a temporary that is gone after this statement, yet the certificates are read
  // below, so a call without an owner must not leave them depending on it.
  Result<x509::CertificateList> certificates =
      ParsePkcs7(ReadFixture(GetParam().file));
  ASSERT_TRUE(certificates) << certificates.error().message;
  EXPECT_EQ(Ders(*certificates), ExpectedCertificates(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ContainerTest,
    ::testing::Values(
        // openssl crl2pkcs7 -nocrl
        ContainerCase{"Der", "p7.der", "p7"},
        // the same with indefinite and long-form lengths
        ContainerCase{"Ber", "p7.ber", "p7"},
        // openssl cms -sign -stream
        ContainerCase{"StreamedCms", "signed_stream.ber", "signed_stream"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Pkcs7Test, BerConvertsToTheDerItCameFrom) {
  Result<Bytes> der = BerToDer(ReadFixture("p7.ber"));
  ASSERT_TRUE(der) << der.error().message;
  EXPECT_EQ(*der, ReadFixture("p7.der"));
}

TEST(Pkcs7Test, IgnoresBytesAfterTheFirstObject) {
  Bytes data = ReadFixture("p7.der");
  const Bytes more = ReadFixture("leaf.der");
  data.insert(data.end(), more.begin(), more.end());
  data.insert(data.end(), {0xff, 0x00, 0x80});
  Result<x509::CertificateList> certificates = ParsePkcs7(data);
  ASSERT_TRUE(certificates) << certificates.error().message;
  EXPECT_EQ(Ders(*certificates), ExpectedCertificates("p7"));
}

// The certificates of a container read where it lies point into the
// caller's buffer, and keep it alive once the caller has let it go; those
// of a BER container each hold the DER made for it.
TEST(Pkcs7Test, CertificatesKeepTheBufferTheyShareAlive) {
  for (std::string_view file : {"p7.der", "p7.ber"}) {
    SCOPED_TRACE(file);
    auto data = std::make_shared<const Bytes>(ReadFixture(file));
    const uint8_t* const begin = data->data();
    const uint8_t* const end = begin + data->size();
    Result<x509::CertificateList> certificates = ParsePkcs7(*data, data);
    ASSERT_TRUE(certificates) << certificates.error().message;
    ASSERT_GE(certificates->size(), 2u);
    const bool in_place = file.ends_with(".der");
    for (const x509::Certificate& certificate : *certificates) {
      const uint8_t* const first = certificate.der.data();
      // Checks both ways: the .der file must give pointers inside the half-open range from begin
      // to end, and the .ber file must give pointers outside it.
      EXPECT_EQ(in_place, first >= begin && first < end);
    }
    // The test gives up its own reference here. From now on the bytes of the .der case live only
    // through the owner that was passed to ParsePkcs7.
    data.reset();
    EXPECT_EQ(Ders(*certificates), ExpectedCertificates("p7"));
    // Copies share the bytes and outlive the list.
    const x509::Certificate copy = certificates->back();
    certificates->clear();
    EXPECT_EQ(Bytes(copy.der.begin(), copy.der.end()),
              ExpectedCertificates("p7").back());
  }
}

TEST(Pkcs7Test, ContentTypesWithoutCertificates) {
  // signedData without a certificates field, envelopedData, encryptedData.
  for (std::string_view file :
       {"signed_nocerts.der", "enveloped.der", "encrypted.der"}) {
    Result<x509::CertificateList> certificates = ParsePkcs7(ReadFixture(file));
    ASSERT_TRUE(certificates) << file << ": " << certificates.error().message;
    EXPECT_TRUE(certificates->empty()) << file;
  }
}

TEST(Pkcs7Test, OtherContentTypeIsUnimplemented) {
  Result<x509::CertificateList> certificates =
      ParsePkcs7(ReadFixture("data.der"));
  ASSERT_FALSE(certificates);
  EXPECT_EQ(certificates.error().message,
            "pkcs7: cannot parse data: unimplemented content type");
}

TEST(Pkcs7Test, OneBadCertificateFailsTheWhole) {
  // The second entry of p7_bad_second.der is SEQUENCE { INTEGER 1 }.
  const Bytes not_a_certificate = {0x30, 0x03, 0x02, 0x01, 0x01};
  // Parsing the bad entry on its own supplies the expected message, so the test holds that
  // ParsePkcs7 passes it on unchanged and returns no partial list.
  Result<x509::Certificate> rejected =
      x509::ParseCertificate(not_a_certificate);
  ASSERT_FALSE(rejected);
  Result<x509::CertificateList> certificates =
      ParsePkcs7(ReadFixture("p7_bad_second.der"));
  ASSERT_FALSE(certificates);
  EXPECT_EQ(certificates.error().message, rejected.error().message);
}

TEST(Pkcs7Test, EmptyInput) {
  Result<x509::CertificateList> certificates = ParsePkcs7({});
  ASSERT_FALSE(certificates);
  EXPECT_EQ(certificates.error().message, "pkcs7: input data is empty");
}

TEST(Pkcs7Test, MalformedBerGivesTheConverterMessage) {
  // An indefinite-length SEQUENCE (0x30 0x80) with an OBJECT IDENTIFIER that announces one content
  // byte just where the data ends.
  const Bytes data = {0x30, 0x80, 0x06, 0x01};
  Result<x509::CertificateList> certificates = ParsePkcs7(data);
  ASSERT_FALSE(certificates);
  EXPECT_EQ(certificates.error().message,
            "ber2der: BER tag length is more than available data");
}

// ContentInfo with content type signedData around `content`.
Bytes SignedDataContentInfo(const Bytes& content) {
  // Tag 0x06 and length 9, then the nine content bytes of the identifier: 11 bytes together.
  Bytes data = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86,
                0xf7, 0x0d, 0x01, 0x07, 0x02};
  data.insert(data.end(), content.begin(), content.end());
  // The length is taken before the header goes in, so it counts the identifier and the content: 11
  // for empty content, 16 for content of five bytes. A single length byte in short form reaches
  // 127, which leaves at most 116 bytes for the content.
  data.insert(data.begin(), {0x30, static_cast<uint8_t>(data.size())});
  return data;
}

TEST(Pkcs7Test, UnreadableSignedDataYieldsNothing) {
  struct Case {
    std::string name;
    Bytes content;
  };
  // Tag 0xa0 is the explicit [0] wrapper of the content. The first case has no wrapper; the others
  // hold in turn an INTEGER where a SEQUENCE belongs, a SEQUENCE with just the INTEGER 1, and an
  // empty SEQUENCE.
  const Case cases[] = {
      {"NoContent", {}},
      {"IntegerInContent", {0xa0, 0x03, 0x02, 0x01, 0x01}},
      {"OnlyAVersion", {0xa0, 0x05, 0x30, 0x03, 0x02, 0x01, 0x01}},
      {"EmptySignedData", {0xa0, 0x02, 0x30, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<x509::CertificateList> certificates =
        ParsePkcs7(SignedDataContentInfo(c.content));
    ASSERT_TRUE(certificates) << certificates.error().message;
    EXPECT_TRUE(certificates->empty());
  }
}

TEST(Pkcs7Test, ContentInfoErrorsComeFromTheAsn1Layer) {
  struct Case {
    std::string name;
    Bytes data;
  };
  const Case cases[] = {
      {"NotASequence", {0x02, 0x01, 0x05}},
      {"NoOid", {0x30, 0x03, 0x02, 0x01, 0x05}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<x509::CertificateList> certificates = ParsePkcs7(c.data);
    ASSERT_FALSE(certificates);
    EXPECT_TRUE(certificates.error().message.starts_with("asn1: "))
        << certificates.error().message;
  }
}

}  // namespace
}  // namespace varquil::pkcs

// Path validation against a store of generated certificates, with the clock
// pinned to 2030-06-01 12:00:00 UTC and the time zone set by each test.

#include "verify/verify.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <ostream>

#include "verify/trust_fixtures.h"
#include "verify/verify_signed_data.h"

namespace varquil::verify {
namespace {

using varquil::testing::Fixture;
using namespace std::chrono;

// sys_days counts days since the epoch in UTC, so adding 12h gives noon UTC whatever TZ says. Each
// Verify call in these tests gets this value instead of the machine's clock, so a fixture that
// ends in 2025 is expired and one that starts in 2035 is not yet valid on whatever day the tests
// run.
const system_clock::time_point kNow = sys_days(2030y / June / 1) + 12h;

// Changes the zone of the whole process, not of one test. The third argument of setenv replaces a
// value that is already there, and tzset makes the C library take it up. A test whose expected
// text shows a local time has to set the zone first, since an earlier test may have left another
// one.
void SetZone(const char* tz) {
  ::setenv("TZ", tz, 1);
  ::tzset();
}

// The anchors are loaded on the first call and shared by the later ones, so the fixtures are read
// once per process. The store is held by a pointer that is not deleted, which keeps it out of
// static destruction at exit. Callers get a const reference and cannot change what other tests
// see.
const TrustStore& Store() {
  static const TrustStore* store = [] {
    std::vector<x509::Certificate> certs;
    // Keep twin_a ahead of twin_b. The two share a subject name, and SignatureCheckLimit expects
    // the one that did not issue twin_leaf_b to use up the single check it allows. A new root
    // needs a name of its own, or it becomes one more candidate issuer for existing leaves and may
    // change their error text.
    for (const char* name : {"root",
                             "rsa_root",
                             "ed_root",
                             "expired_root",
                             "not_ca_root",
                             "no_sign_root",
                             "pathlen_root",
                             "nc_root",
                             "twin_a",
                             "twin_b",
                             "client_root",
                             "v1_root",
                             "weak_rsa_root",
                             "p192_root",
                             "dir_evil_root",
                             "dir_good_root",
                             "bad_skid_root",
                             "bridge_root",
                             "ninth_root",
                             "mail_excluding_root",
                             "mail_permitting_root",
                             "at_excluding_root"}) {
      certs.push_back(Fixture(name));
    }
    // The vector is moved into the store; nothing reads certs after this.
    return new TrustStore(std::move(certs));
  }();
  return *store;
}

// Sentinel for rows that must pass. VerdictAndText compares a row's error with it to choose its
// branch, so a row that must fail cannot use it as its expected text.
constexpr std::string_view kTrusted = "";

// One row of the table. The fixture name also becomes the name of the test, so it has to be unique
// among the rows and made of letters, digits and underscores.
struct VerifyCase {
  std::string fixture;
  // A view, not a copy: the text must outlive the registered tests, as the string literals in the
  // table do.
  std::string_view error;  // kTrusted when a chain passes
};

// googletest finds this overload by argument-dependent lookup and shows the fixture name when a
// row fails; without it the report would dump the bytes of the struct.
void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.fixture; }

class VerifyTableTest : public ::testing::TestWithParam<VerifyCase> {
 protected:
  // Runs before each row. The validity errors print the current time in the local zone, and the
  // table expects the form ending in Z, so a zone left behind by another test would break those
  // rows.
  void SetUp() override { SetZone("UTC0"); }
};

// Verifies one fixture under the default options. The whole message is compared, not just the
// verdict, so rewording an error in the verifier means changing its rows here.
TEST_P(VerifyTableTest, VerdictAndText) {
  const VerifyCase& c = GetParam();
  const x509::Certificate cert = Fixture(c.fixture);
  const Result<void> result = Verify(cert, Store(), kNow);
  if (c.error == kTrusted) {
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a result that succeeded.
    EXPECT_TRUE(result) << result.error().message;
  } else {
    // Has to be an ASSERT: the next line reads error(), which needs a failed result.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
  }
}

// Each row runs as its own test, named after its fixture by the lambda at the end. The expected
// texts also show which check speaks first. For leaf_expired, kNow (2030-06-01) is past the end
// date 2025-01-01, giving "is after"; for leaf_future it precedes 2035-01-01, giving "is before".
// When a candidate issuer was found but its signature check failed, the unknown authority error
// carries a "possibly because of" part with the reason and the candidate's name; leaf_inter, with
// no such failed check to report, gets the bare text.
INSTANTIATE_TEST_SUITE_P(
    Table, VerifyTableTest,
    ::testing::Values(
        // The certificate itself in the store: a chain of one.
        VerifyCase{"root", kTrusted},
        VerifyCase{"expired_root",
                   "x509: certificate has expired or is not yet valid: "
                   "current time 2030-06-01T12:00:00Z is after "
                   "2020-01-01T00:00:00Z"},
        // Issued directly by a store certificate.
        VerifyCase{"leaf_plain", kTrusted}, VerifyCase{"leaf_server", kTrusted},
        VerifyCase{"inter", kTrusted},
        VerifyCase{"leaf_client",
                   "x509: certificate specifies an incompatible key usage"},
        // The anchor's own extended key usage counts too.
        VerifyCase{"leaf_of_client",
                   "x509: certificate specifies an incompatible key usage"},
        // No intermediates are used.
        VerifyCase{"leaf_inter",
                   "x509: certificate signed by unknown authority"},
        VerifyCase{"leaf_expired",
                   "x509: certificate has expired or is not yet valid: "
                   "current time 2030-06-01T12:00:00Z is after "
                   "2025-01-01T00:00:00Z"},
        VerifyCase{"leaf_future",
                   "x509: certificate has expired or is not yet valid: "
                   "current time 2030-06-01T12:00:00Z is before "
                   "2035-01-01T00:00:00Z"},
        // Candidate issuers that pass the signature check but not their own.
        VerifyCase{"leaf_of_expired",
                   "x509: certificate has expired or is not yet valid: "
                   "current time 2030-06-01T12:00:00Z is after "
                   "2020-01-01T00:00:00Z"},
        VerifyCase{"leaf_of_not_ca",
                   "x509: certificate is not authorized to sign other "
                   "certificates"},
        VerifyCase{"leaf_of_no_sign",
                   "x509: certificate is not authorized to sign other "
                   "certificates"},
        // pathLen 0 counts CA certificates between anchor and target; a
        // target that is a CA is not one of them.
        VerifyCase{"ca_of_pathlen", kTrusted},
        VerifyCase{"nc_inside", kTrusted},
        VerifyCase{"nc_excluded",
                   "x509: a root or intermediate certificate is not "
                   "authorized to sign for this name: DNS name "
                   "\"x.bad.good.example\" is excluded by constraint "
                   "\"bad.good.example\""},
        VerifyCase{"nc_outside",
                   "x509: a root or intermediate certificate is not "
                   "authorized to sign for this name: DNS name "
                   "\"www.other.example\" is not permitted by any "
                   "constraint"},
        // Without a subjectAltName the names the leaf has are checked: a
        // host name in the common name is none of them.
        VerifyCase{"nc_no_san", kTrusted},
        // Directory names compare as RFC 5280 7.1 says, whatever the
        // string type, case or runs of spaces.
        VerifyCase{"dir_evil_utf8",
                   "x509: a root or intermediate certificate is not "
                   "authorized to sign for this name: directory name "
                   "\"302831123010060355040a0c094576696c20436f72703112301006"
                   "035504030c094576696c204c656166\" is excluded by constraint "
                   "\"3014311230100603550"
                   "40a13094576696c20436f7270\""},
        VerifyCase{"dir_good_utf8", kTrusted},
        // Subtrees that cannot be applied as RFC 5280 defines them fail
        // the certificates below, not the root itself.
        VerifyCase{"bridge_root", kTrusted}, VerifyCase{"ninth_root", kTrusted},
        VerifyCase{"leaf_of_bridge",
                   "x509: nameConstraints: excluded subtree with minimum or "
                   "maximum cannot be processed"},
        VerifyCase{"leaf_of_ninth",
                   "x509: nameConstraints: excluded subtree of form [9] "
                   "primitive, outside GeneralName, cannot be processed"},
        // A mailbox that is none, and a constraint that is none, cannot
        // be judged: no mailbox slips past an excluded one that way.
        VerifyCase{"two_ats_excluded",
                   "x509: issuer has name constraints but leaf contains "
                   "unknown or unconstrained name: email address "
                   "\"foo@bar@example.com\" cannot be checked"},
        VerifyCase{"two_ats_permitted",
                   "x509: issuer has name constraints but leaf contains "
                   "unknown or unconstrained name: email address "
                   "\"foo@bar@example.com\" cannot be checked"},
        VerifyCase{"leaf_of_at_excluding",
                   "x509: issuer has name constraints but leaf contains "
                   "unknown or unconstrained name: email address "
                   "\"foo@example.com\" cannot be checked against constraint "
                   "\"@example.com\""},
        // RFC 5280 4.2.1.4: a critical certificatePolicies is understood
        // whole, qualifiers included, or the certificate is refused.
        VerifyCase{"odd_qualifier_critical",
                   "x509: certificatePolicies: policy 1.3.6.1.4.1.99999.7 has "
                   "qualifier 1.3.6.1.4.1.99999.8, neither a CPS pointer nor "
                   "a user notice"},
        VerifyCase{"odd_qualifier", kTrusted},
        VerifyCase{"policy_none",
                   "x509: no valid chains built: all candidate chains have "
                   "invalid policies"},
        VerifyCase{"policy_some", kTrusted},
        // Two store certificates named alike: the first fails the
        // signature check, the second issued the leaf.
        VerifyCase{"twin_leaf_b", kTrusted},
        VerifyCase{"twin_leaf_x",
                   "x509: certificate signed by unknown authority (possibly "
                   "because of \"x509: ECDSA verification failure\" while "
                   "trying to verify candidate authority certificate "
                   "\"Twin Root\")"},
        VerifyCase{"critical", "x509: unhandled critical extension"},
        VerifyCase{"rsa_sha256", kTrusted}, VerifyCase{"rsa_pss", kTrusted},
        VerifyCase{"ed_leaf", kTrusted},
        // A broken hash does not let a store root vouch for a certificate.
        VerifyCase{"rsa_sha1",
                   "x509: certificate signed by unknown authority (possibly "
                   "because of \"x509: cannot verify signature: insecure "
                   "algorithm SHA1-RSA\" while trying to verify candidate "
                   "authority certificate \"RSA Root\")"},
        // A version 1 store certificate is an anchor by being in the store.
        VerifyCase{"v1_root", kTrusted}, VerifyCase{"leaf_of_v1", kTrusted},
        // Weak keys vouch for nothing, as broken hashes do not.
        VerifyCase{"leaf_of_weak_rsa",
                   "x509: certificate signed by unknown authority (possibly "
                   "because of \"x509: cannot verify signature: RSA key of 768 "
                   "bits is too weak (at least 1024 bits)\" while trying to "
                   "verify candidate authority certificate \"Weak RSA "
                   "Root\")"},
        VerifyCase{"leaf_of_p192",
                   "x509: certificate signed by unknown authority (possibly "
                   "because of \"x509: cannot verify signature: elliptic "
                   "curve not allowed (P-224, P-256, P-384 or P-521)\" while "
                   "trying to verify candidate authority certificate "
                   "\"P-192 Root\")"},
        // Certificates that are read and reported, but refused here.
        VerifyCase{"eku_empty",
                   "x509: certificate specifies an incompatible key usage"},
        VerifyCase{"inhibit_negative",
                   "x509: inhibitAnyPolicy: SkipCerts out of range"},
        VerifyCase{"policy_constraints_negative",
                   "x509: policyConstraints: requireExplicitPolicy out of "
                   "range"},
        // Extensions the report does not show, malformed: read, and
        // refused here naming the extension, critical or not.
        VerifyCase{"ku_malformed",
                   "x509: keyUsage: asn1: expected BIT STRING, found OCTET "
                   "STRING"},
        VerifyCase{"eku_malformed",
                   "x509: extKeyUsage: asn1: expected OBJECT IDENTIFIER, "
                   "found INTEGER"},
        VerifyCase{"skid_malformed",
                   "x509: subjectKeyIdentifier: asn1: expected OCTET STRING, "
                   "found INTEGER"},
        VerifyCase{"akid_malformed",
                   "x509: authorityKeyIdentifier: empty GeneralNames"},
        VerifyCase{"mappings_malformed", "x509: policyMappings: empty list"},
        VerifyCase{"unknown_critical_ber",
                   "x509: extension 1.3.6.1.4.1.99999.3: asn1: BOOLEAN must "
                   "be 0x00 or 0xff in DER"},
        VerifyCase{"unknown_twice",
                   "x509: extensions: extension 1.3.6.1.4.1.99999.4 appears "
                   "twice"},
        // The same for a candidate issuer: it takes part in the check.
        VerifyCase{"leaf_of_bad_skid",
                   "x509: subjectKeyIdentifier: asn1: expected OCTET STRING, "
                   "found INTEGER"},
        VerifyCase{"sig_unused_bits",
                   "x509: certificate signed by unknown authority (possibly "
                   "because of \"x509: RSA verification failure\" while "
                   "trying to verify candidate authority certificate \"RSA "
                   "Root\")"}),
    [](const auto& row) { return row.param.fixture; });

// Each leaf spells the excluded directory name differently, and all three must be caught. A
// byte-for-byte comparison with the constraint would let at least two of them through, as no two
// of the encodings are alike.
TEST(VerifyTest, ExcludedDirectoryNameInAnyEncoding) {
  SetZone("UTC0");
  for (const char* name :
       {"dir_evil_utf8", "dir_evil_upper", "dir_evil_spaces"}) {
    SCOPED_TRACE(name);
    const Result<void> result = Verify(Fixture(name), Store(), kNow);
    ASSERT_FALSE(result);
    // The message quotes the leaf's name as hex of its encoding, which differs from fixture to
    // fixture, so the test looks for the phrase they share.
    EXPECT_TRUE(result.error().message.find("is excluded by constraint") !=
                std::string::npos)
        << result.error().message;
  }
  // The other half of the rule: a directory name that is not excluded still has to fall within a
  // permitted subtree. This message quotes no constraint after the phrase, so the phrase can be
  // matched at the end of the text.
  const Result<void> other = Verify(Fixture("dir_good_other"), Store(), kNow);
  ASSERT_FALSE(other);
  EXPECT_TRUE(
      other.error().message.ends_with("is not permitted by any constraint"))
      << other.error().message;
}

TEST(VerifyTest, CurrentTimeShownInTheLocalZoneBoundInUtc) {
  // A POSIX zone rule: one hour ahead of UTC, with summer time from the last Sunday of March to
  // the last Sunday of October. 1 June falls in summer time, so 12:00 UTC is shown as
  // 14:00:00+02:00, while the certificate's end date keeps its UTC form.
  SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
  const Result<void> result = Verify(Fixture("leaf_expired"), Store(), kNow);
  // Restored before the assertions, because a failing ASSERT leaves the function at once and would
  // leak the zone into later tests.
  SetZone("UTC0");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "x509: certificate has expired or is not yet valid: current time "
            "2030-06-01T14:00:00+02:00 is after 2025-01-01T00:00:00Z");
}

// The same leaf passes in the table under the default limit. Here the one check allowed goes to
// the namesake that did not issue it, so the search ends before it reaches the real issuer. The
// error has to name the limit, since "unknown authority" would claim that the candidates had been
// exhausted.
TEST(VerifyTest, SignatureCheckLimit) {
  const Result<void> result = Verify(Fixture("twin_leaf_b"), Store(), kNow,
                                     {.max_signature_checks = 1});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "x509: signature check attempts limit reached while verifying "
            "certificate chain");
}

// leaf_plain is trusted in the table, so the missing anchors are the sole cause of this failure.
// With no candidate to try there is no failed signature check, and the message ends without a
// "possibly because of" part.
TEST(VerifyTest, EmptyStoreKnowsNoAuthority) {
  const TrustStore empty;
  const Result<void> result = Verify(Fixture("leaf_plain"), empty, kNow);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "x509: certificate signed by unknown authority");
}

// The table shows this leaf refused for its key usage under the default options. Asking for any
// purpose lifts that one objection, which also proves that the rest of its chain is in order.
TEST(VerifyTest, AnyKeyPurposeAllowsClientOnlyLeaf) {
  EXPECT_TRUE(Verify(Fixture("leaf_client"), Store(), kNow,
                     {.key_purpose = KeyPurpose::kAny}));
}

// Calls the signature check directly, without building a chain, and changes one input at a time to
// see which refusal each change brings.
TEST(VerifySignedDataTest, RefusesWhatItCannotTrust) {
  const x509::Certificate leaf = Fixture("leaf_plain");
  const x509::Certificate root = Fixture("root");
  const x509::Certificate rsa_root = Fixture("rsa_root");
  // The control: unchanged inputs verify. Without it the refusals below could all come from a
  // broken fixture rather than from the input that each of them changes.
  ASSERT_TRUE(VerifySignedData(leaf.signature_scheme, leaf.tbs_certificate_tlv,
                               leaf.signature_value, root.spki_tlv));

  // The message of checking the leaf's signature over `signed_data` as
  // `scheme` under the key `spki`.
  auto failure = [&leaf](x509::SignatureScheme scheme, ByteView signed_data,
                         ByteView spki) {
    // error() is taken without looking at the result first, so this helper is for inputs that must
    // be refused.
    return VerifySignedData(scheme, signed_data, leaf.signature_value, spki)
        .error()
        .message;
  };
  // The signed part belongs to the certificate, so a copy is altered and leaf stays intact for the
  // checks that follow.
  Bytes tampered(leaf.tbs_certificate_tlv.begin(),
                 leaf.tbs_certificate_tlv.end());
  // Flips the lowest bit of the last byte. The length stays the same, so nothing but the digest
  // changes and the ECDSA check itself has to notice.
  tampered.back() ^= 1;
  EXPECT_EQ(failure(leaf.signature_scheme, tampered, root.spki_tlv),
            "x509: ECDSA verification failure");
  // The root's key is an EC key. The mismatch with an RSA scheme must be reported as such, not as
  // a failed RSA verification.
  EXPECT_EQ(failure(x509::SignatureScheme::kSha256Rsa, leaf.tbs_certificate_tlv,
                    root.spki_tlv),
            "x509: signature algorithm specifies an RSA public key, but have "
            "public key of type EC");
  // A DSA scheme does not fit an EC key either, yet the answer is "unimplemented": the scheme is
  // judged before the type of the key.
  EXPECT_EQ(failure(x509::SignatureScheme::kDsaSha256, leaf.tbs_certificate_tlv,
                    root.spki_tlv),
            "x509: cannot verify signature: algorithm unimplemented");
  // The RSA root's key is used so that scheme and key type agree and the hash is the one thing
  // left to object to. The signature is an ECDSA one and could not verify under this key, so the
  // expected text also shows that the hash is refused before any verification is tried.
  EXPECT_EQ(failure(x509::SignatureScheme::kMd5Rsa, leaf.tbs_certificate_tlv,
                    rsa_root.spki_tlv),
            "x509: cannot verify signature: insecure algorithm MD5-RSA");
  // The same for an EC key: the scheme and the key type agree, and SHA-1 alone is the reason for
  // the refusal.
  EXPECT_EQ(failure(x509::SignatureScheme::kEcdsaSha1, leaf.tbs_certificate_tlv,
                    root.spki_tlv),
            "x509: cannot verify signature: insecure algorithm ECDSA-SHA1");
  // Well-formed DER, a SEQUENCE holding one INTEGER, but not a SubjectPublicKeyInfo. The failure
  // therefore comes from reading it as a key, not from broken encoding.
  const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x01};
  EXPECT_EQ(failure(leaf.signature_scheme, leaf.tbs_certificate_tlv, garbage),
            "x509: cannot parse the issuer's public key");
}

}  // namespace
}  // namespace varquil::verify

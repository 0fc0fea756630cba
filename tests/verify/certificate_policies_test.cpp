// Policy processing over paths of hand-made certificate records: only the
// policy fields matter here, so no signing is needed.

#include "verify/certificate_policies.h"

#include <gtest/gtest.h>

#include <ostream>

#include "verify/name_builder.h"
#include "x509/oids.h"

namespace varquil::verify {
namespace {

using x509::Certificate;
using x509::Oid;

// Two unrelated policies, so that one never satisfies a demand for the other except through a
// mapping.
const Oid kP = Oid::FromString("1.3.6.1.4.1.99999.10");
const Oid kQ = Oid::FromString("1.3.6.1.4.1.99999.20");
// The anyPolicy identifier of RFC 5280, which stands for every policy.
const Oid kAny = Oid::FromString("2.5.29.32.0");

// What one certificate on the path says about policies. A default-made value carries no policy
// extension at all. In the three optional numbers 0 differs from nullopt: it is a limit that
// applies with no further certificates skipped, whereas nullopt sets no limit.
struct CertSettings {
  std::optional<std::vector<Oid>> policies;  // nullopt: no extension
  std::optional<int> require_explicit;
  std::optional<int> inhibit_mapping;
  std::optional<int> inhibit_any;
  std::vector<x509::PolicyMapping> mappings;
};

// Builds a record with just the fields these tests need. Subjects are "cert0", "cert1" and so on
// while the issuer is "x" throughout, so no certificate looks self-issued, a case RFC 5280 treats
// differently when it counts down limits and accepts anyPolicy.
Certificate Make(const CertSettings& settings, std::string_view name) {
  Certificate cert;
  // The record holds views, and `name` may point into a temporary string of the caller, so the
  // bytes are copied into storage that outlives the record.
  cert.subject.tlv = testing::Keep(Bytes(name.begin(), name.end()));
  cert.issuer.tlv = AsBytes("x");
  // The decoded field and the extension list are filled together, so the record shows the
  // extension in both places.
  if (settings.policies) {
    cert.certificate_policies =
        x509::CertificatePolicies{*settings.policies, {}};
    cert.extensions.push_back(
        {Oid{x509::oids::kCertificatePolicies}, false, {}});
  }
  // One extension carries both limits, so setting either creates it and the other stays nullopt
  // inside.
  if (settings.require_explicit || settings.inhibit_mapping) {
    cert.policy_constraints = x509::PolicyConstraints{settings.require_explicit,
                                                      settings.inhibit_mapping};
  }
  if (settings.inhibit_any) cert.inhibit_any_policy = *settings.inhibit_any;
  if (!settings.mappings.empty()) cert.policy_mappings = settings.mappings;
  return cert;
}

// One row of the table: a path, the caller's inputs and the expected verdict.
struct PolicyCase {
  std::string name;
  std::vector<CertSettings> path;  // from below the anchor down to the target
  PolicyInputs inputs;
  bool valid;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PolicyCase; failures then show the row's name instead of raw bytes.
void PrintTo(const PolicyCase& c, std::ostream* out) { *out << c.name; }

class PoliciesTest : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(PoliciesTest, Validity) {
  const PolicyCase& c = GetParam();
  std::vector<Certificate> certs;
  for (size_t i = 0; i < c.path.size(); ++i) {
    certs.push_back(Make(c.path[i], "cert" + std::to_string(i)));
  }
  // Pointers are taken only once `certs` is complete, because push_back may move its elements and
  // leave earlier pointers dangling.
  std::vector<const Certificate*> path;
  for (const Certificate& cert : certs) path.push_back(&cert);
  EXPECT_EQ(PoliciesValid(path, c.inputs), c.valid);
}

// Rows often come in pairs that differ in one setting. With kP required above, a leaf with kQ
// fails, but mapping kP to kQ makes it pass, and inhibiting mapping from the start makes it fail
// again. With inhibit_any at 0 in the upper certificate, its own anyPolicy still counts, so a leaf
// naming kP passes while a leaf with only anyPolicy fails. An empty user set accepts any policy.
// The row names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, PoliciesTest,
    ::testing::Values(
        PolicyCase{"EmptyPath", {}, {}, true},
        PolicyCase{"NoPoliciesNothingRequired", {CertSettings{}}, {}, true},
        PolicyCase{"RequiredButNone",
                   {CertSettings{.require_explicit = 0}},
                   {},
                   false},
        PolicyCase{"RequiredAndPresent",
                   {CertSettings{.policies = {{kP}}, .require_explicit = 0}},
                   {},
                   true},
        PolicyCase{"RequiredAnyPolicy",
                   {CertSettings{.policies = {{kAny}}, .require_explicit = 0}},
                   {},
                   true},
        PolicyCase{"IntermediateRequiresLeafDiffers",
                   {CertSettings{.policies = {{kP}}, .require_explicit = 0},
                    CertSettings{.policies = {{kQ}}}},
                   {},
                   false},
        PolicyCase{"IntermediateRequiresLeafMatches",
                   {CertSettings{.policies = {{kP}}, .require_explicit = 0},
                    CertSettings{.policies = {{kP}}}},
                   {},
                   true},
        PolicyCase{"MappedPolicy",
                   {CertSettings{.policies = {{kP}},
                                 .require_explicit = 0,
                                 .mappings = {{kP, kQ}}},
                    CertSettings{.policies = {{kQ}}}},
                   {},
                   true},
        // A certificate's own inhibitPolicyMapping acts on the ones below
        // it (6.1.4 (i) comes after (b)).
        PolicyCase{"OwnInhibitLeavesOwnMapping",
                   {CertSettings{.policies = {{kP}},
                                 .require_explicit = 0,
                                 .inhibit_mapping = 0,
                                 .mappings = {{kP, kQ}}},
                    CertSettings{.policies = {{kQ}}}},
                   {},
                   true},
        PolicyCase{"MappingInhibited",
                   {CertSettings{.policies = {{kP}},
                                 .require_explicit = 0,
                                 .mappings = {{kP, kQ}}},
                    CertSettings{.policies = {{kQ}}}},
                   {.initial_policy_mapping_inhibit = true},
                   false},
        PolicyCase{"MappingOfAnyPolicyRefused",
                   {CertSettings{.policies = {{kP}}, .mappings = {{kAny, kQ}}},
                    CertSettings{.policies = {{kQ}}}},
                   {},
                   false},
        PolicyCase{
            "AnyPolicyInhibitedBelow",
            {CertSettings{
                 .policies = {{kAny}}, .require_explicit = 0, .inhibit_any = 0},
             CertSettings{.policies = {{kAny}}}},
            {},
            false},
        PolicyCase{
            "ExplicitPolicyUnderInhibitedAny",
            {CertSettings{
                 .policies = {{kAny}}, .require_explicit = 0, .inhibit_any = 0},
             CertSettings{.policies = {{kP}}}},
            {},
            true},
        PolicyCase{
            "UserSetMatches",
            {CertSettings{.policies = {{kP}}}},
            {.user_initial_policy_set = {kP}, .initial_explicit_policy = true},
            true},
        PolicyCase{
            "UserSetMisses",
            {CertSettings{.policies = {{kQ}}}},
            {.user_initial_policy_set = {kP}, .initial_explicit_policy = true},
            false}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace varquil::verify

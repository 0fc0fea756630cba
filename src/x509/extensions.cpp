#include "x509/extensions.h"

#include <limits>
#include <unordered_set>

#include "asn1/der.h"
#include "asn1/oid.h"
#include "x509/general_names.h"
#include "x509/oids.h"
#include "x509/parse_util.h"

namespace varquil::x509 {
namespace {

using asn1::ContextSpecificConstructed;
using asn1::ContextSpecificPrimitive;
using internal::ExpectEnd;
using internal::Fail;
using internal::OidIs;

// Reads the outer SEQUENCE of an extension value and requires nothing to
// follow it.
Result<asn1::Parser> OpenSequence(ByteView value, std::string_view field) {
  asn1::Parser outer(value);
  asn1::Parser inner;
  if (auto r = outer.ReadSequence(&inner); !r) return Fail(field, r);
  if (auto r = ExpectEnd(outer, field, "the extension value"); !r) {
    return std::unexpected(r.error());
  }
  return inner;
}

// A non-negative INTEGER held in an int, from its content octets.
Result<int> ToCount(ByteView content, std::string_view field,
                    std::string_view what) {
  if (auto r = asn1::CheckInteger(content); !r) return Fail(field, r);
  auto value = asn1::IntegerToInt64(content);
  if (!value || *value < 0 || *value > std::numeric_limits<int>::max()) {
    return Fail(field, fmt::format("{} out of range", what));
  }
  return static_cast<int>(*value);
}

}  // namespace

Result<BasicConstraints> ParseBasicConstraints(ByteView value) {
  constexpr std::string_view kField = "basicConstraints";
  // BasicConstraints ::= SEQUENCE {
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  BasicConstraints out;
  //   cA                 BOOLEAN DEFAULT FALSE,
  if (seq->PeekTagIs(asn1::kBoolean)) {
    auto ca = seq->ReadBoolean();
    if (!ca) return Fail(kField, ca);
    // DER omits a DEFAULT value, but an explicit FALSE is common enough in
    // issued certificates to be read as FALSE.
    out.is_ca = *ca;
  }
  //   pathLenConstraint  INTEGER (0..MAX) OPTIONAL }
  auto path_len = seq->ReadOptional(asn1::kInteger);
  if (!path_len) return Fail(kField, path_len);
  if (*path_len) {
    auto count = ToCount(**path_len, kField, "pathLenConstraint");
    if (!count) return std::unexpected(count.error());
    out.path_len = *count;
  }
  if (auto r = ExpectEnd(*seq, kField, "pathLenConstraint"); !r) {
    return std::unexpected(r.error());
  }
  return out;
}

Result<uint16_t> ParseKeyUsage(ByteView value) {
  constexpr std::string_view kField = "keyUsage";
  // KeyUsage ::= BIT STRING { digitalSignature (0), ... decipherOnly (8) }
  asn1::Parser parser(value);
  auto bits = parser.ReadBitString();
  if (!bits) return Fail(kField, bits);
  if (auto r = ExpectEnd(parser, kField, "the BIT STRING"); !r) {
    return std::unexpected(r.error());
  }
  uint16_t usage = 0;
  for (int bit = kDigitalSignature; bit <= kDecipherOnly; ++bit) {
    if (bits->AssertsBit(static_cast<size_t>(bit))) {
      usage = static_cast<uint16_t>(usage | 1u << bit);
    }
  }
  return usage;
}

Result<std::vector<Oid>> ParseExtKeyUsage(ByteView value) {
  constexpr std::string_view kField = "extKeyUsage";
  // ExtKeyUsageSyntax ::= SEQUENCE SIZE (1..MAX) OF KeyPurposeId
  // An empty list breaks the SIZE constraint but says plainly that the key
  // serves no purpose: it is read as such, and the purpose checks refuse it.
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  std::vector<Oid> purposes;
  while (seq->HasMore()) {
    // KeyPurposeId ::= OBJECT IDENTIFIER
    auto oid = seq->ReadOid();
    if (!oid) return Fail(kField, oid);
    purposes.push_back(Oid{*oid});
  }
  return purposes;
}

Result<GeneralNames> ParseSubjectAltName(ByteView value) {
  constexpr std::string_view kField = "subjectAltName";
  // SubjectAltName ::= GeneralNames
  // GeneralNames ::= SEQUENCE SIZE (1..MAX) OF GeneralName
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  return ReadGeneralNamesContent(*seq, GeneralNameUse::kAddress, kField);
}

Result<std::vector<std::string_view>> ParseCrlDistributionPoints(
    ByteView value) {
  constexpr std::string_view kField = "cRLDistributionPoints";
  // CRLDistributionPoints ::= SEQUENCE SIZE (1..MAX) OF DistributionPoint
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  if (!seq->HasMore()) return Fail(kField, "empty list");
  std::vector<std::string_view> uris;
  while (seq->HasMore()) {
    // DistributionPoint ::= SEQUENCE {
    asn1::Parser point;
    if (auto r = seq->ReadSequence(&point); !r) return Fail(kField, r);
    //   distributionPoint  [0] DistributionPointName OPTIONAL,
    asn1::Parser name;
    auto has_name =
        point.ReadOptionalConstructed(ContextSpecificConstructed(0), &name);
    if (!has_name) return Fail(kField, has_name);
    if (*has_name) {
      // DistributionPointName ::= CHOICE {
      //   fullName                 [0] GeneralNames,
      //   nameRelativeToCRLIssuer  [1] RelativeDistinguishedName }
      asn1::Parser full_name;
      auto is_full = name.ReadOptionalConstructed(ContextSpecificConstructed(0),
                                                  &full_name);
      if (!is_full) return Fail(kField, is_full);
      if (*is_full) {
        auto names = ReadGeneralNamesContent(full_name,
                                             GeneralNameUse::kAddress, kField);
        if (!names) return std::unexpected(names.error());
        uris.insert(uris.end(), names->uris.begin(), names->uris.end());
      } else {
        asn1::Parser rdn;
        if (auto r = name.ReadConstructed(ContextSpecificConstructed(1), &rdn);
            !r) {
          return Fail(kField, r);
        }
      }
      if (auto r = ExpectEnd(name, kField, "DistributionPointName"); !r) {
        return std::unexpected(r.error());
      }
    }
    //   reasons            [1] ReasonFlags OPTIONAL,
    auto reasons = point.ReadOptional(ContextSpecificPrimitive(1));
    if (!reasons) return Fail(kField, reasons);
    if (*reasons) {
      if (auto r = asn1::ParseBitString(**reasons); !r) return Fail(kField, r);
    }
    //   cRLIssuer          [2] GeneralNames OPTIONAL }
    asn1::Parser issuer;
    auto has_issuer =
        point.ReadOptionalConstructed(ContextSpecificConstructed(2), &issuer);
    if (!has_issuer) return Fail(kField, has_issuer);
    if (*has_issuer) {
      auto names =
          ReadGeneralNamesContent(issuer, GeneralNameUse::kAddress, kField);
      if (!names) return std::unexpected(names.error());
    }
    if (auto r = ExpectEnd(point, kField, "DistributionPoint"); !r) {
      return std::unexpected(r.error());
    }
  }
  return uris;
}

Result<AuthorityInfoAccess> ParseAuthorityInfoAccess(ByteView value) {
  constexpr std::string_view kField = "authorityInfoAccess";
  // AuthorityInfoAccessSyntax ::= SEQUENCE SIZE (1..MAX) OF
  //     AccessDescription
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  if (!seq->HasMore()) return Fail(kField, "empty list");
  AuthorityInfoAccess out;
  while (seq->HasMore()) {
    // AccessDescription ::= SEQUENCE {
    asn1::Parser description;
    if (auto r = seq->ReadSequence(&description); !r) return Fail(kField, r);
    //   accessMethod    OBJECT IDENTIFIER,
    auto method = description.ReadOid();
    if (!method) return Fail(kField, method);
    //   accessLocation  GeneralName }
    GeneralNames location;
    if (auto r = ReadGeneralName(description, GeneralNameUse::kAddress, kField,
                                 &location);
        !r) {
      return std::unexpected(r.error());
    }
    if (auto r = ExpectEnd(description, kField, "accessLocation"); !r) {
      return std::unexpected(r.error());
    }
    std::vector<std::string_view>* target = nullptr;
    if (OidIs(*method, oids::kAdOcsp)) target = &out.ocsp_servers;
    if (OidIs(*method, oids::kAdCaIssuers)) {
      target = &out.issuing_certificate_urls;
    }
    if (target) {
      target->insert(target->end(), location.uris.begin(), location.uris.end());
    }
  }
  return out;
}

namespace {

// GeneralSubtrees ::= SEQUENCE SIZE (1..MAX) OF GeneralSubtree
// Adds the bases of the subtrees to `names`. `kind` ("permitted" or
// "excluded") names the list in messages. A subtree path validation cannot
// apply is read all the same, and the first one is noted in
// `*unprocessable`.
Result<void> ReadGeneralSubtrees(asn1::Parser& subtrees, std::string_view kind,
                                 GeneralNames* names,
                                 HeapOptional<Error>* unprocessable) {
  constexpr std::string_view kField = "nameConstraints";
  if (!subtrees.HasMore()) return Fail(kField, "empty GeneralSubtrees");
  auto note = [&](std::string what) {
    if (!*unprocessable) {
      *unprocessable = Error{fmt::format(
          "x509: {}: {} subtree {} cannot be processed", kField, kind, what)};
    }
  };
  while (subtrees.HasMore()) {
    // GeneralSubtree ::= SEQUENCE {
    asn1::Parser subtree;
    if (auto r = subtrees.ReadSequence(&subtree); !r) return Fail(kField, r);
    //   base     GeneralName,
    // A form outside the GeneralName CHOICE says nothing this program can
    // compare a name with.
    auto tag = subtree.PeekTag();
    if (!tag) return Fail(kField, tag);
    if (!IsGeneralNameTag(*tag)) {
      if (auto r = subtree.ReadTlv(); !r) return Fail(kField, r);
      note(fmt::format("of form {}, outside GeneralName,",
                       asn1::TagToString(*tag)));
    } else if (auto r = ReadGeneralName(
                   subtree, GeneralNameUse::kNameConstraint, kField, names);
               !r) {
      return r;
    }
    //   minimum  [0] BaseDistance DEFAULT 0,
    //   maximum  [1] BaseDistance OPTIONAL }
    // BaseDistance ::= INTEGER (0..MAX)
    // RFC 5280 4.2.1.10 fixes minimum at 0 and leaves out maximum, and
    // defines matching for nothing else: a subtree with either is read,
    // and path validation refuses to apply it. An explicit minimum of 0 is
    // the default written out.
    auto minimum = subtree.ReadOptional(ContextSpecificPrimitive(0));
    if (!minimum) return Fail(kField, minimum);
    auto maximum = subtree.ReadOptional(ContextSpecificPrimitive(1));
    if (!maximum) return Fail(kField, maximum);
    for (const auto& distance : {*minimum, *maximum}) {
      if (!distance) continue;
      if (auto r = asn1::CheckInteger(*distance); !r) return Fail(kField, r);
    }
    if (auto r = ExpectEnd(subtree, kField, "GeneralSubtree"); !r) {
      return std::unexpected(r.error());
    }
    const bool minimum_zero =
        !*minimum || std::ranges::equal(**minimum, Bytes{0});
    if (!minimum_zero || *maximum) note("with minimum or maximum");
  }
  return {};
}

}  // namespace

Result<NameConstraints> ParseNameConstraints(ByteView value) {
  constexpr std::string_view kField = "nameConstraints";
  // NameConstraints ::= SEQUENCE {
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  NameConstraints out;
  //   permittedSubtrees  [0] GeneralSubtrees OPTIONAL,
  asn1::Parser permitted;
  auto has_permitted =
      seq->ReadOptionalConstructed(ContextSpecificConstructed(0), &permitted);
  if (!has_permitted) return Fail(kField, has_permitted);
  if (*has_permitted) {
    if (auto r = ReadGeneralSubtrees(permitted, "permitted", &out.permitted,
                                     &out.unprocessable);
        !r) {
      return std::unexpected(r.error());
    }
  }
  //   excludedSubtrees   [1] GeneralSubtrees OPTIONAL }
  asn1::Parser excluded;
  auto has_excluded =
      seq->ReadOptionalConstructed(ContextSpecificConstructed(1), &excluded);
  if (!has_excluded) return Fail(kField, has_excluded);
  if (*has_excluded) {
    if (auto r = ReadGeneralSubtrees(excluded, "excluded", &out.excluded,
                                     &out.unprocessable);
        !r) {
      return std::unexpected(r.error());
    }
  }
  if (auto r = ExpectEnd(*seq, kField, "excludedSubtrees"); !r) {
    return std::unexpected(r.error());
  }
  // RFC 5280 4.2.1.10: an empty sequence MUST NOT be issued.
  if (!*has_permitted && !*has_excluded) {
    return Fail(kField, "neither permitted nor excluded subtrees");
  }
  return out;
}

namespace {

// DisplayText ::= CHOICE {
//   ia5String      IA5String      (SIZE (1..200)),
//   visibleString  VisibleString  (SIZE (1..200)),
//   bmpString      BMPString      (SIZE (1..200)),
//   utf8String     UTF8String     (SIZE (1..200)) }
// Only the type is looked at: the text is never shown, and issued
// certificates break the size limit.
bool ReadDisplayText(asn1::Parser& parser) {
  for (asn1::Tag tag : {asn1::kIa5String, asn1::kVisibleString,
                        asn1::kBmpString, asn1::kUtf8String}) {
    if (parser.PeekTagIs(tag)) return parser.ReadTlv().has_value();
  }
  return false;
}

// UserNotice ::= SEQUENCE {
//   noticeRef     NoticeReference OPTIONAL,
//   explicitText  DisplayText OPTIONAL }
// NoticeReference ::= SEQUENCE {
//   organization   DisplayText,
//   noticeNumbers  SEQUENCE OF INTEGER }
// `depth` is the nesting level of the qualifier.
bool IsUserNotice(const asn1::Tlv& qualifier, int depth) {
  if (qualifier.tag != asn1::kSequence) return false;
  asn1::Parser notice(qualifier.value, depth + 1);
  asn1::Parser reference;
  auto has_reference =
      notice.ReadOptionalConstructed(asn1::kSequence, &reference);
  if (!has_reference) return false;
  if (*has_reference) {
    asn1::Parser numbers;
    if (!ReadDisplayText(reference) || !reference.ReadSequence(&numbers) ||
        reference.HasMore()) {
      return false;
    }
    while (numbers.HasMore()) {
      if (!numbers.ReadInteger()) return false;
    }
  }
  if (notice.HasMore() && !ReadDisplayText(notice)) return false;
  return !notice.HasMore();
}

// Why path validation cannot interpret the qualifier `id` whose value is
// `qualifier`; nullopt when it can: a CPS pointer that is an IA5String, or
// a user notice that is a UserNotice.
std::optional<std::string> UninterpretableQualifier(ByteView id,
                                                    const asn1::Tlv& qualifier,
                                                    int depth) {
  const auto dotted = [id] { return asn1::OidToString(id).value_or("?"); };
  // CPSuri ::= IA5String
  if (OidIs(id, oids::kQtCps)) {
    if (qualifier.tag == asn1::kIa5String) return std::nullopt;
    return fmt::format("qualifier {} (CPS pointer) that is no IA5String",
                       dotted());
  }
  if (OidIs(id, oids::kQtUnotice)) {
    if (IsUserNotice(qualifier, depth)) return std::nullopt;
    return fmt::format("qualifier {} (user notice) that is no UserNotice",
                       dotted());
  }
  return fmt::format("qualifier {}, neither a CPS pointer nor a user notice",
                     dotted());
}

}  // namespace

Result<CertificatePolicies> ParseCertificatePolicies(ByteView value) {
  constexpr std::string_view kField = "certificatePolicies";
  // certificatePolicies ::= SEQUENCE SIZE (1..MAX) OF PolicyInformation
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  if (!seq->HasMore()) return Fail(kField, "empty list");
  CertificatePolicies out;
  std::unordered_set<std::string_view> seen;
  while (seq->HasMore()) {
    // PolicyInformation ::= SEQUENCE {
    asn1::Parser info;
    if (auto r = seq->ReadSequence(&info); !r) return Fail(kField, r);
    //   policyIdentifier  CertPolicyId,
    auto id = info.ReadOid();
    if (!id) return Fail(kField, id);
    // RFC 5280 4.2.1.4: a policy OID appears at most once.
    if (!seen.insert(AsText(*id)).second) {
      return Fail(kField, fmt::format("policy {} appears twice",
                                      *asn1::OidToString(*id)));
    }
    out.identifiers.push_back(Oid{*id});
    //   policyQualifiers  SEQUENCE SIZE (1..MAX) OF PolicyQualifierInfo
    //                     OPTIONAL }
    asn1::Parser qualifiers;
    auto has_qualifiers =
        info.ReadOptionalConstructed(asn1::kSequence, &qualifiers);
    if (!has_qualifiers) return Fail(kField, has_qualifiers);
    if (*has_qualifiers) {
      if (!qualifiers.HasMore()) return Fail(kField, "empty policyQualifiers");
      while (qualifiers.HasMore()) {
        // PolicyQualifierInfo ::= SEQUENCE {
        //   policyQualifierId  PolicyQualifierId,
        //   qualifier          ANY DEFINED BY policyQualifierId }
        asn1::Parser qualifier;
        if (auto r = qualifiers.ReadSequence(&qualifier); !r) {
          return Fail(kField, r);
        }
        auto qualifier_id = qualifier.ReadOid();
        if (!qualifier_id) return Fail(kField, qualifier_id);
        auto qualifier_value = qualifier.ReadTlv();
        if (!qualifier_value) return Fail(kField, qualifier_value);
        if (auto r = ExpectEnd(qualifier, kField, "qualifier"); !r) {
          return std::unexpected(r.error());
        }
        // The report shows the identifiers only: a qualifier of another
        // kind, or one not of its kind's type, is only noted, for the
        // trust check.
        if (out.uninterpretable_qualifier) continue;
        if (auto why = UninterpretableQualifier(*qualifier_id, *qualifier_value,
                                                qualifier.depth())) {
          out.uninterpretable_qualifier =
              Error{fmt::format("x509: {}: policy {} has {}", kField,
                                *asn1::OidToString(*id), *why)};
        }
      }
    }
    if (auto r = ExpectEnd(info, kField, "policyQualifiers"); !r) {
      return std::unexpected(r.error());
    }
  }
  return out;
}

Result<std::vector<PolicyMapping>> ParsePolicyMappings(ByteView value) {
  constexpr std::string_view kField = "policyMappings";
  // PolicyMappings ::= SEQUENCE SIZE (1..MAX) OF SEQUENCE {
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  if (!seq->HasMore()) return Fail(kField, "empty list");
  std::vector<PolicyMapping> mappings;
  while (seq->HasMore()) {
    asn1::Parser mapping;
    if (auto r = seq->ReadSequence(&mapping); !r) return Fail(kField, r);
    //   issuerDomainPolicy   CertPolicyId,
    auto issuer = mapping.ReadOid();
    if (!issuer) return Fail(kField, issuer);
    //   subjectDomainPolicy  CertPolicyId }
    auto subject = mapping.ReadOid();
    if (!subject) return Fail(kField, subject);
    if (auto r = ExpectEnd(mapping, kField, "subjectDomainPolicy"); !r) {
      return std::unexpected(r.error());
    }
    mappings.push_back({Oid{*issuer}, Oid{*subject}});
  }
  return mappings;
}

Result<PolicyConstraints> ParsePolicyConstraints(ByteView value) {
  constexpr std::string_view kField = "policyConstraints";
  // PolicyConstraints ::= SEQUENCE {
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  PolicyConstraints out;
  //   requireExplicitPolicy  [0] SkipCerts OPTIONAL,
  auto require = seq->ReadOptional(ContextSpecificPrimitive(0));
  if (!require) return Fail(kField, require);
  if (*require) {
    auto count = ToCount(**require, kField, "requireExplicitPolicy");
    if (!count) return std::unexpected(count.error());
    out.require_explicit_policy = *count;
  }
  //   inhibitPolicyMapping   [1] SkipCerts OPTIONAL }
  auto inhibit = seq->ReadOptional(ContextSpecificPrimitive(1));
  if (!inhibit) return Fail(kField, inhibit);
  if (*inhibit) {
    auto count = ToCount(**inhibit, kField, "inhibitPolicyMapping");
    if (!count) return std::unexpected(count.error());
    out.inhibit_policy_mapping = *count;
  }
  if (auto r = ExpectEnd(*seq, kField, "inhibitPolicyMapping"); !r) {
    return std::unexpected(r.error());
  }
  // RFC 5280 4.2.1.11: an empty sequence MUST NOT be issued.
  if (!out.require_explicit_policy && !out.inhibit_policy_mapping) {
    return Fail(kField, "empty sequence");
  }
  return out;
}

Result<int> ParseInhibitAnyPolicy(ByteView value) {
  constexpr std::string_view kField = "inhibitAnyPolicy";
  // InhibitAnyPolicy ::= SkipCerts
  // SkipCerts ::= INTEGER (0..MAX)
  asn1::Parser parser(value);
  auto content = parser.ReadTag(asn1::kInteger);
  if (!content) return Fail(kField, content);
  if (auto r = ExpectEnd(parser, kField, "SkipCerts"); !r) {
    return std::unexpected(r.error());
  }
  return ToCount(*content, kField, "SkipCerts");
}

Result<ByteView> ParseSubjectKeyIdentifier(ByteView value) {
  constexpr std::string_view kField = "subjectKeyIdentifier";
  // SubjectKeyIdentifier ::= KeyIdentifier
  // KeyIdentifier ::= OCTET STRING
  asn1::Parser parser(value);
  auto id = parser.ReadOctetString();
  if (!id) return Fail(kField, id);
  if (auto r = ExpectEnd(parser, kField, "KeyIdentifier"); !r) {
    return std::unexpected(r.error());
  }
  return *id;
}

Result<std::optional<ByteView>> ParseAuthorityKeyIdentifier(ByteView value) {
  constexpr std::string_view kField = "authorityKeyIdentifier";
  // AuthorityKeyIdentifier ::= SEQUENCE {
  auto seq = OpenSequence(value, kField);
  if (!seq) return std::unexpected(seq.error());
  //   keyIdentifier              [0] KeyIdentifier            OPTIONAL,
  auto key_id = seq->ReadOptional(ContextSpecificPrimitive(0));
  if (!key_id) return Fail(kField, key_id);
  //   authorityCertIssuer        [1] GeneralNames             OPTIONAL,
  asn1::Parser issuer;
  auto has_issuer =
      seq->ReadOptionalConstructed(ContextSpecificConstructed(1), &issuer);
  if (!has_issuer) return Fail(kField, has_issuer);
  if (*has_issuer) {
    auto names =
        ReadGeneralNamesContent(issuer, GeneralNameUse::kAddress, kField);
    if (!names) return std::unexpected(names.error());
  }
  //   authorityCertSerialNumber  [2] CertificateSerialNumber  OPTIONAL }
  auto serial = seq->ReadOptional(ContextSpecificPrimitive(2));
  if (!serial) return Fail(kField, serial);
  if (*serial) {
    if (auto r = asn1::CheckInteger(**serial); !r) return Fail(kField, r);
  }
  if (auto r = ExpectEnd(*seq, kField, "authorityCertSerialNumber"); !r) {
    return std::unexpected(r.error());
  }
  return *key_id;
}

namespace {

// One extension this parser decodes: its OID, the name its messages use,
// how its value is decoded into the record, and, for one the report does
// not show, its field, which keeps it as malformed when it does not decode.
struct KnownExtension {
  std::span<const uint8_t> id;
  std::string_view name;
  Result<void> (*decode)(ByteView value, Certificate* cert);
  // Null for an extension the report shows, which must decode.
  void (*mark_malformed)(const Error& error, Certificate* cert);
  const Error* (*malformed)(const Certificate& cert);
};

template <auto kField, auto kParse>
Result<void> DecodeInto(ByteView value, Certificate* cert) {
  auto parsed = kParse(value);
  if (!parsed) return std::unexpected(parsed.error());
  cert->*kField = std::move(*parsed);
  return {};
}

template <auto kField>
void MarkMalformed(const Error& error, Certificate* cert) {
  using Field = std::remove_reference_t<decltype(cert->*kField)>;
  cert->*kField = Field::Malformed(error);
}

template <auto kField>
const Error* MalformedField(const Certificate& cert) {
  const auto& field = cert.*kField;
  return field.malformed() ? &field.error() : nullptr;
}

// An extension only path validation reads: kept as malformed when it does
// not decode.
template <auto kField, auto kParse>
constexpr KnownExtension Unshown(std::span<const uint8_t> id,
                                 std::string_view name) {
  return {id, name, DecodeInto<kField, kParse>, MarkMalformed<kField>,
          MalformedField<kField>};
}

// An extension the report shows.
constexpr KnownExtension Shown(std::span<const uint8_t> id,
                               std::string_view name,
                               Result<void> (*decode)(ByteView, Certificate*)) {
  return {id, name, decode, nullptr,
          [](const Certificate&) -> const Error* { return nullptr; }};
}

constexpr KnownExtension kKnownExtensions[] = {
    Shown(oids::kBasicConstraints, "basicConstraints",
          DecodeInto<&Certificate::basic_constraints, ParseBasicConstraints>),
    Shown(oids::kSubjectAltName, "subjectAltName",
          DecodeInto<&Certificate::subject_alt_names, ParseSubjectAltName>),
    Shown(oids::kCrlDistributionPoints, "cRLDistributionPoints",
          DecodeInto<&Certificate::crl_distribution_points,
                     ParseCrlDistributionPoints>),
    Shown(oids::kAuthorityInfoAccess, "authorityInfoAccess",
          DecodeInto<&Certificate::authority_info_access,
                     ParseAuthorityInfoAccess>),
    Shown(oids::kNameConstraints, "nameConstraints",
          DecodeInto<&Certificate::name_constraints, ParseNameConstraints>),
    Shown(oids::kCertificatePolicies, "certificatePolicies",
          DecodeInto<&Certificate::certificate_policies,
                     ParseCertificatePolicies>),
    Unshown<&Certificate::key_usage, ParseKeyUsage>(oids::kKeyUsage,
                                                    "keyUsage"),
    Unshown<&Certificate::ext_key_usage, ParseExtKeyUsage>(oids::kExtKeyUsage,
                                                           "extKeyUsage"),
    Unshown<&Certificate::policy_mappings, ParsePolicyMappings>(
        oids::kPolicyMappings, "policyMappings"),
    Unshown<&Certificate::policy_constraints, ParsePolicyConstraints>(
        oids::kPolicyConstraints, "policyConstraints"),
    Unshown<&Certificate::inhibit_any_policy, ParseInhibitAnyPolicy>(
        oids::kInhibitAnyPolicy, "inhibitAnyPolicy"),
    Unshown<&Certificate::subject_key_id, ParseSubjectKeyIdentifier>(
        oids::kSubjectKeyIdentifier, "subjectKeyIdentifier"),
    Unshown<&Certificate::authority_key_id, ParseAuthorityKeyIdentifier>(
        oids::kAuthorityKeyIdentifier, "authorityKeyIdentifier"),
};

const KnownExtension* FindKnown(ByteView id) {
  for (const KnownExtension& known : kKnownExtensions) {
    if (OidIs(id, known.id)) return &known;
  }
  return nullptr;
}

}  // namespace

Result<bool> ApplyExtension(const Extension& extension, Certificate* cert) {
  const KnownExtension* known = FindKnown(extension.id.der);
  if (known == nullptr) return false;
  auto decoded = known->decode(extension.value, cert);
  if (!decoded) {
    if (known->mark_malformed == nullptr) {
      return std::unexpected(decoded.error());
    }
    known->mark_malformed(decoded.error(), cert);
  }
  return true;
}

bool IsShownExtension(ByteView id) {
  const KnownExtension* known = FindKnown(id);
  return known != nullptr && known->mark_malformed == nullptr;
}

std::string ExtensionName(ByteView id) {
  if (const KnownExtension* known = FindKnown(id)) {
    return std::string(known->name);
  }
  auto dotted = asn1::OidToString(id);
  return "extension " + (dotted ? *dotted : std::string("?"));
}

void MarkExtensionMalformed(ByteView id, const Error& error,
                            Certificate* cert) {
  const KnownExtension* known = FindKnown(id);
  if (known != nullptr && known->mark_malformed != nullptr) {
    known->mark_malformed(error, cert);
  }
}

const Extension* FindExtension(const Certificate& cert,
                               std::span<const uint8_t> id) {
  for (const Extension& extension : cert.extensions) {
    if (OidIs(extension.id.der, id)) return &extension;
  }
  return nullptr;
}

const Error* FindMalformedExtension(const Certificate& cert) {
  for (const Extension& extension : cert.extensions) {
    if (extension.malformed) return &*extension.malformed;
    const KnownExtension* known = FindKnown(extension.id.der);
    if (known == nullptr) continue;
    if (const Error* error = known->malformed(cert)) return error;
  }
  return nullptr;
}

}  // namespace varquil::x509

#include "verify/verify.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "asn1/der.h"
#include "base/quote.h"
#include "verify/name_constraints.h"
#include "verify/verify_signed_data.h"
#include "x509/algorithm.h"
#include "x509/extensions.h"
#include "x509/oids.h"
#include "x509/validity.h"

namespace varquil::verify {
namespace {

using x509::Certificate;
using Chain = std::vector<const Certificate*>;

constexpr std::string_view kNotAuthorizedToSign =
    "x509: certificate is not authorized to sign other certificates";

std::string UtcRfc3339(std::chrono::sys_seconds time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(time - day);
  return fmt::format(
      "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
      clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

// The checks every certificate of a chain gets for itself: the
// extensions it must understand and its validity at `now`.
//
// The decoder handles (so a critical one is understood): basicConstraints,
// keyUsage, extKeyUsage, subjectAltName, nameConstraints,
// certificatePolicies, policyMappings, policyConstraints, inhibitAnyPolicy,
// subjectKeyIdentifier, authorityKeyIdentifier, cRLDistributionPoints and
// authorityInfoAccess. Any other critical extension sets
// has_unhandled_critical_extension.
Result<void> CheckOwn(const Certificate& cert,
                      std::chrono::system_clock::time_point now) {
  if (cert.has_unhandled_critical_extension) {
    return MakeError("x509: unhandled critical extension");
  }
  // An extension the record keeps as malformed cannot be relied on, nor
  // shown to say nothing that matters here.
  if (const Error* malformed = x509::FindMalformedExtension(cert)) {
    return std::unexpected(*malformed);
  }
  // RFC 5280 4.2.1.4: a critical certificatePolicies is interpreted whole,
  // its qualifiers included, or the certificate is rejected.
  if (cert.certificate_policies &&
      cert.certificate_policies->uninterpretable_qualifier) {
    const x509::Extension* policies =
        x509::FindExtension(cert, x509::oids::kCertificatePolicies);
    if (policies != nullptr && policies->critical) {
      return std::unexpected(
          *cert.certificate_policies->uninterpretable_qualifier);
    }
  }
  constexpr std::string_view kExpired =
      "x509: certificate has expired or is not yet valid: ";
  if (x509::CompareTime(cert.not_before, now) > 0) {
    return MakeError(fmt::format("{}current time {} is before {}", kExpired,
                                 LocalRfc3339(now),
                                 UtcRfc3339(cert.not_before)));
  }
  if (x509::CompareTime(cert.not_after, now) < 0) {
    return MakeError(fmt::format("{}current time {} is after {}", kExpired,
                                 LocalRfc3339(now),
                                 UtcRfc3339(cert.not_after)));
  }
  return {};
}

// RFC 5280 6.1.4 (k), (n) and 6.1.3 (b), (c) for a store certificate that
// signed `subject`, the target.
//
// 6.1.4 (l) and (m) are not checked: they count the CA certificates
// between an issuer and the target, and a chain here has none (no
// intermediates are used), so no path length constraint can be exceeded.
Result<void> CheckIssuer(const Certificate& issuer, const Certificate& subject,
                         std::chrono::system_clock::time_point now,
                         NameConstraintBudget& budget) {
  if (auto r = CheckOwn(issuer, now); !r) return r;
  // 6.1.4 (k): a CA; (n): allowed to sign certificates. A version 1
  // certificate cannot say it is a CA: as a store certificate it is a trust
  // anchor, whose authority comes from the store (6.1.1 (d)).
  const bool ca = issuer.IsCa() || issuer.version == 1;
  if (!ca) return MakeError(std::string(kNotAuthorizedToSign));
  if (issuer.key_usage && !(*issuer.key_usage & (1u << x509::kKeyCertSign))) {
    return MakeError(std::string(kNotAuthorizedToSign));
  }
  // 6.1.3 (b), (c)
  return CheckNameConstraints(issuer, subject, budget);
}

// What the hint of an unknown-authority error calls a candidate.
std::string CandidateName(const Certificate& cert) {
  std::optional<std::string> common_name;
  std::optional<std::string> organization;
  for (const auto& rdn : cert.subject.rdns) {
    for (const auto& attribute : rdn) {
      if (std::ranges::equal(attribute.type.der, x509::oids::kAtCommonName)) {
        common_name = attribute.value_text;  // the last one counts
      } else if (std::ranges::equal(attribute.type.der,
                                    x509::oids::kAtOrganizationName) &&
                 !organization) {
        organization = attribute.value_text;
      }
    }
  }
  if (common_name && !common_name->empty()) return *common_name;
  if (organization) return *organization;
  return "serial:" + (cert.serial_number
                          ? asn1::IntegerToDecimal(*cert.serial_number)
                          : std::string("<nil>"));
}

// The key identifiers that order the candidates, when the certificate
// has them. (One that is malformed fails the certificate's own checks.)
std::optional<ByteView> SubjectKeyId(const Certificate& cert) {
  if (!cert.subject_key_id) return std::nullopt;
  return *cert.subject_key_id;
}

std::optional<ByteView> AuthorityKeyId(const Certificate& cert) {
  if (!cert.authority_key_id) return std::nullopt;
  return *cert.authority_key_id;
}

// The store certificates that may have issued `cert`, most plausible first.
std::vector<size_t> Candidates(const Certificate& cert,
                               const TrustStore& store) {
  std::vector<size_t> matching, one_absent, rest;
  for (size_t index : store.IndicesWithSubject(cert.issuer.tlv)) {
    const Certificate* candidate = store.CertificateAt(index);
    // A store entry this program cannot read is no anchor.
    if (candidate == nullptr) continue;
    const std::optional<ByteView> skid = SubjectKeyId(*candidate);
    const std::optional<ByteView> akid = AuthorityKeyId(cert);
    if (skid.has_value() != akid.has_value()) {
      one_absent.push_back(index);
    } else if (!skid || std::ranges::equal(*skid, *akid)) {
      matching.push_back(index);
    } else {
      rest.push_back(index);
    }
  }
  matching.insert(matching.end(), one_absent.begin(), one_absent.end());
  matching.insert(matching.end(), rest.begin(), rest.end());
  return matching;
}

// Chains of `cert` and one store certificate. The error, when no chain is
// found, is the last issuer-check failure of a candidate whose signature
// held, else the unknown-authority text with the first signature failure
// as a hint.
Result<std::vector<Chain>> BuildChains(
    const Certificate& cert, const TrustStore& store,
    std::chrono::system_clock::time_point now, const VerifyOptions& options) {
  std::vector<Chain> chains;
  std::optional<Error> failure;
  std::optional<Error> hint;
  const Certificate* hint_cert = nullptr;
  int signature_checks = 0;
  NameConstraintBudget budget;
  // A signatureValue that is not a whole number of bytes is no signature
  // of any scheme here; checked as empty, it fails as a bad one does.
  const ByteView signature =
      cert.signature_unused_bits == 0 ? cert.signature_value : ByteView();
  for (size_t index : Candidates(cert, store)) {
    const Certificate* candidate = store.CertificateAt(index);
    // A key this program cannot read cannot have signed anything for it.
    if (candidate->public_key_info.type == x509::KeyType::kUnknown) continue;
    if (++signature_checks > options.max_signature_checks) {
      failure = Error{
          "x509: signature check attempts limit reached while verifying "
          "certificate chain"};
      break;
    }
    // 6.1.3 (a)(1)
    auto key = store.KeyAt(index);
    auto signed_by =
        key ? VerifySignedData(cert.signature_scheme, cert.tbs_certificate_tlv,
                               signature, **key)
            : Result<void>(std::unexpected(key.error()));
    if (!signed_by) {
      if (!hint) {
        hint = signed_by.error();
        hint_cert = candidate;
      }
      continue;
    }
    if (auto checked = CheckIssuer(*candidate, cert, now, budget); !checked) {
      failure = checked.error();
      continue;
    }
    chains.push_back({&cert, candidate});
  }
  if (!chains.empty()) return chains;
  if (failure) return std::unexpected(*failure);
  std::string text = "x509: certificate signed by unknown authority";
  if (hint) {
    text += fmt::format(
        " (possibly because of {} while trying to verify candidate authority "
        "certificate {})",
        QuoteText(hint->message), QuoteText(CandidateName(*hint_cert)));
  }
  return MakeError(std::move(text));
}

// Every certificate of the chain, the anchor included, allows the purpose.
bool KeyPurposeAllowed(const Chain& chain, KeyPurpose purpose) {
  if (purpose == KeyPurpose::kAny) return true;
  return std::ranges::all_of(chain, [](const Certificate* cert) {
    if (!cert->ext_key_usage) return true;
    return std::ranges::any_of(*cert->ext_key_usage, [](const x509::Oid& oid) {
      return std::ranges::equal(oid.der, x509::oids::kKpServerAuth) ||
             std::ranges::equal(oid.der, x509::oids::kAnyExtendedKeyUsage);
    });
  });
}

}  // namespace

std::string LocalRfc3339(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(time));
  std::tm local{};
  localtime_r(&seconds, &local);
  std::string text =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec);
  const long offset = local.tm_gmtoff;
  if (offset == 0) return text + "Z";
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  return text + fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+',
                            minutes / 60, minutes % 60);
}

Result<void> Verify(const Certificate& cert, const TrustStore& store,
                    std::chrono::system_clock::time_point now,
                    const VerifyOptions& options) {
  if (auto r = CheckOwn(cert, now); !r) return r;

  std::vector<Chain> candidates;
  if (store.Contains(cert)) {
    candidates.push_back({&cert});
  } else {
    auto built = BuildChains(cert, store, now, options);
    if (!built) return std::unexpected(built.error());
    candidates = std::move(*built);
  }

  int invalid_policies = 0;
  int incompatible_usage = 0;
  for (const Chain& chain : candidates) {
    // Policy processing runs down from the certificate the anchor issued;
    // the anchor (the chain's last certificate) is not part of the path.
    Chain path(chain.rbegin() + 1, chain.rend());
    if (!PoliciesValid(path, options.policy)) {
      ++invalid_policies;
    } else if (!KeyPurposeAllowed(chain, options.key_purpose)) {
      ++incompatible_usage;
    } else {
      return {};
    }
  }
  constexpr std::string_view kNoValidChains = "x509: no valid chains built";
  if (incompatible_usage == 0) {
    return MakeError(fmt::format(
        "{}: all candidate chains have invalid policies", kNoValidChains));
  }
  if (invalid_policies == 0) {
    return MakeError("x509: certificate specifies an incompatible key usage");
  }
  return MakeError(fmt::format(
      "{}: {} chains with incompatible key usage, {} chains with invalid "
      "policies",
      kNoValidChains, incompatible_usage, invalid_policies));
}

Result<void> VerifyAgainstSystemRoots(const Certificate& cert,
                                      SystemTrustStore& roots,
                                      const Environment& env) {
  auto store = roots.Get(env);
  if (!store) return std::unexpected(store.error());
  return Verify(cert, **store, env.now());
}

}  // namespace varquil::verify

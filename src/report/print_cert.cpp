#include "report/print_cert.h"

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/ip_address_text.h"
#include "report/chain.h"
#include "report/name_text.h"
#include "report/trust_check.h"
#include "report/value_texts.h"

namespace varquil::report {
namespace {

// Every line passes through DisplayText before it is coloured: the fixed
// texts are unchanged by it, and what comes from the certificate cannot
// reach the terminal as a control sequence.
void AppendLine(ReportTree& tree, const ColouredText& line) {
  if (line.colour == 0) {
    tree.Append(DisplayText(line.text));
  } else {
    tree.Append(Colourise(DisplayText(line.text), line.colour));
  }
}

void AppendLine(ReportTree& tree, std::string_view text) {
  tree.Append(DisplayText(text));
}

// A heading with its entries one level below; nothing when there are no
// entries.
void AppendGroup(ReportTree& tree, std::string_view heading,
                 const std::vector<ColouredText>& entries) {
  if (entries.empty()) return;
  tree.Append(heading);
  tree.Indent();
  for (const ColouredText& entry : entries) AppendLine(tree, entry);
  tree.Outdent();
}

template <typename T, typename ToText>
std::vector<ColouredText> Lines(const std::vector<T>& values, ToText to_text) {
  std::vector<ColouredText> lines;
  lines.reserve(values.size());
  for (const T& value : values) lines.push_back(to_text(value));
  return lines;
}

template <typename Text>
std::vector<ColouredText> Plain(const std::vector<Text>& texts) {
  return Lines(texts, [](const Text& text) -> ColouredText {
    return {std::string(text)};
  });
}

void AppendSubjectAltNames(ReportTree& tree, const x509::Certificate& cert) {
  const x509::GeneralNames& names = cert.subject_alt_names.value_or_empty();
  // Other name forms (directory names, other names) are not shown.
  if (names.dns_names.empty() && names.email_addresses.empty() &&
      names.ip_addresses.empty() && names.uris.empty()) {
    tree.Append("No Subject Alternate Names present");
    return;
  }
  AppendGroup(tree, "DNS Names", Plain(DnsNameItems(names.dns_names)));
  AppendGroup(tree, "Email Addresses", Plain(names.email_addresses));
  AppendGroup(tree, "IP Addresses",
              Lines(names.ip_addresses, [](ByteView address) {
                return ColouredText{IpAddressText(address)};
              }));
  AppendGroup(tree, "URIs", Lines(names.uris, [](std::string_view uri) {
                return ColouredText{UriText(uri)};
              }));
}

void AppendMisc(ReportTree& tree, const x509::Certificate& cert) {
  AppendGroup(tree, "CRL Distribution Points",
              Lines(cert.crl_distribution_points.value_or_empty(), UrlItem));
  AppendGroup(
      tree, "OCSP Servers",
      Lines(cert.authority_info_access.value_or_empty().ocsp_servers, UrlItem));
  if (cert.name_constraints) {
    AppendGroup(tree, "Permitted DNS Domains",
                Lines(cert.name_constraints->permitted.dns_names,
                      [](std::string_view domain) {
                        return ColouredText{"Permitted DNS Domain: " +
                                            std::string(domain)};
                      }));
  }
  AppendGroup(tree, "Policy Identifiers",
              Lines(cert.certificate_policies.value_or_empty().identifiers,
                    [](const x509::Oid& policy) {
                      return ColouredText{policy.ToString()};
                    }));
}

// Version, subject, serial number and CA flag, below the trust line.
void AppendIdentity(ReportTree& tree, const x509::Certificate& cert) {
  tree.Append(fmt::format("Version: {}", cert.version));
  AppendLine(tree, "Subject: " + NameText(cert.subject));
  tree.Append("Serial Number: " + SerialNumberText(cert.serial_number));
  tree.Append(fmt::format("Is CA: {}", cert.IsCa()));
}

void AppendValidity(ReportTree& tree, const x509::Certificate& cert,
                    std::chrono::system_clock::time_point now) {
  if (auto status = ValidityStatus(cert.not_before, cert.not_after, now)) {
    AppendLine(tree, *status);
  }
  tree.Append("Not Before: " + TimeText(cert.not_before));
  tree.Append("Not After: " + TimeText(cert.not_after));
}

void AppendAlgorithms(ReportTree& tree, const x509::Certificate& cert) {
  tree.Append("Signature Algorithm: " +
              SignatureAlgorithmName(cert.signature_scheme));
  tree.Append("Public Key Algorithm: " +
              PublicKeyAlgorithmName(cert.public_key_info.type));
}

// The lines of the Issuer section and, above them, the chain walk from the
// first CA-issuers URL; the walk's fatal error is returned.
Result<void> AppendIssuer(ReportTree& tree, const x509::Certificate& cert,
                          bool full_chain, const RunContext& context,
                          ChainWalk& walk) {
  const std::vector<std::string_view>& issuer_urls =
      cert.authority_info_access.value_or_empty().issuing_certificate_urls;
  AppendLine(tree, "Issuer: " + NameText(cert.issuer));
  AppendLine(tree, "Issuing Certificate URL: " + ListText(issuer_urls));
  if (!full_chain) tree.Append("To fetch the full chain, use the --chain flag");
  // Only the first CA-issuers URL is followed.
  if (issuer_urls.empty()) return {};
  return PrintNextIssuer(issuer_urls.front(), tree, full_chain, context, walk);
}

}  // namespace

Result<void> PrintCert(const x509::Certificate& cert, ReportTree& tree,
                       bool full_chain, bool top_level,
                       const RunContext& context, ChainWalk& walk) {
  // One check serves both the trust line and the self-issued verdict.
  const Result<void> trusted = context.is_trusted(cert, context.env);

  tree.Append("Certificate Information");
  tree.Indent();
  // A certificate the user named shows no line when it is not trusted.
  if (trusted || !top_level) AppendTrustLine(tree, trusted);
  AppendIdentity(tree, cert);
  tree.Outdent();

  tree.Append("Validity");
  tree.Indent();
  AppendValidity(tree, cert, context.env.now());
  tree.Outdent();

  tree.Append("Algorithms");
  tree.Indent();
  AppendAlgorithms(tree, cert);
  tree.Outdent();

  tree.Append("SANs");
  tree.Indent();
  AppendSubjectAltNames(tree, cert);
  tree.Outdent();

  tree.Append("Misc");
  tree.Indent();
  AppendMisc(tree, cert);
  if (IsSelfIssuedByNameText(cert)) {
    // The top of a chain: its verdict closes the Misc section and there is
    // no issuer to follow.
    AppendRootVerdict(tree, trusted);
    tree.Outdent();
    return {};
  }
  tree.Outdent();

  tree.Append("Issuer");
  tree.Indent();
  Result<void> walked = AppendIssuer(tree, cert, full_chain, context, walk);
  tree.Outdent();
  return walked;
}

}  // namespace varquil::report

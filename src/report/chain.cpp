/*
 * Reports the issuers above a certificate, with at most one download per level. With full_chain,
 * PrintCert prints the issuer and receives the same walk; otherwise the summary here recurses
 * through the issuer's own URL. The shared walk bounds both paths, so the recursion keeps no depth
 * count.
 */
#include "report/chain.h"

#include <optional>
#include <utility>

#include "report/name_text.h"
#include "report/print_cert.h"
#include "report/trust_check.h"
#include "report/value_texts.h"

namespace varquil::report {

Result<void> PrintNextIssuer(std::string_view url, ReportTree& tree,
                             bool full_chain, const RunContext& context,
                             ChainWalk& walk) {
  if (url.empty() || !context.fetch_issuer) return {};
  Result<std::optional<x509::Certificate>> downloaded =
      walk.NextIssuer(url, context);
  if (!downloaded) return std::unexpected(std::move(downloaded.error()));
  if (!*downloaded) return {};
  const x509::Certificate& issuer = **downloaded;

  tree.Append("Issuer Certificate");
  tree.Indent();
  if (full_chain) {
    Result<void> printed = PrintCert(issuer, tree, /*full_chain=*/true,
                                     /*top_level=*/false, context, walk);
    tree.Outdent();
    return printed;
  }

  // A failed trust check goes into the report and is not returned as an error.
  const Result<void> trusted = context.is_trusted(issuer, context.env);
  AppendTrustLine(tree, trusted);
  tree.Append(DisplayText("Subject: " + NameText(issuer.subject)));
  Result<void> walked;
  // Tested before the URLs, so a self-issued certificate ends the summary even when it lists a
  // CA-issuers URL.
  if (IsSelfIssuedByNameText(issuer)) {
    AppendRootVerdict(tree, trusted);
  } else if (const std::vector<std::string_view>& issuer_urls =
                 issuer.authority_info_access.value_or_empty()
                     .issuing_certificate_urls;
             !issuer_urls.empty()) {
    // Only the first CA-issuers URL is followed.
    walked = PrintNextIssuer(issuer_urls.front(), tree,
                             /*full_chain=*/false, context, walk);
  }
  tree.Outdent();
  return walked;
}

}  // namespace varquil::report

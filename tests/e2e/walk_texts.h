#ifndef VARQUIL_TESTS_E2E_WALK_TEXTS_H_
#define VARQUIL_TESTS_E2E_WALK_TEXTS_H_

// What the end-to-end tests of the issuer chain walk compare: the log
// lines that start a file item, and the Issuer section of a leaf issued by
// the demo intermediate CA of make_chain_certs.sh and make_peer_certs.sh.

#include <string>
#include <string_view>
#include <utility>

namespace varquil::testing {

// The Issuer section of a leaf issued by the intermediate CN=$CA, from its
// heading to the end of the tree, when the walk from $URL reaches the
// trusted root CN=$ROOT; $TRUST is the intermediate's trust line.
inline constexpr std::string_view kIssuerSectionToRoot =
    R"(├─ Issuer
│  ├─ Issuer: CN=$CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$URL]
│  ├─ To fetch the full chain, use the --chain flag
│  ╰─ Issuer Certificate
│     ├─ $TRUST
│     ├─ Subject: CN=$CA,O=Demo Org,C=DE
│     ╰─ Issuer Certificate
│        ├─ Trusted by system root CAs
│        ├─ Subject: CN=$ROOT,O=Demo Org,C=DE
│        ╰─ Trusted Root CA
╰─ -------------------------------------------------
)";

// The Issuer section of a leaf issued by the intermediate whose walk from
// $URL stopped before finding an issuer.
inline constexpr std::string_view kStoppedIssuerSection =
    R"(├─ Issuer
│  ├─ Issuer: CN=Demo Intermediate CA,O=Demo Org,C=DE
│  ├─ Issuing Certificate URL: [$URL]
│  ╰─ To fetch the full chain, use the --chain flag
╰─ -------------------------------------------------
)";

inline std::string ReplaceAll(std::string text, std::string_view from,
                              std::string_view to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// kIssuerSectionToRoot filled in; by default the walk through the trusted
// demo intermediate to its root.
inline std::string IssuerSectionToRoot(
    std::string_view url, std::string_view ca = "Demo Intermediate CA",
    std::string_view trust = "Trusted by system root CAs",
    std::string_view root = "Demo Root CA") {
  std::string text = ReplaceAll(std::string(kIssuerSectionToRoot), "$URL", url);
  text = ReplaceAll(std::move(text), "$CA", ca);
  text = ReplaceAll(std::move(text), "$TRUST", trust);
  return ReplaceAll(std::move(text), "$ROOT", root);
}

// The log lines with which the driver starts a file item.
inline std::string ItemHeader(std::string_view item) {
  return "-------------------------------------------------\n"
         "Processing item: " +
         std::string(item) + "\nReading from path: " + std::string(item) + "\n";
}

// The rendered tree from its "Issuer" section on; empty when it has none.
inline std::string IssuerSection(const std::string& out) {
  size_t at = out.find("├─ Issuer\n");
  return at == std::string::npos ? "" : out.substr(at);
}

}  // namespace varquil::testing

#endif  // VARQUIL_TESTS_E2E_WALK_TEXTS_H_

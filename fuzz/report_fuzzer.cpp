// The report of the certificates found in the input, as the driver builds
// it: ParseFile, then PrintCert for each of the first few certificates,
// with and without the full chain, and the tree rendered. The clock is
// fixed, the trust check is a stand-in, and every issuer download is
// answered from the input itself, so that the chain walk reads the same
// certificates again (the length of the URL picks a failure or a body).
// Log lines go to standard error.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "report/chain_walk.h"
#include "report/print_cert.h"
#include "report/report_tree.h"
#include "report/run_context.h"
#include "sources/parse_file.h"

namespace {

using namespace varquil;
using namespace std::chrono;

// Enough for a list and its order to matter; more only repeats the work.
constexpr size_t kMaxReported = 4;

report::RunContext MakeContext(ByteView input) {
  report::RunContext context;
  context.env = {
      .now = [] { return system_clock::time_point(sys_days(2030y / 6 / 1)); },
      .get = [](std::string_view) -> std::optional<std::string> {
        return std::nullopt;
      },
  };
  context.is_trusted = [](const x509::Certificate& cert,
                          const Environment&) -> Result<void> {
    if (cert.der.size() % 2 == 1) return {};
    return MakeError("x509: certificate signed by unknown authority");
  };
  context.fetch_issuer = [input](
                             std::string_view url,
                             milliseconds) -> Result<report::IssuerResponse> {
    switch (url.size() % 5) {
      case 0:
        return MakeError("Get \"" + std::string(url) +
                         "\": connection refused");
      case 1:
        return report::IssuerResponse{.status_code = 404, .read_body = {}};
      case 2:
        return report::IssuerResponse{.status_code = 200,
                                      .read_body = []() -> Result<Bytes> {
                                        return MakeError("unexpected EOF");
                                      }};
      default:
        return report::IssuerResponse{
            .status_code = 200, .read_body = [input]() -> Result<Bytes> {
              return Bytes(input.begin(), input.end());
            }};
    }
  };
  context.parse_file = sources::ParseFirstCertificate;
  return context;
}

void CheckFatal(const Result<void>& printed) {
  if (!printed &&
      !printed.error().message.starts_with("Failed to parse certificate: ")) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteView input(data, size);
  auto certificates = sources::ParseFile(input, "");
  if (!certificates) return 0;

  report::SetColours(size % 3 != 0);
  report::RunContext context = MakeContext(input);
  for (bool full_chain : {false, true}) {
    report::ReportTree tree;
    size_t reported = 0;
    for (const x509::Certificate& cert : *certificates) {
      if (reported++ == kMaxReported) break;
      // As the driver does, every certificate has a walk of its own.
      report::ChainWalk walk;
      const Result<void> printed = report::PrintCert(
          cert, tree, full_chain, /*top_level=*/true, context, walk);
      CheckFatal(printed);
      if (!printed) break;
      tree.Append("-----");
    }
    const std::string text = tree.Render();
    if (!certificates->empty() && text.empty()) std::abort();
  }
  return 0;
}

#ifndef VARQUIL_REPORT_RUN_CONTEXT_H_
#define VARQUIL_REPORT_RUN_CONTEXT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/environment.h"
#include "base/error.h"
#include "verify/trust_store_loader.h"
#include "x509/certificate.h"

namespace varquil::report {

// Checks the certificate against the system trust store held by `roots`
// (loaded by the first check and kept, loaded again after a failure) at
// env.now(). Success means trusted; the error's message says why not.
// Appends nothing and logs nothing.
[[nodiscard]] Result<void> IsTrusted(const x509::Certificate& cert,
                                     verify::SystemTrustStore& roots,
                                     const Environment& env);

// A trust check with IsTrusted's contract.
using TrustCheck =
    std::function<Result<void>(const x509::Certificate&, const Environment&)>;

// IsTrusted over `roots`; every copy of the check shares that holder, so a
// run context made once per run loads the store once per run.
TrustCheck SystemTrustCheck(std::shared_ptr<verify::SystemTrustStore> roots =
                                std::make_shared<verify::SystemTrustStore>());

// The answer to an issuer download: the HTTP status, and the body, which
// may be read once.
struct IssuerResponse {
  int status_code = 0;
  std::function<Result<Bytes>()> read_body;
};

// Sends a GET request for a CA-issuers URL. The exchange, reading the body
// included, gives up after `time_limit` when that is shorter than the HTTP
// layer's own bound. The error's message is the request's failure as the
// HTTP layer words it.
using IssuerFetcher = std::function<Result<IssuerResponse>(
    std::string_view url, std::chrono::milliseconds time_limit)>;

// What the walk takes from downloaded bytes: the first certificate found,
// and how many were found.
struct IssuerCertificates {
  std::optional<x509::Certificate> first;  // none when count is 0
  size_t count = 0;
};

// Finds the certificates in downloaded bytes, as ParseFile does; an error is
// fatal.
using CertificateParser = std::function<Result<IssuerCertificates>(
    ByteView data, std::string_view password)>;

// The chain walk stops after this many issuers above the certificate that
// the user named.
inline constexpr int kMaxIssuerLevels = 32;

// The chain walk above one certificate that the user named stops once it
// has run this long, counted from its first download; a download also ends
// when the walk's time is up.
inline constexpr std::chrono::milliseconds kWalkTimeLimit =
    std::chrono::seconds(300);

// The clock the walk's time limit is measured with.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// What the chain walk remembers for the certificate the user named: the
// issuer URLs fetched so far, so that a walk in a circle ends, and when its
// first download began. PrintCert starts it afresh for every top-level
// certificate.
struct WalkState {
  std::vector<std::string> fetched_urls;
  std::optional<std::chrono::steady_clock::time_point> started;
};

// Everything the report reaches beyond the certificate, made once per run
// by the driver and handed down through PrintCert and PrintNextIssuer: the
// clock and environment, the trust check (which keeps the loaded store for
// the run), the issuer download, the decoder for downloaded bytes and the
// walk's bounds, clock and record. Tests put fakes in each.
struct RunContext {
  Environment env = Environment::System();
  TrustCheck is_trusted = SystemTrustCheck();
  IssuerFetcher fetch_issuer;  // empty: no issuer is downloaded
  CertificateParser parse_file;
  int max_issuer_levels = kMaxIssuerLevels;
  std::chrono::milliseconds walk_time_limit = kWalkTimeLimit;
  SteadyClock steady_now = std::chrono::steady_clock::now;
  WalkState walk;
};

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_RUN_CONTEXT_H_

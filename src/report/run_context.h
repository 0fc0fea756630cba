#ifndef VARQUIL_REPORT_RUN_CONTEXT_H_
#define VARQUIL_REPORT_RUN_CONTEXT_H_

#include <chrono>
#include <functional>
#include <string_view>

#include "base/bytes.h"
#include "base/environment.h"
#include "base/error.h"
#include "report/trust_check.h"
#include "sources/parse_file.h"

namespace varquil::report {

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

// Finds the certificates in downloaded bytes, as
// sources::ParseFirstCertificate does; an error is fatal.
using CertificateParser = std::function<Result<sources::FirstCertificate>(
    ByteView data, std::string_view password)>;

// What the report reaches beyond the certificate, made once per run by the
// driver and handed down through PrintCert and PrintNextIssuer: the clock
// and environment, the trust check (which keeps the loaded store for the
// run), the issuer download and the decoder for downloaded bytes. Tests put
// fakes in each.
struct RunContext {
  Environment env = Environment::System();
  TrustCheck is_trusted = SystemTrustCheck();
  IssuerFetcher fetch_issuer;  // empty: no issuer is downloaded
  CertificateParser parse_file;
};

}  // namespace varquil::report

#endif  // VARQUIL_REPORT_RUN_CONTEXT_H_

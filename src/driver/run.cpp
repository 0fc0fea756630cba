#include "driver/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "base/write_all.h"
#include "driver/heap.h"
#include "driver/host_probe.h"
#include "driver/read_all.h"
#include "encoding/pem.h"
#include "fmt/format.h"
#include "log/log.h"
#include "plov/client.h"
#include "plov/request.h"
#include "plov/response.h"
#include "report/chain_walk.h"
#include "report/print_cert.h"
#include "report/trust_check.h"
#include "sources/parse_file.h"
#include "sources/read_host.h"
#include "verify/trust_store.h"

namespace varquil::driver {
namespace {

// The heap's room ahead of a host probe: its size is not known before the
// handshake, and the trust store and the report come with it. A probe of a
// local server faults in about 330 pages with it, 560 without.
constexpr size_t kHostProbeHeapRoom = size_t{4} << 20;

// Writes `text` and a line feed to standard output; a failure is fatal.
// Takes the text by value: a report tree's text is as large as the input,
// and the line feed usually fits in its spare room, so it is not copied.
Result<void> WriteLine(int fd, std::string text) {
  text.push_back('\n');
  return WriteToStdout(fd, text);
}

// True when `path` names something that can be read as a file: it exists
// (symbolic links followed) and is not a directory.
bool NamesFile(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  return !S_ISDIR(info.st_mode);
}

// The certificates of a file item. A file that cannot be read gives an
// empty list without a message.
Result<x509::CertificateList> ReadPath(const std::string& item,
                                       const cli::FlagSet& flags,
                                       const Services& services) {
  Log("Reading from path: " + item);
  auto data = ReadFile(item);
  if (!data) return x509::CertificateList{};
  return services.parse_file(std::move(*data), flags.GetString("pass"));
}

Result<x509::CertificateList> CertificatesOf(const std::string& item,
                                             const cli::FlagSet& flags,
                                             const Services& services) {
  if (item == "-") {
    // Like a log line, the prompt is dropped when it cannot be written.
    (void)WriteAll(services.stderr_fd, "Waiting to read from stdin...\n");
    auto data = ReadAll(services.stdin_fd);
    if (!data) {
      return MakeError("Error reading from stdin: " + data.error().message);
    }
    return services.parse_file(std::move(*data), flags.GetString("pass"));
  }
  if (flags.GetBool("path") || NamesFile(item)) {
    return ReadPath(item, flags, services);
  }
  return x509::CertificateList{};
}

Result<void> RunItem(const std::string& item, const cli::FlagSet& flags,
                     const Services& services) {
  Log(kSeparator);
  Log("Processing item: " + item);

  auto certs = CertificatesOf(item, flags, services);
  if (!certs) return std::unexpected(certs.error());

  if (certs->empty()) {
    PrepareHeap(kHostProbeHeapRoom);
    auto probe = PlanHostProbe(item);
    if (!probe) return std::unexpected(probe.error());
    for (const std::string& line : probe->lines) {
      if (auto written = WriteLine(services.stdout_fd, line); !written) {
        return written;
      }
    }
    auto cert = services.read_host(probe->host, probe->port);
    if (!cert) return std::unexpected(cert.error());
    // A server that sent no certificate leaves the list empty, and the
    // item's tree stays empty.
    if (*cert) certs->push_back(std::move(**cert));
  }

  report::ReportTree tree;
  bool chain = flags.GetBool("chain");
  // A record is let go once its report is in the tree, and the list before
  // the tree's text is made, so that a large input is not held twice over.
  for (x509::Certificate& cert : *certs) {
    if (auto printed = services.print_cert(cert, tree, chain, true); !printed) {
      return printed;
    }
    tree.Append(kSeparator);
    cert = {};
  }
  *certs = {};
  return WriteLine(services.stdout_fd, tree.Render());
}

}  // namespace

Result<void> WriteToStdout(int fd, std::string_view text) {
  auto written = WriteAll(fd, text);
  if (written) return {};
  if (written.error() == EPIPE) {
    return MakeSystemError(std::string(kStdoutClosed), EPIPE);
  }
  return MakeError(fmt::format("Error writing to stdout: {}",
                               std::strerror(written.error())));
}

bool IsStdoutClosed(const Error& error) { return error.errno_code == EPIPE; }

Services Services::System(const report::RunContext& context) {
  return Services{
      .parse_file = sources::ParseOwnedFile,
      .read_host = sources::ReadHost,
      .print_cert =
          [&context](const x509::Certificate& cert, report::ReportTree& tree,
                     bool full_chain, bool top_level) {
            // The walk above a certificate the user named has its own
            // bounds and time, and fetches again what an earlier one did.
            report::ChainWalk walk;
            return report::PrintCert(cert, tree, full_chain, top_level, context,
                                     walk);
          },
  };
}

namespace {

// The roots of the trust check as PEM, so that an issuer server is
// verified against the same roots that vouch for the report: the run's
// store, loaded once, is written out at the first HTTPS download and the
// text kept for as long as that store is.
std::function<Result<std::shared_ptr<const std::string>>()> RootsAsPem(
    std::shared_ptr<verify::SystemTrustStore> roots, Environment env) {
  struct Written {
    std::shared_ptr<const verify::TrustStore> store;
    std::shared_ptr<const std::string> pem;
  };
  auto written = std::make_shared<Written>();
  return [roots = std::move(roots), env = std::move(env),
          written]() -> Result<std::shared_ptr<const std::string>> {
    auto store = roots->Get(env);
    if (!store) return std::unexpected(store.error());
    if (written->store != *store) {
      auto pem = std::make_shared<std::string>();
      for (size_t i = 0; i < (*store)->size(); ++i) {
        encoding::AppendPemBlock("CERTIFICATE", (*store)->DerAt(i), *pem);
      }
      *written = {*store, std::move(pem)};
    }
    return written->pem;
  };
}

// Issuer certificates come over HTTP(S) through the request layer, with the
// default client's settings and the run's trusted roots. The client, and so
// its idle connections, is kept for the whole run. When the walk has less
// time left than the client's own bound, the request gets a client of its
// own with the shorter bound; it shares the same pool.
report::IssuerFetcher IssuerFetcher(
    std::shared_ptr<verify::SystemTrustStore> roots, const Environment& env) {
  plov::ClientOptions options;
  options.trusted_roots = RootsAsPem(std::move(roots), env);
  auto client = std::make_shared<plov::HttpClient>(options);
  return [client, options](std::string_view url,
                           std::chrono::milliseconds time_limit)
             -> Result<report::IssuerResponse> {
    plov::PRequest request = plov::GetRequest(std::string(url));
    request.Client = client;
    if (time_limit < options.exchange_timeout) {
      plov::ClientOptions shorter = options;
      shorter.exchange_timeout =
          std::max(time_limit, std::chrono::milliseconds(1));
      request.Client = std::make_shared<plov::HttpClient>(std::move(shorter));
    }
    Result<plov::PResponse> response = request.Execute();
    if (!response) return std::unexpected(response.error());
    auto shared = std::make_shared<plov::PResponse>(std::move(*response));
    return report::IssuerResponse{
        .status_code = shared->StatusCode,
        .read_body = [shared] { return shared->BodyBytes(); },
    };
  };
}

}  // namespace

report::RunContext SystemRunContext() {
  report::RunContext context;
  auto roots = std::make_shared<verify::SystemTrustStore>();
  context.is_trusted = report::SystemTrustCheck(roots);
  context.fetch_issuer = IssuerFetcher(roots, context.env);
  context.parse_file = sources::ParseFirstCertificate;
  return context;
}

Result<void> Run(const cli::FlagSet& flags,
                 const std::vector<std::string>& items) {
  report::RunContext context = SystemRunContext();
  return Run(flags, items, Services::System(context));
}

Result<void> Run(const cli::FlagSet& flags,
                 const std::vector<std::string>& items,
                 const Services& services) {
  static const std::vector<std::string> kStdinOnly = {"-"};
  for (const std::string& item : items.empty() ? kStdinOnly : items) {
    if (auto done = RunItem(item, flags, services); !done) return done;
  }
  return {};
}

}  // namespace varquil::driver

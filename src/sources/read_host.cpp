#include "sources/read_host.h"

#include <string>
#include <utility>

#include "fmt/format.h"
#include "log/log.h"
#include "sources/deadline.h"
#include "sources/dial.h"
#include "sources/tls_client.h"

namespace varquil::sources {

Result<std::optional<x509::Certificate>> ReadHostWith(
    std::string_view host, std::string_view port,
    const TlsProbeOptions& options) {
  auto fatal = [&](std::string_view why) {
    return MakeError(
        fmt::format("Error connecting to {}:{} - {}", host, port, why));
  };
  Deadline deadline(options.time_limit);
  auto target = SplitAddress(JoinAddress(host, port));
  if (!target) return fatal(target.error().message);
  auto socket = Dial(*target, deadline);
  if (!socket) return fatal(socket.error().message);
  auto connection = TlsConnection::Open(std::move(*socket), host, deadline);
  if (!connection) return fatal(connection.error().message);
  // The server showed its certificate and proved it holds the key, and only
  // then refused this client (for want of a client certificate, as a
  // rule): the certificate is what the user came for.
  if (const auto& failure = connection->FailureAfterCertificates()) {
    Log(fmt::format(
        "Warning: TLS handshake with {}:{} failed after the server's "
        "certificate: {}",
        host, port, *failure));
  }

  std::optional<x509::Certificate> leaf;
  if (connection->PeerCertificates().empty()) {
    Log("No certificates found");
  } else {
    leaf = connection->PeerCertificates().front();
  }
  connection->Close(options.close_limit);
  return leaf;
}

Result<std::optional<x509::Certificate>> ReadHost(std::string_view host,
                                                  std::string_view port) {
  return ReadHostWith(host, port, TlsProbeOptions{});
}

}  // namespace varquil::sources

#ifndef VARQUIL_SOURCES_READ_HOST_H_
#define VARQUIL_SOURCES_READ_HOST_H_

#include <chrono>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::sources {

struct TlsProbeOptions {
  // Resolving, connecting and the handshake together give up after this.
  std::chrono::milliseconds time_limit = std::chrono::seconds(30);
  // The longest wait for writing close_notify.
  std::chrono::milliseconds close_limit = std::chrono::seconds(5);
};

// Connects to host:port, completes a TLS handshake without verifying the
// server (see TlsConnection::Open for what is still checked), closes the
// connection with close_notify and returns the first certificate the
// server sent, or nullopt after logging "No certificates found" when it
// sent none. The port may be a service name. An IPv6 address literal host
// is reached as that address. A handshake that the server ends with an
// alert after its certificate and its signature over the handshake were
// checked counts as completed, after the log line "Warning: TLS handshake
// with host:port failed after the server's certificate: cause".
//
// An error is fatal: its message is the whole fatal log line "Error
// connecting to host:port - cause", with host and port as given.
//
// SIGPIPE must be ignored by the process.
[[nodiscard]] Result<std::optional<x509::Certificate>> ReadHost(
    std::string_view host, std::string_view port);

// ReadHost with other limits than the default ones. (A name of its own, so
// that ReadHost stays one function to pass around.)
[[nodiscard]] Result<std::optional<x509::Certificate>> ReadHostWith(
    std::string_view host, std::string_view port,
    const TlsProbeOptions& options);

}  // namespace varquil::sources

#endif  // VARQUIL_SOURCES_READ_HOST_H_

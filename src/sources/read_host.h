#ifndef VARQUIL_SOURCES_READ_HOST_H_
#define VARQUIL_SOURCES_READ_HOST_H_

#include <optional>
#include <string_view>

#include "base/error.h"
#include "x509/certificate.h"

namespace varquil::sources {

// Connects to host:port, completes a TLS handshake without verifying the
// server, and returns the first certificate the server sent, or nullopt
// (after logging) when it sent none. An error is fatal: its message is the
// whole fatal log line "Error connecting to host:port - cause".
[[nodiscard]] Result<std::optional<x509::Certificate>> ReadHost(
    std::string_view host, std::string_view port);

}  // namespace varquil::sources

#endif  // VARQUIL_SOURCES_READ_HOST_H_

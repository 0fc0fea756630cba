#include "sources/read_host.h"

#include <string>

namespace varquil::sources {

Result<std::optional<x509::Certificate>> ReadHost(std::string_view host,
                                                  std::string_view port) {
  return MakeError("Error connecting to " + std::string(host) + ":" +
                   std::string(port) + " - TLS client not available yet");
}

}  // namespace varquil::sources

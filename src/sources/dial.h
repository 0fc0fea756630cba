#ifndef VARQUIL_SOURCES_DIAL_H_
#define VARQUIL_SOURCES_DIAL_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"
#include "sources/deadline.h"

namespace varquil::sources {

struct HostPort {
  std::string host;
  std::string port;
};

// "host:port", with the host in brackets when it is an IPv6 address
// literal (a zone after "%" allowed), so that the port colon stays the
// last colon outside brackets.
[[nodiscard]] std::string JoinAddress(std::string_view host,
                                      std::string_view port);

// Splits "host:port" or "[host]:port" at its port colon. A host holding a
// colon must be bracketed: "a:b:443" is refused.
[[nodiscard]] Result<HostPort> SplitAddress(std::string_view address);

// Resolves `target` with getaddrinfo (a service name is accepted as port)
// and opens a TCP connection to the first address, in the order resolved,
// that accepts one. The socket returned is non-blocking. An empty host
// means this machine.
//
// Resolution and connecting give up at `deadline`. getaddrinfo cannot be
// interrupted, so it runs on a helper thread that is left to finish on its
// own when the deadline passes first. The addresses share the time left
// (Deadline::ShareFor): an address that never answers leaves time for the
// next.
//
// The error's message is the cause alone, e.g. "connect to 127.0.0.1:443:
// Connection refused"; when several addresses fail it names the first.
[[nodiscard]] Result<UniqueFd> Dial(const HostPort& target,
                                    const Deadline& deadline);

}  // namespace varquil::sources

#endif  // VARQUIL_SOURCES_DIAL_H_

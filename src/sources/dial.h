#ifndef VARQUIL_SOURCES_DIAL_H_
#define VARQUIL_SOURCES_DIAL_H_

#include <sys/socket.h>

#include <chrono>
#include <span>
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

// How long a connection attempt runs alone before the next address is
// tried beside it (RFC 8305 "Connection Attempt Delay").
inline constexpr std::chrono::milliseconds kConnectionAttemptDelay{300};

// An address as connect(2) takes it.
struct SocketAddress {
  sockaddr_storage storage;
  socklen_t length;
};

// "127.0.0.1:443" or "[::1]:443"; "?" when it cannot be written.
[[nodiscard]] std::string SocketAddressText(const SocketAddress& address);

// Opens a TCP connection to one of `addresses` by racing them as RFC 8305
// ("Happy Eyeballs") section 5 says: they are tried in the order given,
// each next one `attempt_delay` after the one before or as soon as that
// one fails, while the earlier ones keep trying. The first to connect
// wins and the others are closed. The socket returned is non-blocking.
//
// Gives up at `deadline`; the error then names the earliest attempt still
// in flight: "connect to 127.0.0.1:443: timed out after 30 s". When every
// address fails, the error names the first: "connect to [::1]:443:
// Connection refused". No address at all: "no address to connect to".
[[nodiscard]] Result<UniqueFd> ConnectAny(
    std::span<const SocketAddress> addresses, const Deadline& deadline,
    std::chrono::milliseconds attempt_delay = kConnectionAttemptDelay);

// Resolves `target` with getaddrinfo (a service name is accepted as port)
// and connects to its addresses through ConnectAny, the address families
// taking turns after the resolver's first address (RFC 8305 section 4).
// An empty host means this machine.
//
// Resolution and connecting give up at `deadline`. getaddrinfo cannot be
// interrupted, so it runs on a helper thread that is left to finish on its
// own when the deadline passes first.
//
// The error's message is the cause alone, as ConnectAny words it, or
// "lookup example.test: ..." when resolution fails.
[[nodiscard]] Result<UniqueFd> Dial(
    const HostPort& target, const Deadline& deadline,
    std::chrono::milliseconds attempt_delay = kConnectionAttemptDelay);

}  // namespace varquil::sources

#endif  // VARQUIL_SOURCES_DIAL_H_

#include "sources/read_host.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "fmt/format.h"

namespace varquil::sources {
namespace {

struct HostPort {
  std::string host;
  std::string port;
};

// Splits "host:port" or "[host]:port" at its port colon. A host holding a
// colon must be bracketed, so "::1:443" is refused.
Result<HostPort> SplitAddress(std::string_view address) {
  auto fail = [&](std::string_view why) {
    return MakeError(fmt::format("address {}: {}", address, why));
  };
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host = address.substr(0, colon);
  std::string_view port = address.substr(colon + 1);
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return fail("missing ']' in address");
    host = host.substr(1, host.size() - 2);
    if (host.find_first_of("[]") != std::string_view::npos) {
      return fail("unexpected bracket in address");
    }
  } else if (host.find_first_of(":[]") != std::string_view::npos) {
    return fail(host.find(':') != std::string_view::npos
                    ? "too many colons in address"
                    : "unexpected bracket in address");
  }
  if (port.empty()) return fail("missing port in address");
  return HostPort{std::string(host), std::string(port)};
}

std::string AddressText(const sockaddr* addr, socklen_t length) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(addr, length, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  if (addr->sa_family == AF_INET6) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

// Opens a TCP connection to the first address of `target` that accepts
// one. The message of a failure names the first address tried.
Result<int> Dial(const HostPort& target) {
  if (target.host.find('\0') != std::string::npos ||
      target.port.find('\0') != std::string::npos) {
    return MakeError(
        fmt::format("lookup {}: invalid host or port", target.host));
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // An empty host means this machine, as with any "host:port" dialler.
  const char* node = target.host.empty() ? nullptr : target.host.c_str();
  int status = getaddrinfo(node, target.port.c_str(), &hints, &found);
  if (status != 0) {
    std::string why =
        status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
    if (status == EAI_SERVICE) {
      return MakeError(fmt::format("lookup port {}: {}", target.port, why));
    }
    return MakeError(fmt::format("lookup {}: {}", target.host, why));
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);

  std::string first_error;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC,
                      ai->ai_protocol);
    int result = fd < 0 ? -1 : ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (result != 0 && errno == EINTR) {
      // The connection goes on in the background; wait for its outcome.
      pollfd wait{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      if (poll(&wait, 1, -1) == 1 &&
          getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0) {
        errno = error;
        result = error == 0 ? 0 : -1;
      }
    }
    if (result == 0) return fd;
    int error = errno;
    if (fd >= 0) ::close(fd);
    if (first_error.empty()) {
      first_error = fmt::format("connect to {}: {}",
                                AddressText(ai->ai_addr, ai->ai_addrlen),
                                std::strerror(error));
    }
  }
  if (first_error.empty()) first_error = "no address to connect to";
  return MakeError(first_error);
}

}  // namespace

// For now this only proves that the server can be reached; the TLS
// handshake comes with the TLS client.
Result<std::optional<x509::Certificate>> ReadHost(std::string_view host,
                                                  std::string_view port) {
  auto fatal = [&](std::string_view why) {
    return MakeError(
        fmt::format("Error connecting to {}:{} - {}", host, port, why));
  };
  std::string address = fmt::format("{}:{}", host, port);
  auto target = SplitAddress(address);
  if (!target) return fatal(target.error().message);
  auto fd = Dial(*target);
  if (!fd) return fatal(fd.error().message);
  ::close(*fd);
  return fatal("TLS client not available yet");
}

}  // namespace varquil::sources

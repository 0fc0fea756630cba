#include "sources/dial.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "fmt/format.h"

namespace varquil::sources {
namespace {

bool IsIpv6Literal(std::string_view host) {
  std::string address(host.substr(0, host.find('%')));
  in6_addr parsed;
  return inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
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

using AddrInfoPtr = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// The outcome of one getaddrinfo call, shared between the caller and the
// helper thread that runs it; whichever lets go last frees it.
struct Lookup {
  std::string host;
  std::string port;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int status = 0;
  int error = 0;  // errno, for EAI_SYSTEM
  AddrInfoPtr list{nullptr, freeaddrinfo};
};

void* RunLookup(void* arg) {
  // Owns one reference to the shared outcome.
  std::unique_ptr<std::shared_ptr<Lookup>> owner(
      static_cast<std::shared_ptr<Lookup>*>(arg));
  Lookup& lookup = **owner;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // An empty host means this machine, as with any "host:port" dialler.
  const char* node = lookup.host.empty() ? nullptr : lookup.host.c_str();
  int status = getaddrinfo(node, lookup.port.c_str(), &hints, &found);
  int error = errno;
  std::lock_guard lock(lookup.mutex);
  lookup.status = status;
  lookup.error = error;
  lookup.list.reset(status == 0 ? found : nullptr);
  lookup.done = true;
  lookup.finished.notify_one();
  return nullptr;
}

Result<AddrInfoPtr> Resolve(const HostPort& target, const Deadline& deadline) {
  auto lookup = std::make_shared<Lookup>();
  lookup->host = target.host;
  lookup->port = target.port;
  // pthread rather than std::thread, whose failure would be an exception.
  auto* reference = new std::shared_ptr<Lookup>(lookup);
  pthread_t thread;
  if (int error = pthread_create(&thread, nullptr, RunLookup, reference);
      error != 0) {
    delete reference;
    return MakeError(
        fmt::format("lookup {}: {}", target.host, std::strerror(error)));
  }

  std::unique_lock lock(lookup->mutex);
  if (!lookup->finished.wait_until(lock, deadline.at(),
                                   [&] { return lookup->done; })) {
    // The lookup cannot be cancelled: the thread finishes on its own.
    pthread_detach(thread);
    return MakeError(
        fmt::format("lookup {}: {}", target.host, deadline.TimedOut()));
  }
  lock.unlock();
  // The thread has nothing left to do but end. Waiting for that lets glibc
  // free its per-thread resolver buffers before a fatal line can end the
  // process, so that no leak check finds them half-released.
  pthread_join(thread, nullptr);
  if (lookup->status != 0) {
    std::string why = lookup->status == EAI_SYSTEM
                          ? std::strerror(lookup->error)
                          : gai_strerror(lookup->status);
    if (lookup->status == EAI_SERVICE) {
      return MakeError(fmt::format("lookup port {}: {}", target.port, why));
    }
    return MakeError(fmt::format("lookup {}: {}", target.host, why));
  }
  return std::move(lookup->list);
}

// Connects a non-blocking socket to `ai`, waiting until `attempt_end` or
// the deadline, whichever comes first. Once the deadline has passed the
// error says so, and no other address is worth trying.
Result<UniqueFd> Connect(const addrinfo& ai, const Deadline& deadline,
                         Deadline::Clock::time_point attempt_end) {
  std::string peer = AddressText(ai.ai_addr, ai.ai_addrlen);
  auto fail = [&](std::string_view why) {
    return MakeError(fmt::format("connect to {}: {}", peer, why));
  };
  UniqueFd fd(::socket(ai.ai_family,
                       ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                       ai.ai_protocol));
  if (!fd) return fail(std::strerror(errno));
  if (::connect(fd.get(), ai.ai_addr, ai.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS && errno != EINTR) return fail(std::strerror(errno));
  while (true) {
    pollfd wait{fd.get(), POLLOUT, 0};
    int ready = poll(&wait, 1, deadline.PollTimeout(attempt_end));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(std::strerror(errno));
    if (ready > 0) break;
    if (deadline.Passed()) return fail(deadline.TimedOut());
    if (Deadline::Clock::now() >= attempt_end) {
      return fail("no answer within its share of the time limit");
    }
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return fail(std::strerror(errno));
  }
  if (error != 0) return fail(std::strerror(error));
  return fd;
}

}  // namespace

std::string JoinAddress(std::string_view host, std::string_view port) {
  if (IsIpv6Literal(host)) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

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

Result<UniqueFd> Dial(const HostPort& target, const Deadline& deadline) {
  if (target.host.find('\0') != std::string::npos ||
      target.port.find('\0') != std::string::npos) {
    return MakeError(
        fmt::format("lookup {}: invalid host or port", target.host));
  }
  auto list = Resolve(target, deadline);
  if (!list) return std::unexpected(list.error());

  int left = 0;
  for (const addrinfo* ai = list->get(); ai != nullptr; ai = ai->ai_next) {
    ++left;
  }
  std::string first_error;
  for (const addrinfo* ai = list->get(); ai != nullptr; ai = ai->ai_next) {
    auto fd = Connect(*ai, deadline, deadline.ShareFor(left--));
    if (fd) return fd;
    // The time is spent: the addresses left are not tried.
    if (deadline.Passed()) return fd;
    if (first_error.empty()) first_error = fd.error().message;
  }
  if (first_error.empty()) first_error = "no address to connect to";
  return MakeError(first_error);
}

}  // namespace varquil::sources

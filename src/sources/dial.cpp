#include "sources/dial.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// One connection attempt in flight, and where it goes.
struct Attempt {
  UniqueFd fd;
  size_t index;
};

// Starts a non-blocking connection to `address`: the attempt, with
// `*connected` set when connect(2) finished at once, or the cause of its
// failure.
Result<Attempt> StartAttempt(const SocketAddress& address, size_t index,
                             bool* connected) {
  *connected = false;
  const auto* addr = reinterpret_cast<const sockaddr*>(&address.storage);
  UniqueFd fd(
      ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return MakeError(std::strerror(errno));
  if (::connect(fd.get(), addr, address.length) == 0) {
    *connected = true;
  } else if (errno != EINPROGRESS && errno != EINTR) {
    return MakeError(std::strerror(errno));
  }
  return Attempt{std::move(fd), index};
}

// Orders the resolved addresses for ConnectAny as RFC 8305 section 4 says:
// the resolver's first address, then the families alternate, each family
// keeping the resolver's order, so that a family that does not work at all
// delays the other by one attempt at most.
std::vector<SocketAddress> InterleaveFamilies(const addrinfo* list) {
  std::vector<SocketAddress> first_family;
  std::vector<SocketAddress> others;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address{};
    std::memcpy(&address.storage, ai->ai_addr, ai->ai_addrlen);
    address.length = ai->ai_addrlen;
    (ai->ai_family == list->ai_family ? first_family : others)
        .push_back(address);
  }
  std::vector<SocketAddress> ordered;
  ordered.reserve(first_family.size() + others.size());
  for (size_t i = 0; i < std::max(first_family.size(), others.size()); ++i) {
    if (i < first_family.size()) ordered.push_back(first_family[i]);
    if (i < others.size()) ordered.push_back(others[i]);
  }
  return ordered;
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

std::string SocketAddressText(const SocketAddress& address) {
  return AddressText(reinterpret_cast<const sockaddr*>(&address.storage),
                     address.length);
}

Result<UniqueFd> ConnectAny(std::span<const SocketAddress> addresses,
                            const Deadline& deadline,
                            std::chrono::milliseconds attempt_delay) {
  using Clock = Deadline::Clock;
  // The cause of each failed attempt, by address.
  std::vector<std::string> causes(addresses.size());
  auto fail = [&](size_t index, std::string_view why) {
    return MakeError(fmt::format("connect to {}: {}",
                                 SocketAddressText(addresses[index]), why));
  };
  std::vector<Attempt> pending;
  size_t next = 0;
  Clock::time_point next_start = Clock::now();
  while (true) {
    // The next address starts when none is in flight or the one started
    // last has had its delay; one that fails at once makes way for the
    // next at once.
    while (next < addresses.size() &&
           (pending.empty() || Clock::now() >= next_start) &&
           !deadline.Passed()) {
      bool connected = false;
      Result<Attempt> attempt = StartAttempt(addresses[next], next, &connected);
      ++next;
      if (!attempt) {
        causes[next - 1] = std::move(attempt.error().message);
        continue;
      }
      if (connected) return std::move(attempt->fd);
      pending.push_back(std::move(*attempt));
      next_start = Clock::now() + attempt_delay;
      break;
    }
    if (pending.empty() && next == addresses.size()) break;
    if (deadline.Passed()) {
      // The time is spent: the attempt in flight that started first names
      // it (or, with none in flight, the address due next), and the
      // addresses not yet tried are not.
      return fail(pending.empty() ? next : pending.front().index,
                  deadline.TimedOut());
    }

    std::vector<pollfd> waits;
    waits.reserve(pending.size());
    for (const Attempt& attempt : pending) {
      waits.push_back({attempt.fd.get(), POLLOUT, 0});
    }
    const int timeout = deadline.PollTimeout(
        next < addresses.size() ? next_start : deadline.at());
    int ready = poll(waits.data(), waits.size(), timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return fail(pending.front().index, std::strerror(errno));
    if (ready == 0) continue;
    // Settled attempts leave the list from the back, so that the indices
    // of those before stay valid.
    for (size_t i = waits.size(); i-- > 0;) {
      if (waits[i].revents == 0) continue;
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(waits[i].fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
      if (error == 0) return std::move(pending[i].fd);
      causes[pending[i].index] = std::strerror(error);
      pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
      // A failure hands its turn to the next address without waiting.
      next_start = Clock::now();
    }
  }
  // Every address failed: the first one tried names the cause.
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (!causes[i].empty()) return fail(i, causes[i]);
  }
  return MakeError("no address to connect to");
}

Result<UniqueFd> Dial(const HostPort& target, const Deadline& deadline,
                      std::chrono::milliseconds attempt_delay) {
  if (target.host.find('\0') != std::string::npos ||
      target.port.find('\0') != std::string::npos) {
    return MakeError(
        fmt::format("lookup {}: invalid host or port", target.host));
  }
  auto list = Resolve(target, deadline);
  if (!list) return std::unexpected(list.error());
  const std::vector<SocketAddress> addresses = InterleaveFamilies(list->get());
  return ConnectAny(addresses, deadline, attempt_delay);
}

}  // namespace varquil::sources

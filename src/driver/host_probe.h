#ifndef VARQUIL_DRIVER_HOST_PROBE_H_
#define VARQUIL_DRIVER_HOST_PROBE_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace varquil::driver {

// The fatal line for an item that is neither a readable file nor a URL.
inline constexpr std::string_view kNotAUrl =
    "Could not determine if input is a path or URwriter. Please specify "
    "--path or --urwriter.";

// How an item that yielded no certificates is probed as a TLS host.
struct HostProbe {
  // The lines to write on standard output before probing, without line
  // feeds: the host name, the port, and "Reading from host: ...".
  std::vector<std::string> lines;
  std::string host;
  std::string port;
};

// Reads `item` as a host name, "host:port" or URL. Port 443 is filled in
// when the item names none. The error (kNotAUrl) is fatal.
[[nodiscard]] Result<HostProbe> PlanHostProbe(std::string_view item);

}  // namespace varquil::driver

#endif  // VARQUIL_DRIVER_HOST_PROBE_H_

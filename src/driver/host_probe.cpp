#include "driver/host_probe.h"

#include "url/url.h"

namespace varquil::driver {

Result<HostProbe> PlanHostProbe(std::string_view item) {
  auto parsed = url::Parse(item);
  if (!parsed) return MakeError(std::string(kNotAUrl));

  HostProbe probe;
  std::string host_field = parsed->host;
  std::string hostname = url::Hostname(host_field);
  probe.lines.push_back(hostname);
  // "name" and "/some/path" read as a bare path: that path is the host.
  if (hostname.empty()) host_field = parsed->path;

  std::string port = url::Port(host_field);
  probe.lines.push_back(port);
  if (port.empty() && host_field.find(':') == std::string::npos) {
    host_field += ":443";
  }

  hostname = url::Hostname(host_field);
  if (!hostname.empty()) {
    probe.host = hostname;
    probe.port = url::Port(host_field);
    probe.lines.push_back("Reading from host: " + probe.host + " " +
                          probe.port);
    return probe;
  }

  // "name:port" reads as a scheme with an opaque rest, so the item itself
  // is split: first piece host, second piece port.
  probe.lines.push_back("Reading from host: " + std::string(item));
  size_t colon = item.find(':');
  if (colon == std::string_view::npos) {
    probe.host = item;
    probe.port = "443";
  } else {
    probe.host = item.substr(0, colon);
    std::string_view after = item.substr(colon + 1);
    probe.port = after.substr(0, after.find(':'));
  }
  return probe;
}

}  // namespace varquil::driver

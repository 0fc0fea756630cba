#ifndef VARQUIL_PLOV_TARGET_H_
#define VARQUIL_PLOV_TARGET_H_

#include <string>

#include "base/error.h"
#include "url/url.h"

namespace varquil::plov {

// What one request of an exchange needs of its URL, taken from the URL as
// url::Parse read it, once per request.
struct Target {
  std::string url;  // as libcurl is given it: url::RequestForm
  bool https = false;
  std::string host;  // the host name, brackets removed
  std::string port;  // empty for the scheme's default
  // The host field with the default port filled in, as messages name it.
  std::string host_and_port;
};

// The target of `url`. The error is the cause: "unsupported protocol scheme
// \"s\"" for a scheme other than http and https, "http: no Host in request
// URL" for an empty host.
[[nodiscard]] Result<Target> TargetOf(const url::Url& url);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_TARGET_H_

/*
 * Reduces a parsed URL to what one transfer needs, refusing other schemes first and then an empty
 * host name.
 */
#include "plov/target.h"

#include "base/quote.h"
#include "url/reference.h"

namespace varquil::plov {

Result<Target> TargetOf(const url::Url& url) {
  if (url.scheme != "http" && url.scheme != "https") {
    return MakeError("unsupported protocol scheme " + QuoteText(url.scheme));
  }
  Target target;
  target.host = url::Hostname(url.host);
  if (target.host.empty()) return MakeError("http: no Host in request URL");
  target.https = url.scheme == "https";
  target.port = url::Port(url.host);
  // The host field keeps any ":port" of its own.
  target.host_and_port = url.host;
  // For https, "[::1]" becomes "[::1]:443", brackets kept, while target.port stays empty.
  if (target.port.empty())
    target.host_and_port += target.https ? ":443" : ":80";
  target.url = url::RequestForm(url.written);
  return target;
}

}  // namespace varquil::plov

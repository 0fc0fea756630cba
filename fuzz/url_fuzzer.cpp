// The URL reader and everything that reads URLs from outside: an item of
// the command line planned as a TLS host probe, a certificate's URI and
// URL texts in the report, a Location header followed from a page, and the
// proxy chosen from an environment whose variables hold the input. The
// input is one text; when it holds a line feed, the part after the first
// one is the request URL that the proxy and NO_PROXY rules are applied to.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "driver/host_probe.h"
#include "plov/client.h"
#include "plov/proxy.h"
#include "plov/redirect.h"
#include "report/value_texts.h"
#include "url/url.h"

namespace {

using namespace varquil;

void CheckHostField(std::string_view host_field) {
  const std::string hostname = url::Hostname(host_field);
  const std::string port = url::Port(host_field);
  if (hostname.size() > host_field.size() || port.size() > host_field.size()) {
    std::abort();
  }
  for (char c : port) {
    if (c < '0' || c > '9') std::abort();
  }
}

void CheckProxy(std::string_view value, std::string_view request_url) {
  auto parsed = url::Parse(request_url);
  if (!parsed) return;
  const std::string variable(value);
  const Environment environment{
      .now = {},
      // Every proxy variable holds the text; the program does not run as
      // a CGI script.
      .get = [&variable](std::string_view name) -> std::optional<std::string> {
        if (name == "REQUEST_METHOD") return std::nullopt;
        return variable;
      },
  };
  const std::string host = url::Hostname(parsed->host);
  const std::string port = url::Port(parsed->host);
  auto proxy = plov::ProxyFor(parsed->scheme, host, port, environment);
  if (!proxy && proxy.error().message.empty()) std::abort();
  (void)plov::MatchesNoProxy(value, host, port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view text = input.substr(0, line_end);

  if (auto parsed = url::Parse(text)) {
    CheckHostField(parsed->host);
    // As a Location: whatever the reader takes leads to a request URL that
    // it takes as well.
    static const url::Url kPage = *url::Parse("https://ca.example/a/b?q");
    if (!plov::NextUrl(kPage, text)) std::abort();
    if (!parsed->scheme.empty() &&
        parsed->scheme.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") !=
            std::string::npos) {
      std::abort();
    }
  } else if (parsed.error().message.empty()) {
    std::abort();
  }
  CheckHostField(text);

  if (auto probe = driver::PlanHostProbe(text);
      !probe && probe.error().message != driver::kNotAUrl) {
    std::abort();
  }

  (void)report::UriText(text);
  (void)report::UrlItem(text);
  (void)report::DisplayText(text);
  (void)plov::RedactPassword(text);

  if (line_end != std::string_view::npos) {
    CheckProxy(text, input.substr(line_end + 1));
  }
  return 0;
}

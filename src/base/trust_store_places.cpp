#include "base/trust_store_places.h"

#include <iterator>
#include <string_view>

namespace varquil {
namespace {

// Bundle files and directories of the common Linux distributions, in the
// order they are tried.
constexpr std::string_view kDefaultFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL 6
    "/etc/ssl/ca-bundle.pem",                             // OpenSUSE
    "/etc/pki/tls/cacert.pem",                            // OpenELEC
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // CentOS, RHEL 7
    "/etc/ssl/cert.pem",                                  // Alpine
};
constexpr std::string_view kDefaultDirectories[] = {
    "/etc/ssl/certs",      // SLES10, SLES11
    "/etc/pki/tls/certs",  // Fedora, RHEL
};

}  // namespace

TrustStorePlaces SystemTrustStorePlaces(const Environment& env) {
  TrustStorePlaces places;
  if (auto file = env.get("SSL_CERT_FILE"); file && !file->empty()) {
    places.files.push_back(*file);
  } else {
    places.files.assign(std::begin(kDefaultFiles), std::end(kDefaultFiles));
  }
  if (auto dirs = env.get("SSL_CERT_DIR"); dirs && !dirs->empty()) {
    std::string_view rest = *dirs;
    for (;;) {
      const size_t colon = rest.find(':');
      places.directories.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    places.directories.assign(std::begin(kDefaultDirectories),
                              std::end(kDefaultDirectories));
  }
  return places;
}

}  // namespace varquil

#include "plov/curl_api.h"

#include <dlfcn.h>

#include "fmt/format.h"

namespace varquil::plov {
namespace {

// The OpenSSL build of libcurl: certificate directories are read the way
// OpenSSL reads SSL_CERT_DIR.
constexpr char kLibrary[] = "libcurl.so.4";

template <typename Function>
bool Bind(void* library, const char* name, Function* slot) {
  *slot = reinterpret_cast<Function>(dlsym(library, name));
  return *slot != nullptr;
}

Result<CurlApi> Load() {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return MakeError(fmt::format("cannot load {}: {}", kLibrary,
                                 reason != nullptr ? reason : "not found"));
  }
  CurlApi api{};
  bool bound =
      Bind(library, "curl_global_init", &api.global_init) &&
      Bind(library, "curl_easy_init", &api.easy_init) &&
      Bind(library, "curl_easy_cleanup", &api.easy_cleanup) &&
      Bind(library, "curl_easy_setopt", &api.easy_setopt) &&
      Bind(library, "curl_easy_getinfo", &api.easy_getinfo) &&
      Bind(library, "curl_easy_pause", &api.easy_pause) &&
      Bind(library, "curl_easy_strerror", &api.easy_strerror) &&
      Bind(library, "curl_multi_init", &api.multi_init) &&
      Bind(library, "curl_multi_setopt", &api.multi_setopt) &&
      Bind(library, "curl_multi_add_handle", &api.multi_add_handle) &&
      Bind(library, "curl_multi_remove_handle", &api.multi_remove_handle) &&
      Bind(library, "curl_multi_perform", &api.multi_perform) &&
      Bind(library, "curl_multi_info_read", &api.multi_info_read) &&
      Bind(library, "curl_multi_timeout", &api.multi_timeout) &&
      Bind(library, "curl_multi_poll", &api.multi_poll) &&
      Bind(library, "curl_multi_strerror", &api.multi_strerror) &&
      Bind(library, "curl_slist_append", &api.slist_append) &&
      Bind(library, "curl_slist_free_all", &api.slist_free_all) &&
      Bind(library, "curl_url", &api.url) &&
      Bind(library, "curl_url_set", &api.url_set) &&
      Bind(library, "curl_url_get", &api.url_get) &&
      Bind(library, "curl_url_cleanup", &api.url_cleanup) &&
      Bind(library, "curl_free", &api.free);
  if (!bound) {
    return MakeError(
        fmt::format("{} lacks a function this program needs", kLibrary));
  }
  if (CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return MakeError(
        fmt::format("cannot initialise libcurl: {}", api.easy_strerror(code)));
  }
  return api;
}

}  // namespace

Result<const CurlApi*> Curl() {
  static const Result<CurlApi> api = Load();
  if (!api) return std::unexpected(api.error());
  return &*api;
}

}  // namespace varquil::plov

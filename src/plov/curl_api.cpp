#include "plov/curl_api.h"

#include <cstddef>
#include <cstdint>

#include "base/shared_library.h"
#include "fmt/format.h"

namespace varquil::plov {
namespace {

// The OpenSSL build of libcurl: certificate directories are read the way
// OpenSSL reads SSL_CERT_DIR.
constexpr char kLibrary[] = "libcurl.so.4";

// The library named for packagers in the ELF note that systemd defined for
// libraries opened with dlopen (type 0x407c0c0a, owner "FDO", a JSON list),
// since no DT_NEEDED entry names it.
constexpr char kNoteJson[] =
    R"([{"feature":"issuer-download","description":"Downloads issuer )"
    R"(certificates over HTTP and HTTPS","priority":"recommended",)"
    R"("soname":["libcurl.so.4"]}])";

struct alignas(4) DlopenNote {
  uint32_t name_size = 4;
  uint32_t description_size = sizeof(kNoteJson);
  uint32_t type = 0x407c0c0a;
  char name[4] = {'F', 'D', 'O', '\0'};
  alignas(4) char description[sizeof(kNoteJson)] = {};
};

constexpr DlopenNote MakeDlopenNote() {
  DlopenNote note;
  for (size_t i = 0; i < sizeof(kNoteJson); ++i) {
    note.description[i] = kNoteJson[i];
  }
  return note;
}

[[gnu::used, gnu::section(".note.dlopen")]] alignas(4) constexpr DlopenNote
    kDlopenNote = MakeDlopenNote();

Result<CurlApi> Load() {
  Result<void*> opened = OpenSharedLibrary(kLibrary);
  if (!opened) return std::unexpected(opened.error());
  void* library = *opened;
  CurlApi api{};
  bool bound =
      BindSymbol(library, "curl_global_init", &api.global_init) &&
      BindSymbol(library, "curl_easy_init", &api.easy_init) &&
      BindSymbol(library, "curl_easy_cleanup", &api.easy_cleanup) &&
      BindSymbol(library, "curl_easy_setopt", &api.easy_setopt) &&
      BindSymbol(library, "curl_easy_getinfo", &api.easy_getinfo) &&
      BindSymbol(library, "curl_easy_pause", &api.easy_pause) &&
      BindSymbol(library, "curl_easy_strerror", &api.easy_strerror) &&
      BindSymbol(library, "curl_multi_init", &api.multi_init) &&
      BindSymbol(library, "curl_multi_setopt", &api.multi_setopt) &&
      BindSymbol(library, "curl_multi_add_handle", &api.multi_add_handle) &&
      BindSymbol(library, "curl_multi_remove_handle",
                 &api.multi_remove_handle) &&
      BindSymbol(library, "curl_multi_perform", &api.multi_perform) &&
      BindSymbol(library, "curl_multi_info_read", &api.multi_info_read) &&
      BindSymbol(library, "curl_multi_timeout", &api.multi_timeout) &&
      BindSymbol(library, "curl_multi_poll", &api.multi_poll) &&
      BindSymbol(library, "curl_multi_strerror", &api.multi_strerror) &&
      BindSymbol(library, "curl_slist_append", &api.slist_append) &&
      BindSymbol(library, "curl_slist_free_all", &api.slist_free_all) &&
      BindSymbol(library, "curl_url", &api.url) &&
      BindSymbol(library, "curl_url_set", &api.url_set) &&
      BindSymbol(library, "curl_url_get", &api.url_get) &&
      BindSymbol(library, "curl_url_cleanup", &api.url_cleanup) &&
      BindSymbol(library, "curl_free", &api.free);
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

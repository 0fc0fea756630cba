/*
 * Opens libcurl at run time, fills a table of function pointers from it and initialises it, once
 * per process. Curl() triggers this and keeps the outcome; LoadedCurl() and AppendLine() read the
 * same table, so they need a Curl() that has succeeded.
 */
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

// The library named for packagers in the ELF note that systemd defined
// for libraries opened with dlopen (type 0x407c0c0a, owner "FDO", a JSON
// list), since no DT_NEEDED entry names it.
constexpr char kNoteJson[] =
    R"([{"feature":"issuer-download","description":"Downloads issuer )"
    R"(certificates over HTTP and HTTPS","priority":"recommended",)"
    R"("soname":["libcurl.so.4"]}])";

// Mirrors the ELF note layout: three 32-bit words, the name at offset 12 and the description at
// offset 16. Both sizes count the terminating NUL; the padding that rounds the struct up to 4
// bytes is not counted.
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

// Nothing refers to this object, so without `used` the compiler could drop it.
[[gnu::used, gnu::section(".note.dlopen")]] alignas(4) constexpr DlopenNote
    kDlopenNote = MakeDlopenNote();

// Stops at the first symbol that fails to bind and leaves the later members unset, so the table is
// usable only on true. A member added to CurlApi needs a line here too.
bool Bind(void* library, CurlApi& api) {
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
      BindSymbol(library, "curl_slist_free_all", &api.slist_free_all);
  return bound;
}

Result<CurlApi> Load() {
  Result<CurlApi> api = LoadFunctions<CurlApi>(kLibrary, Bind);
  if (!api) return api;
  // Must succeed before the table is handed out, as the other libcurl calls rely on it.
  if (CURLcode code = api->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return MakeError(
        fmt::format("cannot initialise libcurl: {}", api->easy_strerror(code)));
  }
  return api;
}

}  // namespace

Result<const CurlApi*> Curl() {
  // Callers that arrive together wait for a single Load(). A failure is kept as well, so loading
  // is not tried again.
  static const Result<CurlApi> api = Load();
  if (!api) return std::unexpected(api.error());
  return &*api;
}

const CurlApi& LoadedCurl() { return **Curl(); }

bool AppendLine(StringList& list, const std::string& line) {
  curl_slist* grown = LoadedCurl().slist_append(list.get(), line.c_str());
  if (grown == nullptr) return false;
  (void)list.release();  // `grown` is the same list, one line longer
  // Had `list` still owned the old head, reset would free it, and for a non-empty list that is the
  // very pointer being stored.
  list.reset(grown);
  return true;
}

}  // namespace varquil::plov

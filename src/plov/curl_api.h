#ifndef VARQUIL_PLOV_CURL_API_H_
#define VARQUIL_PLOV_CURL_API_H_

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/error.h"

namespace varquil::plov {

// The libcurl functions this layer calls, taken from the shared library when
// the first request is made. Linking libcurl instead would load it and its
// thirty-odd dependencies at every start of the program, which costs several
// times the rest of the start-up, though most runs send no request.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_pause) easy_pause;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_setopt) multi_setopt;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_timeout) multi_timeout;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_strerror) multi_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

// Loads and initialises libcurl on the first call; later calls give the
// same table, or the same error when loading failed. The library stays
// loaded until the process ends.
[[nodiscard]] Result<const CurlApi*> Curl();

// The table, for code that runs only once Curl() has succeeded: every
// handle is made after that.
const CurlApi& LoadedCurl();

struct EasyDeleter {
  void operator()(CURL* easy) const { LoadedCurl().easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { LoadedCurl().slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using StringList = std::unique_ptr<curl_slist, ListDeleter>;

// Appends a copy of `line` to `list`; false when libcurl cannot (out of
// memory), the list then as it was.
[[nodiscard]] bool AppendLine(StringList& list, const std::string& line);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_CURL_API_H_

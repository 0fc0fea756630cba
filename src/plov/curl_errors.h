#ifndef VARQUIL_PLOV_CURL_ERRORS_H_
#define VARQUIL_PLOV_CURL_ERRORS_H_

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <string_view>

namespace varquil::plov {

// What is known of a transfer that libcurl ended with an error, for the
// text of its cause.
struct FailedTransfer {
  CURLcode result = CURLE_OK;
  // libcurl's own words: its error buffer, else curl_easy_strerror.
  std::string_view detail;
  std::string_view host_name;
  std::string_view host_and_port;
  bool via_proxy = false;
  long os_errno = 0;      // CURLINFO_OS_ERRNO
  long request_size = 0;  // CURLINFO_REQUEST_SIZE: bytes sent
  // The one time bound given to libcurl (CURLOPT_TIMEOUT_MS, with
  // CURLOPT_CONNECTTIMEOUT_MS never shorter): every CURLE_OPERATION_TIMEDOUT
  // is this bound passing.
  std::chrono::milliseconds exchange_timeout{0};
};

// The cause as this layer words it, in terms of the request rather than of
// libcurl's state; libcurl's own words where they say it best.
std::string CauseOf(const FailedTransfer& failure);

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_CURL_ERRORS_H_

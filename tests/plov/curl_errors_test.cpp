// The causes of failed transfers as this layer words them, from the facts
// a transfer gathers; and the refusal of an option, named.

#include "plov/curl_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "plov/curl_api.h"
#include "plov/easy_options.h"

namespace varquil::plov {
namespace {

// One row: the facts of a failed transfer and the exact sentence that CauseOf makes of them. Facts
// that a row leaves out keep their defaults.
struct CauseCase {
  std::string name;
  FailedTransfer failure;
  std::string cause;
};

void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

class CauseOfTest : public ::testing::TestWithParam<CauseCase> {};

TEST_P(CauseOfTest, WordsTheCause) {
  EXPECT_EQ(CauseOf(GetParam().failure), GetParam().cause);
}

// The rows pin which fact wins. A timeout reports the configured bound of 300 ms and not the 299
// ms in libcurl's text, and a bound of 120 seconds is written in seconds. A failed connection uses
// the system's text for os_errno when there is one, and libcurl's detail otherwise.
// CURLE_OUT_OF_MEMORY is split by request_size: 0 puts it down to the request, 120 to a response
// header line.
INSTANTIATE_TEST_SUITE_P(
    Results, CauseOfTest,
    ::testing::Values(
        // libcurl's clock may stand a millisecond short of the bound when
        // it fires; the bound it was given is what passed all the same.
        CauseCase{"TimeoutBeforeTheBoundByLibcurlsClock",
                  {.result = CURLE_OPERATION_TIMEDOUT,
                   .detail = "Operation timed out after 299 milliseconds with "
                             "0 bytes received",
                   .exchange_timeout = std::chrono::milliseconds(300)},
                  "timed out: the exchange took longer than 300 ms"},
        CauseCase{"TimeoutWhileConnecting",
                  {.result = CURLE_OPERATION_TIMEDOUT,
                   .detail = "Connection timed out after 120001 milliseconds",
                   .exchange_timeout = std::chrono::seconds(120)},
                  "timed out: the exchange took longer than 120 s"},
        CauseCase{"Resolve",
                  {.result = CURLE_COULDNT_RESOLVE_HOST,
                   .detail = "Could not resolve host: ca.test",
                   .host_name = "ca.test"},
                  "cannot resolve host name \"ca.test\""},
        CauseCase{"RefusedWithErrno",
                  {.result = CURLE_COULDNT_CONNECT,
                   .detail = "Failed to connect",
                   .host_and_port = "127.0.0.1:1",
                   .os_errno = ECONNREFUSED},
                  "cannot connect to 127.0.0.1:1: Connection refused"},
        CauseCase{"ProxyRefusedWithoutErrno",
                  {.result = CURLE_COULDNT_CONNECT,
                   .detail = "Failed to connect",
                   .host_and_port = "ca.test:80",
                   .via_proxy = true},
                  "cannot connect to the proxy for ca.test:80: Failed to "
                  "connect"},
        CauseCase{"RequestTooLarge",
                  {.result = CURLE_OUT_OF_MEMORY, .request_size = 0},
                  "request line and headers larger than the limit of 1 MiB"},
        CauseCase{"HeaderLineTooLarge",
                  {.result = CURLE_OUT_OF_MEMORY, .request_size = 120},
                  "response header line larger than the limit of 100 KiB"},
        CauseCase{"Verification",
                  {.result = CURLE_PEER_FAILED_VERIFICATION,
                   .detail = "SSL certificate problem: unable to get local "
                             "issuer certificate"},
                  "TLS certificate not accepted: SSL certificate problem: "
                  "unable to get local issuer certificate"},
        CauseCase{"OtherInLibcurlsWords",
                  {.result = CURLE_TOO_MANY_REDIRECTS, .detail = "words"},
                  "words"}),
    [](const ::testing::TestParamInfo<CauseCase>& row) {
      return row.param.name;
    });

TEST(OptionSetterTest, RefusalNamesTheOption) {
  // LoadedCurl is used from here on, so the test ends at once when Curl reports a failure.
  ASSERT_TRUE(Curl().has_value());
  EasyHandle easy(LoadedCurl().easy_init());
  ASSERT_NE(easy, nullptr);
  // The setter is given the raw handle, so easy is declared first and outlives it.
  OptionSetter set(easy.get());
  VARQUIL_SET_OPTION(set, CURLOPT_NOSIGNAL, 1L);
  // An accepted option leaves the result a success, so the failure found further down comes from
  // the unknown option.
  ASSERT_TRUE(set.result().has_value());
  // An option that this libcurl does not know, as a newer one would be.
  constexpr auto CURLOPT_FROM_THE_FUTURE =
      static_cast<CURLoption>(CURLOPTTYPE_LONG + 9999);
  // The name of the constant is itself expected in the message, so renaming it means changing the
  // expected text as well.
  VARQUIL_SET_OPTION(set, CURLOPT_FROM_THE_FUTURE, 1L);
  // A valid option after the refused one must not clear the error: the setter still reports the
  // earlier refusal.
  VARQUIL_SET_OPTION(set, CURLOPT_NOSIGNAL, 1L);
  ASSERT_FALSE(set.result().has_value());
  // The reason is asked of libcurl itself, because its wording can differ between versions.
  EXPECT_EQ(set.result().error().message,
            std::string("libcurl refused CURLOPT_FROM_THE_FUTURE: ") +
                LoadedCurl().easy_strerror(CURLE_UNKNOWN_OPTION));
}

}  // namespace
}  // namespace varquil::plov

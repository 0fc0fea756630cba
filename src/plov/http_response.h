#ifndef VARQUIL_PLOV_HTTP_RESPONSE_H_
#define VARQUIL_PLOV_HTTP_RESPONSE_H_

#include <memory>
#include <string>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/headers.h"

namespace varquil::plov {

class Transfer;

// The final response of an exchange. Status and headers have arrived; the
// body waits in the connection until ReadAll. Destroying the response
// releases its connection.
class HttpResponse {
 public:
  // `transfer` has its head complete and its body prepared.
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;
  ~HttpResponse();

  int status_code() const { return status_code_; }
  // "HTTP/1.1" or "HTTP/2".
  const std::string& protocol() const { return protocol_; }
  const HeaderMap& headers() const { return headers_; }

  // Reads the body to its end and closes it, also when reading fails. The
  // error text is the cause: the size limit, the exchange bound, a broken
  // connection or bad gzip data. A closed body cannot be read again.
  [[nodiscard]] Result<Bytes> ReadAll();

  // Releases the connection: back to the shared pool when the body was read
  // to its end, closed otherwise.
  void Close();

 private:
  int status_code_ = 0;
  std::string protocol_;
  HeaderMap headers_;
  std::unique_ptr<Transfer> transfer_;
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_HTTP_RESPONSE_H_

/*
 * Copies the head out of a transfer, so that status and headers outlive the connection that Close
 * releases.
 */
#include "plov/http_response.h"

#include <utility>

#include "plov/transfer.h"

namespace varquil::plov {

// The transfer is moved last, because members are initialised in declaration order and the others
// read its head.
HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer)
    : status_code_(transfer->head().status),
      protocol_(transfer->head().protocol),
      headers_(transfer->head().headers),
      transfer_(std::move(transfer)) {}

HttpResponse::~HttpResponse() = default;

void HttpResponse::Close() { transfer_.reset(); }

Result<Bytes> HttpResponse::ReadAll() {
  if (!transfer_) return MakeError("http: read on closed response body");
  Result<Bytes> body = transfer_->ReadBody();
  Close();
  return body;
}

}  // namespace varquil::plov

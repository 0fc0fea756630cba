#ifndef VARQUIL_PLOV_RESPONSE_H_
#define VARQUIL_PLOV_RESPONSE_H_

#include <memory>

#include "base/bytes.h"
#include "base/error.h"
#include "plov/client.h"

namespace varquil::plov {

// The response record that Execute returns: the final response after
// redirects, its body not yet read.
struct PResponse {
  int StatusCode = 0;
  HeaderMap Headers;
  std::shared_ptr<HttpResponse> Response;
  bool bodyRead = false;

  // Reads the body once and closes it, also when reading fails. A second
  // call returns the BodyConsumedError "body has already been read",
  // whatever the first returned.
  [[nodiscard]] Result<Bytes> BodyBytes();
};

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_RESPONSE_H_

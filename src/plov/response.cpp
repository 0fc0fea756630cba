/*
 * Hands out the response body once per record; bodyRead is set before the read, so a failure uses
 * it up too.
 */
#include "plov/response.h"

#include "plov/errors.h"

namespace varquil::plov {

Result<Bytes> PResponse::BodyBytes() {
  if (bodyRead) {
    return std::unexpected(
        BodyConsumedError{"body has already been read"}.ToError());
  }
  bodyRead = true;
  if (!Response) return MakeError("http: no response body");
  return Response->ReadAll();
}

}  // namespace varquil::plov

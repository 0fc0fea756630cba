#ifndef VARQUIL_PLOV_ZLIB_API_H_
#define VARQUIL_PLOV_ZLIB_API_H_

#include <zlib.h>

#include "base/error.h"

namespace varquil::plov {

// The zlib functions the gzip decoder calls, taken from the shared library
// when the first gzip body arrives, for the reason curl_api.h gives: a
// linked library is loaded at every start. libcurl has loaded it by then.
struct ZlibApi {
  decltype(&inflateInit2_) inflate_init2;
  decltype(&::inflate) inflate_step;
  decltype(&inflateReset) inflate_reset;
  decltype(&inflateEnd) inflate_end;
};

// Loads zlib on the first call; later calls give the same table, or the
// same error when loading failed. The library stays loaded until the
// process ends.
[[nodiscard]] Result<const ZlibApi*> Zlib();

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_ZLIB_API_H_

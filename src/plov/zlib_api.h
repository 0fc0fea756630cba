#ifndef VARQUIL_PLOV_ZLIB_API_H_
#define VARQUIL_PLOV_ZLIB_API_H_

#include <zlib.h>

#include "base/error.h"

namespace varquil::plov {

// The zlib functions that decode gzip bodies, taken from the shared library
// when the first gzip body arrives. libcurl depends on zlib, so by then the
// library is already mapped and opening it costs nothing; linking it would
// load it at every start of the program.
struct ZlibApi {
  // What the documented inflateInit2 macro calls, with the version and the
  // size of z_stream that this program was built with.
  decltype(&::inflateInit2_) inflate_init2;
  decltype(&::inflate) inflate_step;
  decltype(&::inflateReset) inflate_reset;
  decltype(&::inflateEnd) inflate_end;
};

// Loads zlib on the first call; later calls give the same table, or the
// same error when loading failed. The library stays loaded until the
// process ends.
[[nodiscard]] Result<const ZlibApi*> Zlib();

}  // namespace varquil::plov

#endif  // VARQUIL_PLOV_ZLIB_API_H_

/*
 * Resolves zlib's inflate functions at run time into one table that callers share.
 */
#include "plov/zlib_api.h"

#include "base/shared_library.h"

namespace varquil::plov {
namespace {

// Named for packagers in the ELF note of curl_api.cpp.
constexpr char kLibrary[] = "libz.so.1";

bool Bind(void* library, ZlibApi& api) {
  return BindSymbol(library, "inflateInit2_", &api.inflate_init2) &&
         BindSymbol(library, "inflate", &api.inflate_step) &&
         BindSymbol(library, "inflateReset", &api.inflate_reset) &&
         BindSymbol(library, "inflateEnd", &api.inflate_end);
}

}  // namespace

Result<const ZlibApi*> Zlib() {
  // A static local is initialised once even under concurrent first calls, and it keeps a failure
  // too, so loading is not retried.
  static const Result<ZlibApi> api = LoadFunctions<ZlibApi>(kLibrary, Bind);
  if (!api) return std::unexpected(api.error());
  return &*api;
}

}  // namespace varquil::plov

#include "plov/zlib_api.h"

#include "base/shared_library.h"
#include "fmt/format.h"

namespace varquil::plov {
namespace {

constexpr char kLibrary[] = "libz.so.1";

Result<ZlibApi> Load() {
  Result<void*> opened = OpenSharedLibrary(kLibrary);
  if (!opened) return std::unexpected(opened.error());
  void* library = *opened;
  ZlibApi api{};
  bool bound = BindSymbol(library, "inflateInit2_", &api.inflate_init2) &&
               BindSymbol(library, "inflate", &api.inflate_step) &&
               BindSymbol(library, "inflateReset", &api.inflate_reset) &&
               BindSymbol(library, "inflateEnd", &api.inflate_end);
  if (!bound) {
    return MakeError(
        fmt::format("{} lacks a function this program needs", kLibrary));
  }
  return api;
}

}  // namespace

Result<const ZlibApi*> Zlib() {
  static const Result<ZlibApi> api = Load();
  if (!api) return std::unexpected(api.error());
  return &*api;
}

}  // namespace varquil::plov

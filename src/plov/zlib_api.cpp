#include "plov/zlib_api.h"

#include <dlfcn.h>

#include "fmt/format.h"

namespace varquil::plov {
namespace {

constexpr char kLibrary[] = "libz.so.1";

template <typename Function>
bool Bind(void* library, const char* name, Function* slot) {
  *slot = reinterpret_cast<Function>(dlsym(library, name));
  return *slot != nullptr;
}

Result<ZlibApi> Load() {
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    return MakeError(fmt::format("cannot load {}: {}", kLibrary,
                                 reason != nullptr ? reason : "not found"));
  }
  ZlibApi api{};
  bool bound = Bind(library, "inflateInit2_", &api.inflate_init2) &&
               Bind(library, "inflate", &api.inflate_step) &&
               Bind(library, "inflateReset", &api.inflate_reset) &&
               Bind(library, "inflateEnd", &api.inflate_end);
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

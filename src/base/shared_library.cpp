/*
 * Wraps dlopen so that a failure becomes an Error with the loader's reason; the handle is handed
 * out and not closed here.
 */
#include "base/shared_library.h"

#include "fmt/format.h"

namespace varquil {

Result<void*> OpenSharedLibrary(const std::string& name) {
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    return MakeError(fmt::format("cannot load {}: {}", name,
                                 reason != nullptr ? reason : "not found"));
  }
  return library;
}

}  // namespace varquil

// The provider of the program's executable: the OpenSSL implementation,
// loaded from varquil-crypto.so at the first call. Linking OpenSSL instead
// would map libcrypto and libssl at every start, which costs as much as the
// rest of the start-up, though most runs never need them.

#include <unistd.h>

#include <array>
#include <climits>
#include <string>
#include <string_view>
#include <utility>

#include "base/shared_library.h"
#include "crypto/provider.h"
#include "fmt/format.h"

namespace varquil::crypto {
namespace {

// Where the module lies relative to the executable's directory: installed
// (bin/ beside lib/varquil/), then the build tree (beside it). Only the
// executable's own location counts, never the environment or the working
// directory, so nobody can slip in a module of their own.
constexpr std::array<std::string_view, 2> kModulePlaces = {
    "/../lib/varquil/varquil-crypto.so", "/varquil-crypto.so"};

Result<std::string> ExecutableDirectory() {
  std::array<char, PATH_MAX> path{};
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<size_t>(length) >= path.size()) {
    return MakeError(
        "cannot load varquil-crypto.so: the program's own path cannot be "
        "read from /proc/self/exe");
  }
  std::string_view exe(path.data(), static_cast<size_t>(length));
  return std::string(exe.substr(0, exe.rfind('/')));
}

Result<const Provider*> Load() {
  Result<std::string> directory = ExecutableDirectory();
  if (!directory) return std::unexpected(directory.error());
  // Found nowhere, the installed place is the one the error names.
  std::string path = *directory + std::string(kModulePlaces[0]);
  for (std::string_view place : kModulePlaces) {
    std::string candidate = *directory + std::string(place);
    if (access(candidate.c_str(), F_OK) == 0) {
      path = std::move(candidate);
      break;
    }
  }
  Result<void*> module = OpenSharedLibrary(path);
  if (!module) return std::unexpected(module.error());
  const Provider* (*entry)() = nullptr;
  const Provider* provider =
      BindSymbol(*module, kModuleEntry, &entry) ? entry() : nullptr;
  if (provider == nullptr || provider->version != kProviderVersion ||
      provider->size != sizeof(Provider)) {
    return MakeError(fmt::format(
        "cannot load {}: it is not the module of this build", path));
  }
  // The module stays loaded until the process ends.
  return provider;
}

}  // namespace

Result<const Provider*> GetProvider() {
  static const Result<const Provider*> provider = Load();
  return provider;
}

}  // namespace varquil::crypto

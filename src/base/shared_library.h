#ifndef VARQUIL_BASE_SHARED_LIBRARY_H_
#define VARQUIL_BASE_SHARED_LIBRARY_H_

// Libraries opened at their first use rather than linked: a linked library
// is mapped and relocated at every start, though most runs never call it.

#include <dlfcn.h>

#include <string>

#include "base/error.h"

namespace varquil {

// Opens the shared library `name` (a soname, looked up the usual way, or a
// path) with every symbol bound now and none made global. It stays open
// until the process ends. The error is "cannot load <name>: <reason>".
[[nodiscard]] Result<void*> OpenSharedLibrary(const std::string& name);

// Sets `*slot` to the function `symbol` of `library`; false when the
// library has no such symbol.
template <typename Function>
bool BindSymbol(void* library, const char* symbol, Function* slot) {
  *slot = reinterpret_cast<Function>(::dlsym(library, symbol));
  return *slot != nullptr;
}

// Opens the library `name` and fills a table of its functions with
// `bind(library, table)`, which gives false when a symbol is missing. The
// error: the library cannot be opened, or "NAME lacks a function this
// program needs".
template <typename Table, typename Bind>
Result<Table> LoadFunctions(const std::string& name, Bind bind) {
  Result<void*> opened = OpenSharedLibrary(name);
  if (!opened) return std::unexpected(opened.error());
  Table table{};
  if (!bind(*opened, table)) {
    return MakeError(name + " lacks a function this program needs");
  }
  return table;
}

}  // namespace varquil

#endif  // VARQUIL_BASE_SHARED_LIBRARY_H_

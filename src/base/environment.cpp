/*
 * Builds one shared Environment on first use; its two functions read the live clock and process
 * variables at each call, caching nothing.
 */
#include "base/environment.h"

#include <cstdlib>

namespace varquil {

const Environment& Environment::System() {
  static const Environment kSystem{
      .now = [] { return std::chrono::system_clock::now(); },
      .get = [](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
  };
  return kSystem;
}

}  // namespace varquil

#ifndef VARQUIL_BASE_ENVIRONMENT_H_
#define VARQUIL_BASE_ENVIRONMENT_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace varquil {

// What the program reads from its surroundings besides its inputs: the clock
// and the process environment. Code that depends on either takes an
// Environment so tests can pin time and variables.
struct Environment {
  std::function<std::chrono::system_clock::time_point()> now;
  // Returns the variable's value, or nullopt when it is unset.
  std::function<std::optional<std::string>(std::string_view)> get;

  // The real clock and the process environment.
  static const Environment& System();
};

}  // namespace varquil

#endif  // VARQUIL_BASE_ENVIRONMENT_H_

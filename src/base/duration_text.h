#ifndef VARQUIL_BASE_DURATION_TEXT_H_
#define VARQUIL_BASE_DURATION_TEXT_H_

#include <chrono>
#include <string>

namespace varquil {

// A time limit as messages show it: "30 s" for whole seconds, "1500 ms"
// otherwise. Every layer words its limits with this one function.
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace varquil

#endif  // VARQUIL_BASE_DURATION_TEXT_H_

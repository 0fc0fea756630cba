#include "sources/deadline.h"

#include <algorithm>
#include <climits>

#include "fmt/format.h"

namespace varquil::sources {

int Deadline::PollTimeout(Clock::time_point end) const {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(std::min(end, at_) -
                                                           Clock::now());
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

std::string Deadline::TimedOut() const {
  if (limit_.count() % 1000 == 0) {
    return fmt::format("timed out after {} s", limit_.count() / 1000);
  }
  return fmt::format("timed out after {} ms", limit_.count());
}

}  // namespace varquil::sources

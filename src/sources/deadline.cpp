/*
 * Turns the time left into poll timeouts, and the whole limit into error text.
 */
#include "sources/deadline.h"

#include <algorithm>
#include <climits>

#include "base/duration_text.h"

namespace varquil::sources {

int Deadline::PollTimeout(Clock::time_point end) const {
  // Rounded down, a last 0.4 ms would become 0 and ConnectAny would spin.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(std::min(end, at_) -
                                                           Clock::now());
  // A negative timeout would make poll wait without end.
  return static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

std::string Deadline::TimedOut() const {
  return "timed out after " + DurationText(limit_);
}

}  // namespace varquil::sources

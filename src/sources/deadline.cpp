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

Deadline::Clock::time_point Deadline::ShareFor(int attempts) const {
  constexpr Clock::duration kMinimum = std::chrono::seconds(2);
  Clock::time_point now = Clock::now();
  Clock::duration left = at_ - now;
  if (attempts <= 1 || left <= kMinimum) return at_;
  return now + std::max(left / attempts, kMinimum);
}

std::string Deadline::TimedOut() const {
  if (limit_.count() % 1000 == 0) {
    return fmt::format("timed out after {} s", limit_.count() / 1000);
  }
  return fmt::format("timed out after {} ms", limit_.count());
}

}  // namespace varquil::sources

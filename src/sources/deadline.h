#ifndef VARQUIL_SOURCES_DEADLINE_H_
#define VARQUIL_SOURCES_DEADLINE_H_

#include <chrono>
#include <string>

namespace varquil::sources {

// One time limit shared by the steps of a network exchange: each step
// waits only for what is left of it.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  // A deadline `limit` from now.
  explicit Deadline(std::chrono::milliseconds limit)
      : at_(Clock::now() + limit), limit_(limit) {}

  Clock::time_point at() const { return at_; }
  bool Passed() const { return Clock::now() >= at_; }
  // What is left until the deadline, or until `end` if that comes first,
  // in whole milliseconds rounded up, as poll(2) takes it; 0 once passed.
  int PollTimeout() const { return PollTimeout(at_); }
  int PollTimeout(Clock::time_point end) const;
  // The cause of a step cut short: "timed out after 30 s".
  std::string TimedOut() const;

 private:
  Clock::time_point at_;
  std::chrono::milliseconds limit_;
};

}  // namespace varquil::sources

#endif  // VARQUIL_SOURCES_DEADLINE_H_

/*
 * Picks the unit by the remainder of the millisecond count: 0 gives "0 s", 2001 gives "2001 ms".
 */
#include "base/duration_text.h"

#include "fmt/format.h"

namespace varquil {

std::string DurationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) {
    return fmt::format("{} s", duration.count() / 1000);
  }
  return fmt::format("{} ms", duration.count());
}

}  // namespace varquil

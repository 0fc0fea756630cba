#include "log/log.h"

#include <unistd.h>

#include <ctime>

#include "base/write_all.h"
#include "fmt/format.h"

namespace varquil {

std::string LogPrefix(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ",
                     local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

void Log(std::string_view message) {
  std::string line = LogPrefix(std::chrono::system_clock::now());
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  // One write per line, so lines from this process never interleave. A
  // line that cannot be written is dropped: standard error is where a
  // failure would be reported, so there is nowhere left to say so.
  (void)WriteAll(STDERR_FILENO, line);
}

}  // namespace varquil

#ifndef VARQUIL_LOG_LOG_H_
#define VARQUIL_LOG_LOG_H_

#include <chrono>
#include <string>
#include <string_view>

namespace varquil {

// "YYYY/MM/DD HH:MM:SS " in the local time zone.
std::string LogPrefix(std::chrono::system_clock::time_point when);

// Writes one log line to standard error at once: the local date and time,
// a space, the message, and a line feed unless the message ends with one.
// A line that cannot be written is dropped. Only the driver ends the process
// after a fatal line; library code returns the fatal message as an error value
// instead.
void Log(std::string_view message);

}  // namespace varquil

#endif  // VARQUIL_LOG_LOG_H_

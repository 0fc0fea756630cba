#include "log/log.h"

#include <gtest/gtest.h>

#include <regex>

namespace varquil {
namespace {

TEST(LogPrefixTest, HasDateTimeAndTrailingSpace) {
  std::string prefix = LogPrefix(std::chrono::system_clock::now());
  EXPECT_TRUE(std::regex_match(
      prefix, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )")))
      << prefix;
}

TEST(LogPrefixTest, UsesLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(LogPrefix(std::chrono::sys_seconds{std::chrono::seconds{0}}),
            "1970/01/01 00:00:00 ");
  // A POSIX zone rule, so the test needs no time-zone database.
  setenv("TZ", "IST-5:30", 1);
  tzset();
  EXPECT_EQ(LogPrefix(std::chrono::sys_seconds{std::chrono::seconds{0}}),
            "1970/01/01 05:30:00 ");
  unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace varquil

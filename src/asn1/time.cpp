// UTCTime and GeneralizedTime in the forms RFC 5280 4.1.2.5 allows in
// certificates: UTC ('Z'), seconds always present, no fraction.

#include "asn1/time.h"

#include <fmt/format.h>

#include <chrono>

namespace varquil::asn1 {
namespace {

using std::chrono::sys_seconds;

// Reads `count` decimal digits from `text` at `*pos`.
bool ReadDigits(std::string_view text, size_t* pos, size_t count, int* out) {
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[*pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *pos += count;
  *out = value;
  return true;
}

// Parses `text` laid out as `year_digits` digits of year, then MMDDHHMMSS
// and 'Z'. A two-digit year is mapped by the UTCTime rule.
Result<sys_seconds> ParseTime(std::string_view type, ByteView content,
                              size_t year_digits) {
  const std::string_view text = AsText(content);
  const size_t expected = year_digits + 11;
  const auto bad = [&](std::string_view why) {
    return MakeError(fmt::format("asn1: {} {}", type, why));
  };
  if (text.size() != expected || text.back() != 'Z') {
    return bad(fmt::format("is not of the form {}MMDDHHMMSSZ",
                           year_digits == 2 ? "YY" : "YYYY"));
  }
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadDigits(text, &pos, year_digits, &year) ||
      !ReadDigits(text, &pos, 2, &month) || !ReadDigits(text, &pos, 2, &day) ||
      !ReadDigits(text, &pos, 2, &hour) ||
      !ReadDigits(text, &pos, 2, &minute) ||
      !ReadDigits(text, &pos, 2, &second)) {
    return bad("has a non-digit where a digit belongs");
  }
  if (year_digits == 2) year += year < 50 ? 2000 : 1900;
  const std::chrono::year_month_day date{
      std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
      std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return bad("is not a valid date");
  if (hour > 23 || minute > 59 || second > 59) {
    return bad("is not a valid time of day");
  }
  return sys_seconds(std::chrono::sys_days(date)) + std::chrono::hours(hour) +
         std::chrono::minutes(minute) + std::chrono::seconds(second);
}

}  // namespace

Result<sys_seconds> ParseUtcTime(ByteView content) {
  return ParseTime("UTCTime", content, 2);
}

Result<sys_seconds> ParseGeneralizedTime(ByteView content) {
  return ParseTime("GeneralizedTime", content, 4);
}

}  // namespace varquil::asn1

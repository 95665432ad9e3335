// Dates and times: the system's, a file's, and the one SOURCE_DATE_EPOCH sets for reproducible
// output; and the steady clock's time that spaces out the looks at the terminal, redraws the
// progress and times a stalled output, passed in where a test needs to move it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vellip {

using SteadyTime = std::chrono::steady_clock::time_point;
using Clock = std::function<SteadyTime()>;

struct DateTime {
  int year;  // four digits
  int month, day, hour, minute, second;
};

// The times given in seconds that are dated: from 1970 to the end of the year 9999 in universal
// time, whose dates the calendar's functions give with a year of four digits.
inline constexpr std::int64_t LatestDatedTime = 253402300799;  // 9999-12-31 23:59:59 UTC
constexpr bool isDatedTime(std::int64_t seconds) {
  return seconds >= 0 && seconds <= LatestDatedTime;
}

// The system's date and time, local time; with SOURCE_DATE_EPOCH set, that time instead (in
// universal time, so that the same input gives the same bytes anywhere).
DateTime systemDateTime();
// A dated time (seconds since 1970) as local date and time.
DateTime localDateTime(std::int64_t seconds);
// SOURCE_DATE_EPOCH, the seconds since 1970 that stand for now in reproducible output, when it is
// set to a number that is a dated time.
std::optional<std::int64_t> sourceDateEpoch();
// SOURCE_DATE_EPOCH when it is set to a number that is no dated time, which stands for nothing.
std::optional<std::string> sourceDateEpochOutOfRange();

}  // namespace vellip

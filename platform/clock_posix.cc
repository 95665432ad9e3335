// Dates and times on POSIX: local time, and SOURCE_DATE_EPOCH for reproducible output.
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/clock.h"

namespace vellip {
namespace {

DateTime toDateTime(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

}  // namespace

DateTime systemDateTime() {
  std::optional<std::int64_t> epoch = sourceDateEpoch();
  if (!epoch) return toDateTime(std::time(nullptr));
  std::time_t when = static_cast<std::time_t>(*epoch);
  std::tm t{};
  gmtime_r(&when, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

DateTime localDateTime(std::int64_t seconds) {
  return toDateTime(static_cast<std::time_t>(seconds));
}

namespace {

// SOURCE_DATE_EPOCH as it is set: nothing, or no number; a number, or none that fits (too large).
struct EpochSetting {
  const char* text = nullptr;
  std::optional<long long> number;
};

EpochSetting epochSetting() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text < '0' || *text > '9') return {};
  char* end = nullptr;
  errno = 0;
  long long seconds = std::strtoll(text, &end, 10);
  if (*end != '\0') return {};
  return {text, errno == 0 ? std::optional<long long>(seconds) : std::nullopt};
}

}  // namespace

std::optional<std::int64_t> sourceDateEpoch() {
  const EpochSetting epoch = epochSetting();
  if (!epoch.number || !isDatedTime(*epoch.number)) return std::nullopt;
  return *epoch.number;
}

std::optional<std::string> sourceDateEpochOutOfRange() {
  const EpochSetting epoch = epochSetting();
  if (epoch.text == nullptr || (epoch.number && isDatedTime(*epoch.number))) return std::nullopt;
  return epoch.text;
}

}  // namespace vellip

// Headings and footers of one's own.
#include "engine/heading_format.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/clock.h"
#include "records/print_settings.h"
#include "text/utf8.h"

namespace vellip {
namespace {

std::string localeText(const char* format, const DateTime& when) {
  std::tm tm{};
  tm.tm_year = when.year - 1900;
  tm.tm_mon = when.month - 1;
  tm.tm_mday = when.day;
  tm.tm_hour = when.hour;
  tm.tm_min = when.minute;
  tm.tm_sec = when.second;
  tm.tm_isdst = -1;
  std::time_t seconds = timegm(&tm);  // only to find the weekday, which a locale's date may name
  gmtime_r(&seconds, &tm);
  // The locale's dates as the environment names them (LC_ALL, LC_TIME, LANG); the C locale's
  // without one. A locale of its own, so that no other thread's is changed.
  locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr))
    locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  char text[128];
  const std::size_t length = strftime_l(text, sizeof text, format, &tm, locale);
  freelocale(locale);
  return std::string(text, length);
}

}  // namespace

std::vector<std::string> unknownHeadingFields(std::string_view format) {
  std::vector<std::string> unknown;
  for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%', at + 2)) {
    const std::string field(format.substr(at, 2));
    if (field.size() == 2 && HeadingFieldLetters.find(field[1]) != std::string_view::npos) continue;
    // A field's letter may be the first byte of a character of UTF-8: the field names it whole.
    std::size_t length = 1;
    if (at + 1 < format.size())
      length += std::max(utf8SequenceLength(static_cast<unsigned char>(format[at + 1])), 1);
    const std::string named(format.substr(at, length));
    if (std::find(unknown.begin(), unknown.end(), named) == unknown.end()) unknown.push_back(named);
  }
  return unknown;
}

bool formatCountsSheets(std::string_view format) {
  for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%', at + 2)) {
    if (at + 1 < format.size() && format[at + 1] == 'S') return true;
  }
  return false;
}

std::string defaultHeadingFormat(bool title, bool sheetCount) {
  return std::string("\t\t") + (title ? "%i" : "%n") + ", filed %d %t, printed %D %T, sheet %s" +
         (sheetCount ? " of %S" : "");
}

FilledHeading fillHeading(std::string_view format, const HeadingValues& values) {
  FilledHeading filled;
  int part = 0;
  for (std::size_t at = 0; at < format.size(); ++at) {
    std::string& text = filled.parts[part];
    const char c = format[at];
    if (c == '\t') {
      part = std::min(part + 1, 2);
      continue;
    }
    if (c != '%' || at + 1 == format.size()) {
      text += c;
      continue;
    }
    const char field = format[++at];
    const bool name = field == 'n' || field == 'N' || field == 'i';
    if (name && filled.namePart < 0) {
      filled.namePart = part;
      filled.nameStart = text.size();
    }
    switch (field) {
      case 'n':
        text += values.name;
        break;
      case 'N':
        text += values.baseName;
        break;
      case 'd':
        text += values.fileDate;
        break;
      case 't':
        text += values.fileTime;
        break;
      case 'D':
        text += values.printDate;
        break;
      case 'T':
        text += values.printTime;
        break;
      case 's':
        text += std::to_string(values.sheet);
        break;
      case 'S':
        text += std::to_string(values.count);
        break;
      case 'i':
        text += values.title;
        break;
      case '%':
        text += '%';
        break;
      default:
        text.append({'%', field});
    }
    if (name && filled.namePart == part && filled.nameBytes == 0)
      filled.nameBytes = text.size() - filled.nameStart;
  }
  return filled;
}

PartPlaces placeParts(const int (&widths)[3], int room) {
  PartPlaces places{{0, 0, 0}, widths[0]};
  if (widths[1] > 0) {
    places.starts[1] = std::max((room - widths[1]) / 2, places.end > 0 ? places.end + 1 : 0);
    places.end = places.starts[1] + widths[1];
  }
  if (widths[2] > 0) {
    places.starts[2] = std::max(room - widths[2], places.end > 0 ? places.end + 1 : 0);
    places.end = places.starts[2] + widths[2];
  }
  return places;
}

DateText dateText(const DateTime& when, int dateFormat) {
  if (dateFormat == LocalDates) return {localeText("%x", when), localeText("%X", when)};
  char date[40], time[40];
  if (dateFormat == IsoDates) {
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", when.year, when.month, when.day);
  } else {
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", when.month, when.day, when.year % 100);
  }
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", when.hour, when.minute, when.second);
  return {date, time};
}

}  // namespace vellip

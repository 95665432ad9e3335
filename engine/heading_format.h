// Headings and footers of one's own: a format of text and fields, a tab between its left, centre
// and right parts, filled in for each sheet; and the dates they write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellip {

struct DateTime;

// The fields: %n the file's name as typed, %N its base name, %d and %t the file's date and time,
// %D and %T the date and time of printing, %s the sheet, %S the count of sheets, %i the title,
// %% a percent sign.
inline constexpr std::string_view HeadingFieldLetters = "nNdtDTsSi%";
inline constexpr const char* HeadingFieldsNamed = "%n %N %d %t %D %T %s %S %i %%";

// The fields of a format that are none of these, in order, each once: "%q", and "%" for a percent
// sign that ends the format.
std::vector<std::string> unknownHeadingFields(std::string_view format);

// Whether a format writes the count of sheets.
bool formatCountsSheets(std::string_view format);

// The heading when none of one's own is given: the file, its date, the date of printing and the
// sheet, right-aligned; `title` names the title in the place of the file.
std::string defaultHeadingFormat(bool title, bool sheetCount);

// What the fields stand for, in the printer's character set.
struct HeadingValues {
  std::string_view name, baseName, fileDate, fileTime, printDate, printTime, title;
  std::int32_t sheet = 0, count = 0;
};

// A format filled in: its left, centre and right parts, and where the first name (%n, %N or %i)
// stands in them, the one that loses its left when the heading has no room.
struct FilledHeading {
  std::string parts[3];
  int namePart = -1;
  std::size_t nameStart = 0, nameBytes = 0;
};
FilledHeading fillHeading(std::string_view format, const HeadingValues& values);

// Where the parts of `widths` start on a row of `room` positions: the left part at its start, the
// centre one centred, the right one at its end; each part at least one blank after the one before.
struct PartPlaces {
  int starts[3];
  int end;  // past the last position taken
};
PartPlaces placeParts(const int (&widths)[3], int room);

// A date and its time as the date format writes them (a DateFormat): MM/DD/YY, YYYY-MM-DD or the
// locale's date, and HH:MM:SS or the locale's time; in UTF-8.
struct DateText {
  std::string date, time;
};
DateText dateText(const DateTime& when, int dateFormat);

}  // namespace vellip

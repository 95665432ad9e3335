// The contents: after the last sheet of a run, a sheet (or more) in the run's own layout that
// lists every file printed with its size, its date and the sheet where it starts, one row each,
// under a heading of its own. Its sheets are numbered on after the run's last sheet and sent
// whatever the range, by their sides as every sheet (so that a run of the odd sheets and one of the
// even ones print it once); the entries name the sheets as the run counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/printer_dialect.h"

namespace vellip {

struct PrintJob;
struct PrintOption;

struct ContentsEntry {
  std::string name;                  // as the outline names it, in UTF-8
  std::optional<std::int64_t> size;  // in bytes; none for a stream that is no regular file
  std::string date;                  // the date and time, as the headings give them
  std::int32_t sheet;                // the run's number of the sheet where its text starts
};

// The entry of the file the job is about to read: the one its filePath names, or standard input,
// which is dated as its heading is.
ContentsEntry contentsEntry(const PrintJob& job, bool standardInput);

// The name of the contents in its heading and in the outline.
inline constexpr const char* ContentsName = "Contents";

// The widths of the fields that are not the same for every entry: the size's and the sheet's, as
// wide as their widest among the entries.
struct ContentsFields {
  int size = 1, sheet = 1, date = 0;
};
ContentsFields contentsFields(const std::vector<ContentsEntry>& entries);

// One entry as a row `width` positions wide at most, in the printer's character set: the name,
// cut from its left with "..." when it is too long, then the size and the date, and the sheet
// number at the right. A row too narrow for a name keeps the fields at its right.
std::string contentsRow(const ContentsEntry& entry, ContentsFields fields, int width, TextEncoding text);

// Composes and sends the contents sheets of the entries, after telling the job's contentsStarts.
void printContents(PrintJob& job, const PrintOption& option, const std::vector<ContentsEntry>& entries);

// The sheets that the contents of `entries` files take, a row each from a sheet's start.
std::int32_t contentsSheets(const PrintJob& job, std::int32_t entries);

}  // namespace vellip

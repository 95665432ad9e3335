// The contents sheets, composed through the line store as a file's sheets are.
#include "engine/contents_sheet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/file_reader.h"
#include "engine/heading_format.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "records/print_settings.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

constexpr int FieldGap = 2;  // blanks between fields
constexpr const char* UnknownSize = "-";

// A date and its time as the headings write them, in UTF-8.
std::string stampText(const DateTime& when) {
  const DateText text = dateText(when, printSettings.dateFormat);
  return text.date + " " + text.time;
}

// Both contentsFields, which measures this text, and contentsRow, which prints it, go through
// here, so the "-" of an unknown size counts towards the field's width as a number does.
std::string sizeText(const ContentsEntry& entry) {
  return entry.size ? std::to_string(*entry.size) : UnknownSize;
}

// A byte of code page 437 takes one position, but a UTF-8 character may take several bytes and one
// position or two, so its width has to be worked out.
int positions(std::string_view text, TextEncoding encoding) {
  return encoding == TextEncoding::Utf8 ? textWidth(text) : static_cast<int>(text.size());
}

// Text wider than the field comes back whole; without the max, a negative count would turn into a
// huge unsigned one. Width is counted in bytes.
std::string rightAligned(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') +
         text;
}

// The name within `room` positions, blanks after it: cut from its left, "..." standing for what
// is cut, when it is wider.
std::string fittedName(std::string_view name, int room, TextEncoding encoding) {
  int width = positions(name, encoding);
  if (width > room) {
    constexpr std::string_view Cut = "...";
    // With no room for any of the name, only as many dots as fit are given: a room of 2 gives
    // "..".
    if (room <= static_cast<int>(Cut.size()))
      return std::string(Cut.substr(0, static_cast<std::size_t>(room)));
    // For example "the-first-file.txt" takes 18 positions; in a room of 14 it loses characters
    // until 11 are left, giving "...st-file.txt".
    while (!name.empty() && (width = positions(name, encoding) + static_cast<int>(Cut.size())) > room) {
      const int step =
          encoding == TextEncoding::Utf8 ? utf8SequenceLength(static_cast<unsigned char>(name[0])) : 1;
      // A UTF-8 character goes whole, so that the rest never starts inside one. At least one byte
      // goes each time, or the loop would not end.
      name.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(std::max(step, 1)), name.size()));
    }
    return std::string(Cut) + std::string(name) + std::string(static_cast<std::size_t>(room - width), ' ');
  }
  return std::string(name) + std::string(static_cast<std::size_t>(room - width), ' ');
}

// Stores a row of text as a line of the sheet being filled.
void storeRow(PrintJob& job, const std::string& row) {
  // The bytes go straight into the store, past the column width rule of storeCharacter, so the row
  // must already fit the column and be in the printer's character set.
  std::memcpy(job.writePos, row.data(), row.size());
  job.writePos += row.size();
  job.linePos = 0;
  endLine(job);
}

}  // namespace

// Call it before the file is read: the sheet being filled, sheetNumber + 1, is then the one where
// its text starts.
ContentsEntry contentsEntry(const PrintJob& job, bool standardInput) {
  ContentsEntry entry{.name = nameAsUtf8(job.filePath), .size = {}, .date = {}, .sheet = job.sheetNumber + 1};
  if (standardInput) {
    entry.size = regularFileSize(stdin);
    entry.date = stampText(job.origin.filed ? localDateTime(*job.origin.filed) : job.printedAt);
    return entry;
  }
  // The file is opened here only for its size and date. If that fails the entry stays, with "-"
  // for the size and blanks for the date.
  if (std::FILE* in = std::fopen(job.filePath.c_str(), "rb")) {
    entry.size = regularFileSize(in);
    if (std::optional<DateTime> filed = fileWriteTime(in)) entry.date = stampText(*filed);
    std::fclose(in);
  }
  return entry;
}

ContentsFields contentsFields(const std::vector<ContentsEntry>& entries) {
  ContentsFields fields;
  for (const ContentsEntry& entry : entries) {
    fields.size = std::max(fields.size, static_cast<int>(sizeText(entry).size()));
    fields.sheet = std::max(fields.sheet, static_cast<int>(std::to_string(entry.sheet).size()));
    fields.date = std::max(fields.date, static_cast<int>(entry.date.size()));
  }
  return fields;
}

std::string contentsRow(const ContentsEntry& entry, ContentsFields fields, int width, TextEncoding text) {
  const std::string gap(FieldGap, ' ');
  // With a size field of 2, a date of 17 and a sheet field of 1, this takes 26 positions and
  // leaves 14 of a column of 40 for the name.
  const std::string right = gap + rightAligned(sizeText(entry), fields.size) + gap +
                            rightAligned(entry.date, fields.date) + gap +
                            rightAligned(std::to_string(entry.sheet), fields.sheet);
  const int room = width - static_cast<int>(right.size());
  // Cutting from the left keeps the sheet number longest: a width of 10 leaves "0:20:30  1".
  if (room < 1) return right.substr(right.size() - static_cast<std::size_t>(std::max(width, 0)));
  const std::string visible = visibleText(entry.name);
  // Conversion comes before fitting, since fittedName counts the positions in the printer's
  // character set.
  return fittedName(text == TextEncoding::Utf8 ? visible : utf8ToCp437(visible), room, text) + right;
}

void printContents(PrintJob& job, const PrintOption& option, const std::vector<ContentsEntry>& entries) {
  job.output.flush();
  if (job.contentsStarts) job.contentsStarts();
  // Its sheets are numbered on from the run's last (and counted with the run's when the run is
  // counted as one), and a footer names the contents.
  const bool counted = !job.sheetCounts.empty() && !job.countsPerFile;
  job.headingFormat = printerText(
      job, std::string("\t\t") + ContentsName + ", printed %D %T, sheet %s" + (counted ? " of %S" : ""));
  job.sheetsBeforeFile = 0;
  job.file.name = job.file.baseName = printerText(job, ContentsName);
  job.composingContents = true;
  // Measured over all entries before the first row, so that the fields line up from sheet to
  // sheet.
  const ContentsFields fields = contentsFields(entries);
  for (const ContentsEntry& entry : entries) {
    if (job.stopRequested != StopState::Clear) break;
    storeRow(job, contentsRow(entry, fields, job.columnWidth, job.dialect.text));
    if (job.lineIndex == job.slots) printSheet(job, option);
  }
  // A last sheet only partly filled is sent here, also after a stop that did not come during
  // output.
  if (job.stopRequested != StopState::DuringOutput && storeHoldsText(job)) printSheet(job, option);
  job.composingContents = false;
}

// Rounds up: 5 entries at 4 rows a sheet give (5 + 3) / 4 = 2 sheets, and 4 entries give 1. It
// must agree with printContents, which stores one row for each entry.
std::int32_t contentsSheets(const PrintJob& job, std::int32_t entries) {
  return entries == 0 ? 0 : (entries + job.slots - 1) / job.slots;
}

}  // namespace vellip

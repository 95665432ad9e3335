// The sheet composer. Rows go straight to the output pass by pass; no sheet image is built.
#include "engine/sheet_composer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/byte_scan.h"
#include "engine/heading_format.h"
#include "engine/print_job.h"
#include "records/control_codes.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "text/cp437.h"
#include "text/terminal_looks.h"
#include "text/utf8.h"

namespace vellip {
namespace {

constexpr const char* PausePrompt = "  Press a key when printer is ready ...";

// The contents' sheets are sent whatever the range, by their sides as every sheet.
bool sheetWanted(const PrintJob& job) {
  const std::int32_t sheetNumber = job.sheetNumber;
  if (!job.composingContents &&
      (sheetNumber < printSettings.firstSheet || sheetNumber > printSettings.lastSheet))
    return false;
  if (printSettings.printSides == Odd) return sheetNumber % 2 != 0;
  if (printSettings.printSides == Even) return sheetNumber % 2 == 0;
  return true;
}

// Before a sheet is sent: the prompt, then any key or mouse release (or a stop signal); button
// presses are dropped.
void pauseForPrinter(PrintConsole& console) {
  console.showPausePrompt(PausePrompt);
  while (console.readEvent() != 0) {
  }
  for (;;) {
    int event = console.readEvent();
    if ((event != 0 && event <= 256) || console.stopSignalled()) break;
    if (event == 0) console.waitForInput();
  }
  console.erasePausePrompt();
}

// How many positions a text of the store takes on paper: a backspace and the character it backs
// over take none of their own.
int paperWidth(const PrintJob& job, std::string_view text, int backspaces) {
  int positions = job.dialect.text == TextEncoding::Utf8 ? textWidth(text) : static_cast<int>(text.size());
  return positions - 2 * backspaces;
}

// The positions the parts of a heading take, placed on a row of `room`.
PartPlaces placeHeading(const PrintJob& job, const FilledHeading& heading, int room) {
  const int widths[3] = {paperWidth(job, heading.parts[0], 0), paperWidth(job, heading.parts[1], 0),
                         paperWidth(job, heading.parts[2], 0)};
  return placeParts(widths, room);
}

// The heading within `room` positions: the path loses characters from its left, "..." standing
// for them, until it fits or only its last slash and the file's name are left.
void fitHeading(const PrintJob& job, FilledHeading& heading, int room) {
  if (heading.namePart < 0) return;
  std::string& part = heading.parts[heading.namePart];
  const std::string before = part.substr(0, heading.nameStart);
  const std::string path = part.substr(heading.nameStart, heading.nameBytes);
  const std::string rest = part.substr(heading.nameStart + heading.nameBytes);
  const std::size_t slash = path.rfind('/');
  if (placeHeading(job, heading, room).end <= room || slash == std::string::npos) return;
  std::string_view kept = path;
  do {
    int step =
        job.dialect.text == TextEncoding::Utf8 ? utf8SequenceLength(static_cast<unsigned char>(kept[0])) : 1;
    kept.remove_prefix(std::min<std::size_t>(static_cast<std::size_t>(std::max(step, 1)), kept.size()));
    part = before + "...";
    part.append(kept).append(rest);
  } while (kept.size() > path.size() - slash && placeHeading(job, heading, room).end > room);
}

// The sheet number and the count as the heading writes them: of the run, or of the current file
// when each file's sheets are counted.
HeadingValues headingValues(const PrintJob& job) {
  HeadingValues values{.name = job.file.name,
                       .baseName = job.file.baseName,
                       .fileDate = job.file.date,
                       .fileTime = job.file.time,
                       .printDate = job.printedDate,
                       .printTime = job.printedTime,
                       .title = job.titleText,
                       .sheet = job.sheetNumber - (job.countsPerFile ? job.sheetsBeforeFile : 0)};
  if (!job.sheetCounts.empty())
    values.count = job.sheetCounts[std::min(job.fileIndex, job.sheetCounts.size() - 1)];
  return values;
}

// A row of the format's parts across the sheet, in place: the heading's, which its blanks fill to
// the sheet's edge so that its underline does, and the footer's.
void sendHeadingRow(PrintJob& job, const std::string& format, bool filled) {
  FilledHeading heading = fillHeading(format, headingValues(job));
  const int room = job.shape.headingWidth;
  if (job.dialect.fitsHeading) fitHeading(job, heading, room);
  const PartPlaces places = placeHeading(job, heading, room);
  int at = 0;
  for (int part = 0; part < 3; ++part) {
    if (heading.parts[part].empty()) continue;
    job.output.putBlanks(places.starts[part] - at);
    job.output.put(heading.parts[part]);
    at = places.starts[part] + paperWidth(job, heading.parts[part], 0);
  }
  if (filled) job.output.putBlanks(room - at);
}

void sendHeading(PrintJob& job, const PrintOption& option) {
  job.output.put(controlCodeBytes(option.underscoreOnCodes));
  sendHeadingRow(job, job.headingFormat, true);
  job.output.put(controlCodeBytes(option.underscoreOffCodes));
  job.output.put("\r\n", 2);
}

// The text that fills the gutter, in the printer's character set, and the positions it takes.
struct Gutter {
  std::string text;
  int width;
  std::string readAhead;  // the text and ReadAhead blanks after it
};

// Each byte of the text in code page 437 is a position, whatever its UTF-8: every divider takes one.
Gutter gutter(const PrintJob& job) {
  std::string text = dividerText(job.shape.gutter, dividerCharacter(printSettings.columnDivider));
  const int width = job.shape.gutter;
  if (job.dialect.text == TextEncoding::Utf8) {
    std::string utf8;
    for (char byte : text) appendUtf8(utf8, cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    text = utf8;
  }
  return {text, width, text + std::string(ReadAhead, ' ')};
}

// In a store without passes or zero bytes the lines stand one after another, each ended by its 0
// byte, the last one at writePos: a line ends where the next one starts. No line is read again.
void measureLines(PrintJob& job) {
  const char* nextStart = job.writePos + 1;
  for (int slot = job.slots; slot >= 0; --slot) {
    const char* start = job.lineTable[static_cast<std::size_t>(slot)];
    if (start == EmptyLine) {
      job.lineLengths[static_cast<std::size_t>(slot)] = 0;
      continue;
    }
    job.lineLengths[static_cast<std::size_t>(slot)] = static_cast<int>(nextStart - 1 - start);
    nextStart = start;
  }
}

// The codes that turn one look into another, in the printer's dialect: the look whole, as a
// terminal sequence, or bold and underline alone, in the printer's language.
void putLookChange(PrintJob& job, const TextLook& from, const TextLook& to) {
  if (job.dialect.looks == LookCodes::TerminalSequences) return job.output.put(lookSequence(to));
  const bool pcl = job.dialect.looks == LookCodes::Pcl;
  if (from.bold != to.bold) {
    job.output.put(pcl ? (to.bold ? "\x1B(s3B" : "\x1B(s0B")
                       : (to.bold ? "\x1B"
                                    "E"
                                  : "\x1B"
                                    "F"));
  }
  if (from.underline != to.underline) {
    job.output.put(pcl ? (to.underline ? "\x1B&dD" : "\x1B&d@") : (to.underline ? "\x1B-1" : "\x1B-0"));
  }
}

// Sends a pass that holds looks: its text with each look's codes, then back to the printer's own
// look, so that the padding and the next cell have none. Answers the positions it takes on paper.
int putPassWithLooks(PrintJob& job, std::string_view pass, int backspaces) {
  TextLook look;
  int positions = 0;
  for (std::size_t at = 0; at < pass.size();) {
    const std::size_t mark = std::min(pass.find(LookMark, at), pass.size());
    job.output.put(pass.data() + at, mark - at);
    positions += paperWidth(job, pass.substr(at, mark - at), 0);
    if (mark + LookMarkBytes > pass.size()) break;
    const TextLook next = decodeLook(pass.data() + mark);
    if (next != look) putLookChange(job, look, next);
    look = next;
    at = mark + LookMarkBytes;
  }
  if (look != TextLook{}) putLookChange(job, look, {});
  return positions - 2 * backspaces;
}

// One stored line as cell k of a row: each pass after the first goes back with a carriage return
// and blanks to the column; every cell but the last is padded to the column width.
void sendCell(PrintJob& job, int slot, int k, bool last, const Gutter& gutter) {
  char* text = job.lineTable[static_cast<std::size_t>(slot)];
  int column = job.shape.columnStart(k);
  const char* limit = text == EmptyLine ? EmptyLine + 1 : job.storeEnd;  // the 0 byte stands before it
  bool first = true;
  for (char* pass = text; pass != nullptr; first = false) {
    int length = job.lineLengths[static_cast<std::size_t>(slot)], backspaces = 0;
    char* next = job.storeHoldsPasses ? nextOverprintPass(pass, limit, length, backspaces) : nullptr;
    if (first) {
      if (k > 0) job.output.put(gutter.text.data(), gutter.text.size());
    } else {
      job.output.put('\r');
      job.output.putBlanks(column);
    }
    const std::string_view passText(pass, static_cast<std::size_t>(length));
    if (job.storeHoldsLooks) {
      const int positions = putPassWithLooks(job, passText, backspaces);
      if (!last) job.output.putBlanks(job.columnWidth - positions);
    } else {
      job.output.put(passText);
      if (!last) job.output.putBlanks(job.columnWidth - paperWidth(job, passText, backspaces));
    }
    pass = next;
  }
}

// After a row: looks for a stop signal, the stop request and a failed output, and for a stop found
// while the output took no bytes; answers whether the sheet goes on.
bool rowEnded(PrintJob& job) {
  if (job.stopRequested == StopState::DuringOutput || job.output.failed() || takeStopSignal(job) ||
      (stopPollDue(job) && pollStopRequest(job))) {
    job.stopRequested = StopState::DuringOutput;
    return false;
  }
  return true;
}

// Ends a row; answers whether the sheet goes on.
bool endRow(PrintJob& job) {
  job.output.put("\r\n", 2);
  return rowEnded(job);
}

// Whether every line of the store goes out as it stands, one byte a position: no passes, no looks,
// code page 437.
bool storeIsPlain(const PrintJob& job) {
  return !job.storeHoldsPasses && !job.storeHoldsLooks && job.dialect.text == TextEncoding::Cp437;
}

// Copies `count` bytes a block at a time, reading and writing up to a block past them.
constexpr int Block = 32;
static_assert(Block <= ReadAhead);
char* copyAhead(char* to, const char* from, int count) {
  for (int at = 0; at < count; at += Block) std::memcpy(to + at, from + at, Block);
  return to + count;
}
char* blanksAhead(char* to, int count) {
  for (int at = 0; at < count; at += Block) std::memset(to + at, ' ', Block);
  return to + count;
}

// A row of a plain store, written in place, as sendCell and endRow would write it; answers false
// when the output's buffer cannot hold it.
bool putPlainRow(PrintJob& job, int slot, int cellsPerRow, const Gutter& gutter) {
  std::size_t size = 2;
  for (int k = 0; k < cellsPerRow; ++k) {
    const int length = job.lineLengths[static_cast<std::size_t>(slot + k * job.linesPerColumn)];
    size += static_cast<std::size_t>(k < cellsPerRow - 1 ? std::max(length, job.columnWidth) + gutter.width
                                                         : length);
  }
  char* out = job.output.room(size + Block);
  if (out == nullptr) return false;
  for (int k = 0; k < cellsPerRow; ++k, slot += job.linesPerColumn) {
    const int length = job.lineLengths[static_cast<std::size_t>(slot)];
    if (k > 0) out = copyAhead(out, gutter.readAhead.data(), gutter.width);
    out = copyAhead(out, job.lineTable[static_cast<std::size_t>(slot)], length);
    if (k < cellsPerRow - 1 && length < job.columnWidth) out = blanksAhead(out, job.columnWidth - length);
  }
  *out++ = '\r';
  *out++ = '\n';
  job.output.taken(out);
  return true;
}

// Rows first to end (exclusive) of cells slot i, i + L, ..., `cellsPerRow` of them.
bool sendRows(PrintJob& job, int first, int end, int cellsPerRow, const Gutter& divider) {
  const bool plain = storeIsPlain(job);
  for (int i = first; i < end; ++i) {
    if (plain && putPlainRow(job, i, cellsPerRow, divider)) {
      if (!rowEnded(job)) return false;
      continue;
    }
    for (int k = 0; k < cellsPerRow; ++k) {
      sendCell(job, i + k * job.linesPerColumn, k, k == cellsPerRow - 1, divider);
    }
    if (!endRow(job)) return false;
  }
  return true;
}

// Each half of the sheet, the gap's empty rows before the second.
void sendColumns(PrintJob& job, const Gutter& divider) {
  const SheetPlan& shape = job.shape;
  for (int half = 0; half < shape.halves; ++half) {
    for (int row = 0; half > 0 && row < shape.gapRows; ++row) {
      if (!endRow(job)) return;
    }
    const int first = half * shape.cellsPerRow * shape.linesPerColumn;
    if (!sendRows(job, first, first + shape.linesPerColumn, shape.cellsPerRow, divider)) return;
  }
}

void showSheetProgress(PrintConsole& console, const char* format, std::int32_t number) {
  if (!console.showsMessages()) return;
  char text[40];
  std::snprintf(text, sizeof text, format, static_cast<long>(number));
  console.showMessage(text);
}

}  // namespace

std::string dividerText(int gutterWidth, unsigned char divider) {
  std::string text(static_cast<std::size_t>(gutterWidth > 0 ? gutterWidth / 2 : 0), ' ');
  text += static_cast<char>(divider);
  if (static_cast<int>(text.size()) < gutterWidth) text.resize(static_cast<std::size_t>(gutterWidth), ' ');
  return text;
}

char* nextOverprintPass(char* pass, const char* limit, int& length, int& backspaces) {
  constexpr ByteSet PassEnds = {controlBit(0) | controlBit('\b') | controlBit('\r'), false};
  auto* end = reinterpret_cast<unsigned char*>(pass);
  backspaces = 0;
  for (;;) {
    const auto rest = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(limit) - end);
    end += spanOutside(end, rest, rest, PassEnds);
    if (*end != '\b') break;
    ++backspaces;
    ++end;
  }
  length = static_cast<int>(reinterpret_cast<char*>(end) - pass);
  if (*end == '\0') return nullptr;
  *end = '\0';
  return reinterpret_cast<char*>(end) + 1;
}

void printSheet(PrintJob& job, const PrintOption& option) {
  ++job.sheetNumber;
  if (job.counting) return resetStore(job);
  const Gutter divider = gutter(job);
  showSheetProgress(job.console, "Printing sheet %-5ld", job.sheetNumber);
  if (sheetWanted(job)) {
    if (printSettings.pauseBetweenSheets && job.console.pausesForPrinter()) pauseForPrinter(job.console);
    if (job.shape.headingRows > 0) sendHeading(job, option);
    if (!job.storeHoldsPasses) measureLines(job);
    sendColumns(job, divider);
    if (job.shape.footerRows > 0 && job.stopRequested != StopState::DuringOutput) {
      sendHeadingRow(job, job.footerFormat, false);
      job.output.put("\r\n", 2);
    }
    job.output.put('\f');
    ++job.sheetsSent;
    if (job.console.sendsEverySheet()) job.output.flush();
  }
  resetStore(job);
  showSheetProgress(job.console, "Building %ld", job.sheetNumber + 1);
  job.console.showProgress(job.filePath, job.sheetNumber + 1, job.sheetsSent);
}

}  // namespace vellip

// The line store of one sheet and the stop request.
#include "engine/print_job.h"

#include <algorithm>

#include "engine/heading_format.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {

// Holds the rows of one sheet as zero-terminated strings packed into memory the caller supplies,
// with a table pointing at their starts. Text goes in at writePos, endLine closes a line and opens
// the next slot, and resetStore begins another sheet over the same memory. Output gathers in a
// buffer that goes to the sink when flushed. Stop requests take two steps: pollTimeCome decides
// whether a look is due, and pollStopRequest makes it.
char EmptyLine[ReadAhead] = {};

namespace {

// Empty, or blanks and looks only: a carriage return or a backspace makes a line non-blank.
bool isBlankLine(const char* text) {
  while (*text == ' ' || *text == LookMark) text += *text == LookMark ? LookMarkBytes : 1;
  return *text == '\0';
}

bool isYes(int event) {
  return event == 'Y' || event == 'y';
}
bool isNo(int event) {
  return event == 'N' || event == 'n';
}

}  // namespace

// Works in pieces because the count may exceed the space left, or even the whole buffer. With
// 262,000 of 262,144 bytes used, 300 blanks go in as 144, a flush, then 156.
void OutputWriter::putManyBlanks(int count) {
  while (count > 0) {
    if (used_ == BufferSize) flush();
    std::size_t chunk = std::min(static_cast<std::size_t>(count), BufferSize - used_);
    std::memset(buffer_.get() + used_, ' ', chunk);
    used_ += chunk;
    count -= static_cast<int>(chunk);
  }
}

void OutputWriter::send(const char* bytes, std::size_t count) {
  if (!sink_.write({bytes, count})) failed_ = true;
}

void OutputWriter::flush() {
  if (used_ > 0) send(buffer_.get(), used_);
  used_ = 0;
}

// A capacity of 30 gives 2 x 30 x 4 + 32 = 272 bytes for UTF-8 and 92 otherwise.
std::size_t charStoreSize(const SheetGeometry& geometry, TextEncoding text) {
  return 2 * static_cast<std::size_t>(geometry.capacity) * (text == TextEncoding::Utf8 ? 4 : 1) + ReadAhead;
}

PrintJob::PrintJob(const SheetGeometry& geometry, char* store, ByteSink& out, PrintConsole& printConsole,
                   const PrinterDialect& printerDialect)
    : writePos(store),
      output(out),
      dialect(printerDialect),
      shape(sheetPlanOf(geometry, currentOption(), printSettings.sheetHeadings != 0,
                        printSettings.footerFormat[0] != '\0')),
      columns(geometry.columns),
      linesPerColumn(shape.linesPerColumn),
      columnWidth(geometry.columnWidth),
      slots(geometry.columns * shape.linesPerColumn),
      charStore(store),
      storeEnd(store + charStoreSize(geometry, printerDialect.text) - ReadAhead),
      lineTable(static_cast<std::size_t>(slots) + 1, static_cast<char*>(EmptyLine)),
      lineLengths(lineTable.size()),
      console(printConsole),
      pollCountdown(printConsole.pollRate().bytes) {
  const std::string title = printSettings.title;
  headingFormat =
      printerText(*this, printSettings.headingFormat[0] != '\0'
                             ? std::string(printSettings.headingFormat)
                             : defaultHeadingFormat(!title.empty(), printSettings.sheetCount != 0));
  footerFormat = printerText(*this, printSettings.footerFormat);
  titleText = title.empty() ? "" : printerName(*this, title);
  resetStore(*this);
}

std::string printerText(const PrintJob& job, std::string_view text) {
  return job.dialect.text == TextEncoding::Utf8 ? std::string(text) : utf8ToCp437(text);
}

std::string printerName(const PrintJob& job, std::string_view name) {
  const std::string visible = visibleText(name);
  return job.dialect.text == TextEncoding::Utf8 ? nameAsUtf8(visible) : utf8ToCp437(visible);
}

void resetStore(PrintJob& job) {
  job.charStore[0] = '\0';
  job.lineTable[0] = job.charStore;
  std::fill(job.lineTable.begin() + 1, job.lineTable.end(), static_cast<char*>(EmptyLine));
  job.lineIndex = 0;
  job.linePos = 0;
  job.writePos = job.charStore;
  job.storeHoldsPasses = false;
  job.storeHoldsLooks = false;
  startRow(job);
}

void clearWideStarts(PrintJob& job) {
  if (!job.wideMarked) return;
  std::fill(job.wideStarts.begin(), job.wideStarts.end(), 0);
  job.wideMarked = false;
}

void startRow(PrintJob& job) {
  job.prefixBytes = 0;
  job.textStart = 0;
  job.blankEnd = -1;
  job.rowLook = {};
}

void endLine(PrintJob& job) {
  clearWideStarts(job);
  *job.writePos++ = '\0';
  char* start = job.lineTable[job.lineIndex];
  const int prefix = job.prefixBytes;
  startRow(job);
  // The prefix is left out of the test, so a line number alone does not keep a blank line.
  if (!printSettings.printBlankLines && isBlankLine(start + prefix)) {
    // Rewinding writePos while lineIndex stays put lets the next line reuse this slot and its
    // bytes.
    job.writePos = start;
    *start = '\0';
    return;
  }
  // After the sheet's last line the index equals slots, which the table's extra entry covers;
  // ending yet another line before a reset would run past the table.
  job.lineTable[++job.lineIndex] = job.writePos;
}

// With 80 lines a column and 240 slots, 79 moves to 80 and 80 to 160; 240 stays, since 320 is past
// the end.
void advanceToNextColumn(PrintJob& job) {
  int next = (job.lineIndex / job.linesPerColumn + 1) * job.linesPerColumn;
  if (next <= job.slots) job.lineIndex = next;
}

bool storeHoldsText(const PrintJob& job) {
  if (job.lineIndex > 0 || job.linePos > 0) return true;
  for (const char* p = job.lineTable[job.lineIndex]; p < job.writePos; ++p) {
    if (*p != '\r' && *p != '\b' && *p != '\0') return true;
  }
  return false;
}

bool pollTimeCome(PrintJob& job) {
  PollRate rate = job.console.pollRate();
  job.pollCountdown = rate.bytes;
  // A zero interval or an untaken stop signal skips the clock. Otherwise, at 5 microseconds a call
  // and 1000 calls a countdown, the look at 5 ms sets nextLook to 15 ms, so the countdown ending
  // at 10 ms is passed over.
  if (rate.interval.count() == 0 || (!job.stopSignalTaken && job.console.stopSignalled())) return true;
  const SteadyTime now = job.console.now();
  if (now < job.nextLook) return false;
  job.nextLook = now + rate.interval;
  return true;
}

bool pollStopRequest(PrintJob& job) {
  const int key = job.console.readEvent();
  if (takeStopSignal(job)) return true;
  return key == KeyF2 && askStopPrinting(job.console);
}

bool stopWhileStalled(PrintJob& job) {
  // A stop already recorded is kept as it is, and no further event is read.
  if (job.stopRequested == StopState::Clear && pollStopRequest(job))
    job.stopRequested = StopState::DuringOutput;
  return job.stopRequested != StopState::Clear;
}

bool askStopPrinting(PrintConsole& console) {
  console.showMessage("Stop printing? (y/n)");
  for (;;) {
    int event = console.readEvent();
    if (isYes(event) || console.stopSignalled()) return true;
    if (isNo(event)) return false;
    // Waits only when no event is queued, so other keys are drained at once.
    if (event == 0) console.waitForInput();
  }
}

}  // namespace vellip

// The state of one print run: the line store holding the sheet being filled, the counters of the
// current line and sheet, the output, and the user's stop request with its yes/no question.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/line_number.h"
#include "engine/print_console.h"
#include "engine/printer_dialect.h"
#include "platform/byte_sink.h"
#include "platform/clock.h"
#include "records/sheet_geometry.h"
#include "text/terminal_looks.h"
#include "text/utf8.h"

namespace vellip {

struct PrintOption;
class RunHighlighter;

// The print run's byte sink with a large buffer of its own in front, so that the many short
// pieces of a row cost no more than copying them and the output goes out in large blocks.
class OutputWriter {
 public:
  static constexpr std::size_t BufferSize = std::size_t{1} << 18;

  explicit OutputWriter(ByteSink& sink) : sink_(sink), buffer_(new char[BufferSize]) {}
  ~OutputWriter() { flush(); }
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  void put(const char* bytes, std::size_t count) {
    if (count > BufferSize - used_) {
      flush();
      if (count > BufferSize) {
        send(bytes, count);
        return;
      }
    }
    std::memcpy(buffer_.get() + used_, bytes, count);
    used_ += count;
  }
  void put(std::string_view bytes) { put(bytes.data(), bytes.size()); }
  void put(char byte) {
    if (used_ == BufferSize) flush();
    buffer_[used_++] = byte;
  }
  void putBlanks(int count) {
    if (count <= 0) return;
    if (static_cast<std::size_t>(count) > BufferSize - used_) return putManyBlanks(count);
    std::memset(buffer_.get() + used_, ' ', static_cast<std::size_t>(count));
    used_ += static_cast<std::size_t>(count);
  }
  // Room for `count` bytes written in place, the buffer sent on first when it has too little
  // left; nullptr when the buffer cannot hold them. The bytes count once `taken` is told their end.
  char* room(std::size_t count) {
    if (count > BufferSize - used_) {
      flush();
      if (count > BufferSize) return nullptr;
    }
    return buffer_.get() + used_;
  }
  void taken(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  void flush();
  // Whether a write to the sink has failed (a full disk, a spooler gone, a stop while the output
  // took no bytes); known once the buffer has been sent on.
  bool failed() const { return failed_; }

 private:
  void putManyBlanks(int count);
  void send(const char* bytes, std::size_t count);

  ByteSink& sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

// A change of look stands in the store as three bytes: LookMark, then the flags and the colour,
// each offset so that neither is a 0 byte, a backspace or a carriage return. Ctrl-Z ends the text
// it is read from, so LookMark is never stored otherwise.
inline constexpr char LookMark = 26;
inline constexpr int LookMarkBytes = 3;
inline void encodeLook(const TextLook& look, char* bytes) {
  bytes[0] = LookMark;
  bytes[1] = static_cast<char>(0x40 | (look.bold ? 1 : 0) | (look.underline ? 2 : 0) | (look.italic ? 4 : 0));
  bytes[2] = static_cast<char>(0x40 + look.colour + 1);
}
inline TextLook decodeLook(const char* bytes) {
  return {.bold = (bytes[1] & 1) != 0,
          .underline = (bytes[1] & 2) != 0,
          .italic = (bytes[1] & 4) != 0,
          .colour = static_cast<std::int8_t>(bytes[2] - 0x40 - 1)};
}

// What standard input stands for when a print server hands the run a job: its title names it in
// headings and messages, the job's times are its date and the date of printing. Empty, standard
// input is "(standard input)", dated like the run, at its start.
struct JobOrigin {
  std::string title;
  std::optional<std::int64_t> filed;    // when the job reached the spooler, seconds since 1970
  std::optional<std::int64_t> printed;  // when the spooler began printing it
};

// DuringOutput also stands for an output that has failed: the run ends as after a stop.
enum class StopState { Clear, WhileReading, DuringOutput };

// The store and the empty line may be read up to this many bytes past the end of their text, so
// that lines are copied a block at a time.
inline constexpr std::size_t ReadAhead = 32;

// The shared empty text of the line slots not in use; it is never written.
extern char EmptyLine[ReadAhead];

// The size of CharStore: twice the geometry's capacity, with room for four bytes a position when
// the text is UTF-8, and ReadAhead bytes past the end.
std::size_t charStoreSize(const SheetGeometry& geometry, TextEncoding text);

struct PrintJob {
  PrintJob(const SheetGeometry& geometry, char* charStore, ByteSink& output, PrintConsole& console,
           const PrinterDialect& dialect = {});

  char* writePos;                // where the next byte is stored
  int lineIndex = 0;             // slot of the current line, 0 to columns x linesPerColumn
  std::int32_t linePos = 0;      // printing positions taken on the current line or overprint pass
  std::int32_t sheetNumber = 0;  // the last sheet composed; 0 before the first
  std::int32_t sheetsSent = 0;   // of those, the ones the range and sides let through
  DateTime printedAt{};          // the start of the run
  // The formats of the heading and the footer, in the printer's character set; an empty footer is
  // none.
  std::string headingFormat, footerFormat;
  // The current file as the headings and its label name it, in the printer's character set.
  struct FileNaming {
    std::string name, baseName, date, time;
    std::string labelDate;  // the date and time in UTF-8, for its label
  } file;
  std::string printedDate, printedTime;  // of printedAt, in the printer's character set
  std::string titleText;                 // the run's title, in the printer's character set
  // The count of sheets: with `counting`, a first pass that composes nothing and only counts; the
  // sheets of the run, or of each file in turn when files start on a new sheet (`countsPerFile`),
  // the sheet number then counting from the file's first.
  bool counting = false;
  bool countsPerFile = false;
  std::vector<std::int32_t> sheetCounts;
  std::size_t fileIndex = 0;          // of the current file among the run's files
  std::int32_t sheetsBeforeFile = 0;  // the sheets composed before the current file started
  bool labelsFiles = false;           // a file that starts on a sheet gets a row naming it
  bool labelPending = false;          // the file about to be read has room made for its label
  // Told of each file (as typed and found) as its text is about to be read, once everything
  // before it has gone to the output.
  std::function<void(const std::string& path)> fileStarts;
  // Told as the contents sheets are about to be composed, once everything before has gone out.
  std::function<void()> contentsStarts;
  bool composingContents = false;  // the contents' sheets are sent whatever the range
  std::string filePath;            // the current file, as typed and found
  JobOrigin origin;                // what standard input stands for
  OutputWriter output;
  StopState stopRequested = StopState::Clear;
  bool stopSignalTaken = false;           // a stop signal has stopped the run; it counts only once
  bool troubleReported = false;           // an alert told the user of a file that was not printed, say
  const PrinterDialect dialect;           // of the printer the run sends to, fixed for the run
  RunHighlighter* highlighter = nullptr;  // the files' highlighting, when the run highlights

  // The sheet format, fixed for the run, and the shape of its sheets for the current option and
  // settings.
  const SheetPlan shape;
  int columns, linesPerColumn, columnWidth;
  int slots;  // columns x linesPerColumn: the sheet is full when lineIndex reaches it
  // CharStore: of charStoreSize; LineTable: one slot per line of the sheet and one for the line
  // that follows a full sheet.
  char* charStore;
  char* storeEnd;
  std::vector<char*> lineTable;
  // Whether a carriage return, backspace or zero byte has been stored since the store was
  // emptied: only then do the lines have to be cut into passes. Without, the composer measures
  // the lines by where they start, into lineLengths.
  bool storeHoldsPasses = false;
  std::vector<int> lineLengths;
  // Where wide characters start on the current pass of the line, so that one backspace steps
  // back over the whole character: a flag a position, set only when a wide character is stored.
  std::vector<unsigned char> wideStarts;
  bool wideMarked = false;  // whether any flag is set

  // Line numbers: the width of their field (0 without numbers), the number of the file's current
  // line as the text in front of it, and whether that line has yet to get its number (it gets it
  // with its first byte, so that a formfeed before it moves the number along and an empty line
  // gets none when dropped).
  int numberWidth = 0;
  LineNumberText lineNumber;
  bool numberPending = false;
  // The continuation row's mark in the printer's character set; empty without marks.
  std::string wrapMark;
  // What the current row starts with before its text (its number, or the mark and blanks of a
  // continuation): bytes in the store and positions on paper. Tabs count from the text.
  int prefixBytes = 0;
  int textStart = 0;
  // For splits at words: the end of the last blank stored on the row, as bytes from the row's
  // start (-1 when none) and as its position.
  std::ptrdiff_t blankEnd = -1;
  std::int32_t blankPos = 0;

  // Terminal looks: the look of the text being read, the look the stored row has at its end (each
  // row starts without one, so that every cell stands alone), and the row's look at its last blank.
  // The composer turns the marks into the codes of the printer's dialect.
  TextLook look, rowLook, blankLook;
  bool storeHoldsLooks = false;  // whether a look has been stored since the store was emptied

  PrintConsole& console;
  int pollCountdown;
  SteadyTime nextLook{};
};

// Text of UTF-8 in the printer's character set.
std::string printerText(const PrintJob& job, std::string_view text);
// A name as the printer shows it: its control bytes would reach the printer as codes, and its
// controls of bidirectional text would hide themselves, so it shows them instead.
std::string printerName(const PrintJob& job, std::string_view name);

// Empties the store for the next sheet; sheetNumber is kept.
void resetStore(PrintJob& job);
// Forgets where wide characters start, as a new pass or line begins.
void clearWideStarts(PrintJob& job);
// Forgets the prefix and the last blank of the row, as a new row begins.
void startRow(PrintJob& job);
// Ends the current line, or drops it when blank lines are not printed and it is blank.
void endLine(PrintJob& job);
// Moves lineIndex on to the first row of the next column (to the end when it is the last).
void advanceToNextColumn(PrintJob& job);
// How many more text bytes fit in the store, leaving room for the terminators of every line
// still to come on this sheet and of the text that follows a full sheet.
inline std::ptrdiff_t storeRoom(const PrintJob& job) {
  return job.storeEnd - job.writePos - (job.slots - job.lineIndex + 2);
}
inline bool storeHasRoom(const PrintJob& job) {
  return storeRoom(job) > 0;
}

// Whether the store holds text to send: a line before the current one, a position taken, or a
// printing byte on the current line (carriage returns, backspaces and zero bytes are not text).
bool storeHoldsText(const PrintJob& job);

// Looks once for an input event. F2 asks "Stop printing? (y/n)" and waits for Y or N; every
// other event is dropped. Answers whether the user confirmed the stop, or a stop signal came.
bool pollStopRequest(PrintJob& job);
// Shows "Stop printing? (y/n)" and waits for Y or N (a stop signal counts as Y).
bool askStopPrinting(PrintConsole& console);

// While the output takes no bytes (a reader that has stalled): looks for a stop signal and the stop
// request as the end of a row does, and answers whether the run is stopping. A stop found here
// ends the run at the end of the row.
bool stopWhileStalled(PrintJob& job);

// Whether a stop signal has come that the run has not obeyed yet; it then counts as a confirmed
// stop, once. Only a flag is read: cheap enough for every row.
inline bool takeStopSignal(PrintJob& job) {
  if (job.stopSignalTaken || !job.console.stopSignalled()) return false;
  job.stopSignalTaken = true;
  return true;
}

// At the end of the countdown: starts the next one, and answers whether the time has come to look
// for input.
bool pollTimeCome(PrintJob& job);
// Whether the time has come to look for input: cheap enough to call after every byte. A stop
// signal is seen at every countdown, without waiting for the clock, so that what is sent after
// it is bounded by bytes and rows, not by the machine's speed.
inline bool stopPollDue(PrintJob& job) {
  return --job.pollCountdown <= 0 && pollTimeCome(job);
}

}  // namespace vellip

// The file reader and column filler.
#include "engine/file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/byte_scan.h"
#include "engine/heading_format.h"
#include "engine/print_job.h"
#include "engine/sheet_composer.h"
#include "highlight/run_highlighter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "records/print_settings.h"
#include "text/cp437.h"
#include "text/terminal_looks.h"
#include "text/utf8.h"
#include "text/visible_text.h"
#include "text/windows1252.h"

namespace vellip {
namespace {

constexpr std::size_t InputBufferSize = 1 << 16;
// The bytes the reader interprets, the zero byte among them; every other byte is ordinary.
constexpr std::uint32_t InterpretedBytes = controlBit(0) | controlBit('\b') | controlBit('\t') |
                                           controlBit('\n') | controlBit('\f') | controlBit('\r') |
                                           controlBit(26);

constexpr unsigned char Escape = 27;

// How many of the `count` bytes from `p` are zero.
std::size_t zeroRun(const unsigned char* p, std::size_t count) {
  static constexpr unsigned char Zeros[4096] = {};
  std::size_t run = 0;
  while (count - run >= sizeof Zeros && std::memcmp(p + run, Zeros, sizeof Zeros) == 0) run += sizeof Zeros;
  while (run < count && p[run] == 0) ++run;
  return run;
}

// Lines crowded with overprint passes and backspaces can fill the store before the sheet is
// full. Then the sheet is printed early with the lines before the current one, and the current
// line goes on at the top of the next sheet; a single line larger than the store loses what
// does not fit. Answers whether there is room now.
bool makeRoom(PrintJob& job, const PrintOption& option) {
  if (job.lineIndex == 0) return false;
  std::string current(job.lineTable[job.lineIndex], job.writePos);
  const std::int32_t linePos = job.linePos;  // the line goes on where it stands
  const int prefixBytes = job.prefixBytes, textStart = job.textStart;
  const std::ptrdiff_t blankEnd = job.blankEnd;
  const std::int32_t blankPos = job.blankPos;
  const TextLook rowLook = job.rowLook;
  const bool holdsLooks = job.storeHoldsLooks;
  job.lineTable[job.lineIndex] = EmptyLine;
  job.storeHoldsPasses = true;  // the last line printed ends at its 0 byte, not where this one starts
  printSheet(job, option);
  if (job.stopRequested == StopState::DuringOutput) return false;
  job.linePos = linePos;
  std::ptrdiff_t room = std::max<std::ptrdiff_t>(storeRoom(job), 0);
  std::size_t keep = std::min(current.size(), static_cast<std::size_t>(room));
  std::memcpy(job.writePos, current.data(), keep);
  job.writePos += keep;
  job.storeHoldsPasses = true;  // the line carried over may hold passes
  job.prefixBytes = std::min(prefixBytes, static_cast<int>(keep));
  job.textStart = textStart;
  job.rowLook = rowLook;
  job.storeHoldsLooks = holdsLooks;
  if (blankEnd <= static_cast<std::ptrdiff_t>(keep)) {
    job.blankEnd = blankEnd;
    job.blankPos = blankPos;
  }
  return storeRoom(job) > 0;
}

// Stores one byte as it is, when the store has or can make room for it.
bool storeByte(PrintJob& job, const PrintOption& option, char byte) {
  if (!storeHasRoom(job) && !makeRoom(job, option)) return false;
  *job.writePos++ = byte;
  job.storeHoldsPasses |= byte == '\r' || byte == '\b' || byte == '\0';
  return true;
}

// What is stored from `from` over `count` positions covers the wide characters that started there.
void coverWideStarts(PrintJob& job, std::int32_t from, std::int32_t count) {
  if (job.wideMarked) std::fill_n(job.wideStarts.begin() + from, count, 0);
}

// A character stored from `from` over `width` positions; a wide one is marked where it starts.
void markStored(PrintJob& job, std::int32_t from, int width) {
  coverWideStarts(job, from, width);
  if (width != 2) return;
  if (job.wideStarts.empty()) job.wideStarts.resize(static_cast<std::size_t>(job.columnWidth));
  job.wideStarts[static_cast<std::size_t>(from)] = 1;
  job.wideMarked = true;
}

void storeLook(PrintJob& job, const PrintOption& option, const TextLook& look) {
  char bytes[LookMarkBytes];
  encodeLook(look, bytes);
  for (char byte : bytes) storeByte(job, option, byte);
  job.rowLook = look;
  job.storeHoldsLooks = true;
}

// Before text is stored on the row: the look of the text, when the row has another.
void openLook(PrintJob& job, const PrintOption& option) {
  if (job.rowLook != job.look) storeLook(job, option, job.look);
}

// Stores bytes that take `width` positions in front of the row's text: at once when they fit in
// the store, else one by one.
void storePrefix(PrintJob& job, const PrintOption& option, std::string_view bytes, int width) {
  if (storeRoom(job) >= static_cast<std::ptrdiff_t>(bytes.size())) {
    std::memcpy(job.writePos, bytes.data(), bytes.size());
    job.writePos += bytes.size();
  } else {
    for (char byte : bytes) storeByte(job, option, byte);
  }
  job.prefixBytes += static_cast<int>(bytes.size());
  job.linePos += width;
  job.textStart = job.linePos;
}

// The first byte of a line that waits for its number: the number goes in front of it.
void storeLineNumber(PrintJob& job, const PrintOption& option) {
  if (!job.numberPending) return;
  job.numberPending = false;
  const std::string_view text = job.lineNumber.text();
  storePrefix(job, option, text, static_cast<int>(text.size()));
}

// A line of the file ends: the next one is counted, whether or not it is printed.
void nextLineNumber(PrintJob& job) {
  if (job.numberWidth == 0) return;
  job.lineNumber.countUp();
  job.numberPending = true;
}

// A continuation row begins with the mark, then blanks as wide as the number field.
void startContinuation(PrintJob& job, const PrintOption& option) {
  const int marked = job.wrapMark.empty() ? 0 : 1;
  const int width = job.numberWidth > 0 ? job.numberWidth + 1 : marked;
  if (width == 0) return;
  char prefix[32];  // a mark of up to 3 bytes, and the field of up to 19 digits and its blank
  const std::size_t markBytes = job.wrapMark.size(), blanks = static_cast<std::size_t>(width - marked);
  std::memcpy(prefix, job.wrapMark.data(), markBytes);
  std::memset(prefix + markBytes, ' ', blanks);
  storePrefix(job, option, {prefix, markBytes + blanks}, width);
}

// For a split at words: the bytes after the row's last blank, when that blank stands in the last
// third of the column; they are taken off the row, to go on the next one. Their positions are
// left in `width`.
// It goes only when it fits in `room` positions.
std::string takeLastWord(PrintJob& job, int room, std::int32_t& width) {
  width = 0;
  if (printSettings.splitAt != AtWords || job.blankEnd < 0 || job.blankPos * 3 <= job.columnWidth * 2 ||
      job.linePos - job.blankPos > room)
    return {};
  char* from = job.lineTable[job.lineIndex] + job.blankEnd;
  std::string word(from, job.writePos);
  job.writePos = from;
  width = job.linePos - job.blankPos;
  return word;
}

// A blank stored at the end of the row: the place a split at words may break.
void noteBlank(PrintJob& job) {
  job.blankEnd = job.writePos - job.lineTable[job.lineIndex];
  job.blankPos = job.linePos;
  job.blankLook = job.rowLook;
}

// Stores the bytes of one character of `width` positions under the column width rule: a
// character that would stand across the edge of the column goes whole to the next line (long
// lines split) or is dropped with the rest of the line (cut), never in part.
void storeCharacter(std::string_view bytes, int width, PrintJob& job, const PrintOption& option) {
  if (job.stopRequested == StopState::DuringOutput) return;
  storeLineNumber(job, option);
  constexpr std::int32_t Last = std::numeric_limits<std::int32_t>::max();
  const std::int32_t from = job.linePos;
  job.linePos = job.linePos <= Last - width ? job.linePos + width : Last;
  if (job.linePos <= job.columnWidth) {
    openLook(job, option);
    markStored(job, from, width);
    for (char byte : bytes) storeByte(job, option, byte);
    if (bytes.size() == 1 && bytes[0] == ' ' && printSettings.splitAt == AtWords) noteBlank(job);
    return;
  }
  const int continuation = job.numberWidth > 0 ? job.numberWidth + 1 : job.wrapMark.empty() ? 0 : 1;
  if (!printSettings.splitLongLines || width > job.columnWidth - continuation) return;
  job.linePos = from;
  // Split at words, a blank past the edge is where the row breaks: the row keeps its last word,
  // and the blank is not carried.
  const bool breaksAtBlank = printSettings.splitAt == AtWords && bytes == " ";
  const TextLook lookAtEnd = job.rowLook, wordLook = job.blankLook;
  std::int32_t wordWidth = 0;
  const std::string word =
      breaksAtBlank ? std::string() : takeLastWord(job, job.columnWidth - continuation - width, wordWidth);
  endLine(job);
  if (job.lineIndex == job.slots) {
    printSheet(job, option);
    if (job.stopRequested == StopState::DuringOutput) return;
  }
  job.linePos = 0;
  startContinuation(job, option);
  if (breaksAtBlank) return;
  if (!word.empty()) {
    if (wordLook != TextLook{}) storeLook(job, option, wordLook);
    for (char byte : word) storeByte(job, option, byte);
    job.rowLook = lookAtEnd;
  }
  openLook(job, option);
  markStored(job, job.linePos + wordWidth, width);
  for (char byte : bytes) storeByte(job, option, byte);
  job.linePos += wordWidth + width;
}

// A mark of no width joins the character stored just before it on the line when code page 437
// has the two as one character; otherwise it is dropped.
void combineWithLast(char32_t mark, PrintJob& job) {
  if (job.linePos == 0 || job.linePos > job.columnWidth || job.writePos == job.lineTable[job.lineIndex])
    return;
  auto& last = reinterpret_cast<unsigned char&>(job.writePos[-1]);
  if (last < ' ') return;  // a backspace, a carriage return, a control byte
  if (std::uint8_t joined = unicodeToCp437(combine(last < 0x80 ? last : cp437ToUnicode(last), mark)))
    last = joined;
}

// A character of a UTF-8 file. A page printer takes it as it is. A printer takes code page 437:
// its byte there, or a "?" for each position it takes, so that the columns stay in line.
void storeUnicode(char32_t c, PrintJob& job, const PrintOption& option) {
  if (job.dialect.text == TextEncoding::Utf8) {
    std::string bytes;
    appendUtf8(bytes, c);
    return storeCharacter(bytes, charWidth(c), job, option);
  }
  if (std::uint8_t byte = unicodeToCp437(c)) return storeChar(byte, job, option);
  int width = charWidth(c);
  if (width == 0) return combineWithLast(c, job);
  storeCharacter(std::string_view("??", 2).substr(0, static_cast<std::size_t>(width)), width, job, option);
}

// A zero byte is stored without taking a position; it ends the printed text of its line. One
// zero stands for any run of them, so that a long run costs one byte of the store.
void storeZero(PrintJob& job, const PrintOption& option) {
  storeLineNumber(job, option);
  if (job.writePos > job.lineTable[job.lineIndex] && job.writePos[-1] == '\0') return;
  storeByte(job, option, '\0');
}

// The blanks of a tab, at once when they fit on the line and in the store, else one by one
// under the column width rule.
void storeTab(PrintJob& job, const PrintOption& option) {
  storeLineNumber(job, option);
  const int blanks = printSettings.tabWidth - (job.linePos - job.textStart) % printSettings.tabWidth;
  if (job.linePos <= job.columnWidth - blanks) openLook(job, option);
  if (job.stopRequested != StopState::DuringOutput && job.linePos <= job.columnWidth - blanks &&
      storeRoom(job) >= blanks) {
    coverWideStarts(job, job.linePos, blanks);
    std::memset(job.writePos, ' ', static_cast<std::size_t>(blanks));
    job.writePos += blanks;
    job.linePos += blanks;
    if (printSettings.splitAt == AtWords) noteBlank(job);
    return;
  }
  for (int left = blanks; left > 0; --left) storeChar(' ', job, option);
}

// A formfeed moves on to the top of the next column; the rows skipped print blank.
void startNewColumn(PrintJob& job) {
  *job.writePos++ = '\0';
  advanceToNextColumn(job);
  job.lineTable[job.lineIndex] = job.writePos;
  job.linePos = 0;
  clearWideStarts(job);
  startRow(job);
}

// The open file, read in large blocks and handed out byte by byte with one byte of push-back.
// It keeps count of the text it leaves out: the lines a zero byte cuts, the bytes after a Ctrl-Z.
class InputFile {
 public:
  // `looks`: terminal sequences in the text set looks (the setting, or a file highlighted). The
  // text is read from `highlighted` when the file is highlighted, else from `in`.
  InputFile(std::FILE* in, TextSource* highlighted, bool looks)
      : in_(in), highlighted_(highlighted), looks_(looks) {
    std::setvbuf(in, nullptr, _IONBF, 0);
  }
  bool looks() const { return looks_; }
  // The next byte, or -1 at the end of the file.
  int next() {
    if (at_ == size_ && !refill()) return -1;
    return data_[at_++];
  }
  void pushBack() { --at_; }
  // The bytes read but not yet handed out.
  unsigned char* begin() { return data_ + at_; }
  const unsigned char* end() const { return data_ + size_; }
  void skipTo(const unsigned char* at) { at_ = static_cast<std::size_t>(at - data_); }
  // Where the next byte stands in the file.
  std::int64_t offset() const { return blockStart_ + static_cast<std::int64_t>(at_); }
  // The end of the input stays the end: a terminal's Ctrl-D ends it once, as it ends cat.
  bool refill() {
    blockStart_ += static_cast<std::int64_t>(size_);
    at_ = 0;
    if (highlighted_ != nullptr) {
      size_ = highlighted_->read(reinterpret_cast<char*>(data_), InputBufferSize);
    } else {
      size_ = std::feof(in_) != 0 ? 0 : std::fread(data_, 1, InputBufferSize, in_);
    }
    return size_ > 0;
  }
  bool failed() const { return std::ferror(in_) != 0; }

  // How bytes 128 to 255 are read: as UTF-8 when the setting says so or, left open, when the
  // first block is valid UTF-8; as Windows-1252 when the setting says so, or, left open, for the
  // page printer when the first block does not look like code page 437 (a printer takes the
  // file's own bytes then, as ever); else as code page 437.
  void chooseEncoding(std::int16_t setting, TextEncoding printerText) {
    guessed_ = setting == AutoEncoding;
    latin1_ = setting == Latin1Encoding;
    pagePrinter_ = printerText == TextEncoding::Utf8;
    if (setting == Utf8Encoding) {
      utf8_ = true;
    } else if (guessed_) {
      refill();
      utf8_ = isUtf8({reinterpret_cast<const char*>(data_), size_}, size_ == InputBufferSize);
      if (!utf8_) guessSingleByteSet(data_);
    }
  }
  bool utf8() const { return utf8_; }
  bool latin1() const { return latin1_; }
  // After an invalid sequence a file whose encoding was guessed takes single bytes from there on,
  // their set chosen from the rest of the block after the sequence.
  void invalidSequence() {
    if (!utf8_ || !guessed_) return;
    utf8_ = false;
    guessSingleByteSet(begin());
  }

  // A run of zero bytes from `from` to the next byte: it cuts its line when text follows it there.
  void zeroRun(std::int64_t from) {
    if (cutFrom_ < 0 || cutFrom_ == from) cutFrom_ = offset();
  }
  // The line ends at the byte at `at` (or the text ends there).
  void lineEnds(std::int64_t at) {
    if (cutFrom_ >= 0 && cutFrom_ != at) ++linesCut_;
    cutFrom_ = -1;
  }
  // The text ends at the Ctrl-Z just read: the bytes after it are counted, the rest of a file
  // from its size, the rest of a pipe (or of a highlighted text, whose size is not the file's) read
  // to its end (a terminal's only as far as was typed). A stop signal while a pipe is read stops
  // the run as it would the reading of text.
  void endOfText(PrintJob& job) {
    const std::int64_t at = offset() - 1;  // in what is read: a highlighted text's looks are not the file's
    endOfText_ = at - (highlighted_ != nullptr ? highlighted_->looksRead() : 0);
    lineEnds(at);
    std::int64_t read = blockStart_ + static_cast<std::int64_t>(size_);
    if (std::optional<std::int64_t> size = highlighted_ ? std::nullopt : regularFileSize(in_)) {
      read = std::max(*size, read);
    } else if (!isTerminal(in_)) {
      while (refill()) {
        if (takeStopSignal(job)) {
          job.stopRequested = StopState::WhileReading;
          return;
        }
      }
      read = blockStart_;
    }
    bytesAfterEnd_ = read - at - 1;
  }
  TextLeftOut leftOut(const std::string& file) const {
    const bool bytesAfter = endOfText_ >= 0 && bytesAfterEnd_ > 0;
    return {.file = file,
            .endOfText = bytesAfter ? endOfText_ : -1,
            .bytesAfterEnd = bytesAfter ? bytesAfterEnd_ : 0,
            .linesCut = linesCut_};
  }

 private:
  // Windows-1252 for the page printer, unless the bytes from `from` to the end of the block look
  // like code page 437.
  void guessSingleByteSet(const unsigned char* from) {
    latin1_ = pagePrinter_ &&
              !looksLikeCp437({reinterpret_cast<const char*>(from), static_cast<std::size_t>(end() - from)});
  }

  std::FILE* in_;
  TextSource* highlighted_;
  bool looks_;
  unsigned char data_[InputBufferSize];
  std::size_t at_ = 0, size_ = 0;
  std::int64_t blockStart_ = 0;  // where the block stands in the file
  bool utf8_ = false, guessed_ = false, latin1_ = false, pagePrinter_ = false;
  // Where the first run of zero bytes of the current line ends (-1: none), the lines cut so far,
  // where a Ctrl-Z ended the text (-1: none) and how many bytes followed it.
  std::int64_t cutFrom_ = -1, linesCut_ = 0, endOfText_ = -1, bytesAfterEnd_ = 0;
};

// A run of zero bytes from `from` on, just read, stored as one. It cuts the printed text of its line,
// unless the line has gone past the column's edge and is cut there already.
void storeZeros(InputFile& in, std::int64_t from, PrintJob& job, const PrintOption& option) {
  if (job.linePos <= job.columnWidth) in.zeroRun(from);
  storeZero(job, option);
}

// A byte of a file that is not read as UTF-8, in the character set chosen for it.
void storeSingleByte(unsigned char byte, const InputFile& in, PrintJob& job, const PrintOption& option) {
  if (byte >= 0x80 && in.latin1()) return storeUnicode(windows1252ToUnicode(byte), job, option);
  storeChar(byte, job, option);
}

// A character of a UTF-8 file, from its first byte on. The bytes of an invalid sequence are each
// taken as a single byte, and the byte that broke it is read again.
void readUtf8Char(int lead, InputFile& in, PrintJob& job, const PrintOption& option) {
  const unsigned char* start = in.begin() - 1;  // where the lead byte was read
  Utf8Char whole =
      decodeUtf8({reinterpret_cast<const char*>(start), static_cast<std::size_t>(in.end() - start)});
  if (whole.length > 0) {  // as a rule the sequence is whole in the block
    in.skipTo(start + whole.length);
    return storeUnicode(whole.code, job, option);
  }
  char bytes[4] = {static_cast<char>(lead)};
  int length = utf8SequenceLength(static_cast<unsigned char>(lead)), got = 1;
  while (got < length) {
    int next = in.next();
    if (next == -1) break;
    if ((next & 0xC0) != 0x80) {
      in.pushBack();
      break;
    }
    bytes[got++] = static_cast<char>(next);
  }
  Utf8Char c = decodeUtf8({bytes, static_cast<std::size_t>(got)});
  if (c.length > 0 && c.length == got) return storeUnicode(c.code, job, option);
  in.invalidSequence();
  for (int i = 0; i < got; ++i) storeSingleByte(static_cast<unsigned char>(bytes[i]), in, job, option);
}

// A carriage return before a line feed ends the line; before any other byte it starts an
// overprint pass over the same line.
// A pass starts again after the row's number or mark.
void carriageReturn(InputFile& in, PrintJob& job, const PrintOption& option) {
  int next = in.next();
  if (next == '\n') {
    in.lineEnds(in.offset() - 2);
    if (job.numberPending && printSettings.printBlankLines) storeLineNumber(job, option);
    job.linePos = 0;
    clearWideStarts(job);
    endLine(job);
    nextLineNumber(job);
    return;
  }
  if (next != -1) in.pushBack();
  storeLineNumber(job, option);
  job.linePos = 0;
  clearWideStarts(job);
  job.blankEnd = -1;
  job.rowLook = {};  // the composer ends each pass's look
  storeByte(job, option, '\r');
  if (job.textStart == 0) return;
  for (int i = 0; i < job.textStart; ++i) storeByte(job, option, ' ');
  job.linePos = job.textStart;
}

// A backspace steps back one character: over both positions of a wide one, with a backspace for
// each, as the printer moves back a cell for each.
void backspace(PrintJob& job, const PrintOption& option) {
  storeLineNumber(job, option);
  const std::int32_t start = job.linePos - 2;
  const bool wide = job.wideMarked && start >= 0 && start < job.columnWidth &&
                    job.wideStarts[static_cast<std::size_t>(start)] != 0;
  for (int step = wide ? 2 : 1; step > 0 && job.linePos > job.textStart && storeByte(job, option, '\b');
       --step)
    --job.linePos;
}

// A control sequence after ESC [ takes no position; a rendition changes the look. A byte that
// cannot stand in it ends it and is read again.
void readControlSequence(InputFile& in, PrintJob& job) {
  ControlSequence sequence;
  for (int byte; (byte = in.next()) != -1;) {
    const SequenceStep step = sequence.take(static_cast<unsigned char>(byte));
    if (step == SequenceStep::Ended) return sequence.applyTo(job.look);
    if (step == SequenceStep::Broken) return in.pushBack();
  }
}

// An operating system command after ESC ] prints nothing.
void skipOperatingSystemCommand(InputFile& in) {
  OperatingSystemCommand command;
  for (int byte; (byte = in.next()) != -1;) {
    const SequenceStep step = command.take(static_cast<unsigned char>(byte));
    if (step == SequenceStep::Ended) return;
    if (step == SequenceStep::Broken) return in.pushBack();
  }
}

// With terminal looks read, the sequences of a terminal take no position: control sequences
// (looks, cursor moves) and operating system commands, which no printer language uses. Any other
// escape prints as before, the ESC as a character: a printer's own codes in the text (ESC E,
// PCL's ESC ( s 3 B, ESC/P2's ESC ( U) reach the printer byte for byte.
void readEscape(InputFile& in, PrintJob& job, const PrintOption& option) {
  const int next = in.next();
  if (next == '[') return readControlSequence(in, job);
  if (next == ']') return skipOperatingSystemCommand(in);
  if (next != -1) in.pushBack();
  storeChar(Escape, job, option);
}

// Handles one byte of the file; answers false at the end-of-text mark.
bool handleByte(int byte, InputFile& in, PrintJob& job, const PrintOption& option) {
  switch (byte) {
    case '\b':
      backspace(job, option);
      break;
    case '\t':
      storeTab(job, option);
      break;
    case '\n':
      in.lineEnds(in.offset() - 1);
      if (job.numberPending && printSettings.printBlankLines) storeLineNumber(job, option);
      endLine(job);
      job.linePos = 0;
      nextLineNumber(job);
      break;
    case '\f':
      if (printSettings.formfeeds == StartNewColumn) {
        in.lineEnds(in.offset() - 1);
        startNewColumn(job);
      }
      break;
    case '\r':
      carriageReturn(in, job, option);
      break;
    case 26:
      in.endOfText(job);
      return false;
    case 0:
      storeZeros(in, in.offset() - 1, job, option);
      break;
    case Escape:
      if (!in.looks()) {
        storeChar(Escape, job, option);
        break;
      }
      readEscape(in, job, option);
      break;
    default:
      if (byte >= 0x80 && in.utf8()) {
        readUtf8Char(byte, in, job, option);
      } else {
        storeSingleByte(static_cast<unsigned char>(byte), in, job, option);
      }
  }
  return true;
}

// A run of zero bytes at the start of the block is stored as one; it counts towards the next poll.
void storeZeroRun(InputFile& in, PrintJob& job, const PrintOption& option, std::ptrdiff_t fit) {
  unsigned char* p = in.begin();
  std::size_t run = zeroRun(p, static_cast<std::size_t>(fit));
  const std::int64_t from = in.offset();
  job.pollCountdown -= static_cast<int>(run);
  in.skipTo(p + run);
  storeZeros(in, from, job, option);
}

// The bytes that are not ordinary, each one character of one position that is stored as it is: in
// a UTF-8 or Latin-1 file, or for a printer that takes UTF-8, only ASCII is ordinary.
ByteSet plainBytes(const InputFile& in, const PrintJob& job) {
  const std::uint32_t interpreted = InterpretedBytes | (in.looks() ? controlBit(Escape) : 0);
  return {interpreted, in.utf8() || in.latin1() || job.dialect.text == TextEncoding::Utf8};
}
// How many of the `count` bytes from `p` are ordinary.
std::size_t plainRun(const InputFile& in, const PrintJob& job, const unsigned char* p, std::size_t count) {
  return spanOutside(p, count, static_cast<std::size_t>(in.end() - p), plainBytes(in, job));
}

// Past the column width of a line that is cut, the run of ordinary bytes at the start of the block
// only moves the position on, as storeChar would one by one; they count towards the next poll.
void skipCutBytes(InputFile& in, PrintJob& job, std::ptrdiff_t fit) {
  unsigned char* p = in.begin();
  std::size_t plain = plainRun(in, job, p, static_cast<std::size_t>(fit));
  constexpr std::int32_t Last = std::numeric_limits<std::int32_t>::max();
  job.linePos +=
      static_cast<std::int32_t>(std::min<std::size_t>(plain, static_cast<std::size_t>(Last - job.linePos)));
  job.pollCountdown -= static_cast<int>(plain);
  in.skipTo(p + plain);
}

// The last blank of a run of plain bytes about to be stored at the end of the row.
void noteLastBlank(PrintJob& job, const unsigned char* p, std::size_t count) {
  const void* blank = memrchr(p, ' ', count);
  if (blank == nullptr) return;
  const auto offset = static_cast<const unsigned char*>(blank) + 1 - p;
  job.blankEnd = job.writePos - job.lineTable[job.lineIndex] + offset;
  job.blankPos = job.linePos + static_cast<std::int32_t>(offset);
  job.blankLook = job.rowLook;
}

// Stores the run of ordinary bytes at the start of the block that fits on the current line
// without a split, as storeChar would one by one, or a run of zero bytes; they count towards the
// next stop poll.
void storePlainBytes(InputFile& in, PrintJob& job, const PrintOption& option) {
  unsigned char* p = in.begin();
  std::ptrdiff_t fit = std::min<std::ptrdiff_t>(in.end() - p, job.pollCountdown - 1);
  if (fit <= 0) return;
  if (*p == 0) return storeZeroRun(in, job, option, fit);
  if ((job.numberPending || job.rowLook != job.look) && !inSet(plainBytes(in, job), *p)) {
    storeLineNumber(job, option);
    if (job.linePos < job.columnWidth) openLook(job, option);
  }
  if (job.linePos >= job.columnWidth && !printSettings.splitLongLines) return skipCutBytes(in, job, fit);
  fit = std::min<std::ptrdiff_t>({fit, storeRoom(job), job.columnWidth - job.linePos});
  if (fit <= 0) return;
  std::size_t plain = plainRun(in, job, p, static_cast<std::size_t>(fit));
  coverWideStarts(job, job.linePos, static_cast<std::int32_t>(plain));
  if (printSettings.splitAt == AtWords) noteLastBlank(job, p, plain);
  std::memcpy(job.writePos, p, plain);
  job.writePos += plain;
  job.linePos += static_cast<std::int32_t>(plain);
  job.pollCountdown -= static_cast<int>(plain);
  in.skipTo(p + plain);
}

// Stores the plain lines at the start of the block, most lines of any text: ordinary bytes that fit
// the column, the store and the countdown to the next poll, then a line end, with no look to go in
// front; `Numbered`, each line waits for its number. Each is stored, ended and counted as
// storePlainBytes and handleByte would, without their questions for every byte: the last blank and
// the wide characters of a line that ends matter no more.
template <bool Numbered>
void storePlainLinesOf(InputFile& in, PrintJob& job, const PrintOption& option) {
  const ByteSet ordinary = plainBytes(in, job);
  unsigned char* p = in.begin();
  const unsigned char* const end = in.end();
  // After a line end the next line waits for its number, and its row starts in the printer's look.
  const bool nextLinesPlain = (Numbered || job.numberWidth == 0) && job.look == TextLook{};
  do {
    const auto numberBytes = Numbered ? static_cast<std::ptrdiff_t>(job.lineNumber.text().size()) : 0;
    const std::ptrdiff_t most =
        std::min<std::ptrdiff_t>({job.pollCountdown - 2, storeRoom(job) - numberBytes,
                                  job.columnWidth - job.linePos - numberBytes, end - p - 1});
    if (most < 0 || job.storeEnd - job.writePos < numberBytes + most + 32) break;
    char* text = job.writePos;
    if (Numbered) {  // an empty line that is dropped takes its number with it
      job.lineNumber.copyTo(text);
      text += numberBytes;
    }
    const std::size_t length =
        copyOutside(reinterpret_cast<unsigned char*>(text), p, static_cast<std::size_t>(most) + 1,
                    static_cast<std::size_t>(end - p), ordinary);
    if (length > static_cast<std::size_t>(most) || p[length] != '\n') break;
    job.prefixBytes += static_cast<int>(numberBytes);  // numberPending stays: the next line waits too
    job.writePos = text + length;
    job.pollCountdown -= static_cast<int>(length) + 1;
    p += length + 1;
    endLine(job);
    job.linePos = 0;
    nextLineNumber(job);
    if (job.lineIndex == job.slots) printSheet(job, option);
  } while (nextLinesPlain && job.stopRequested == StopState::Clear);
  in.skipTo(p);
}

void storePlainLines(InputFile& in, PrintJob& job, const PrintOption& option) {
  if (job.rowLook != job.look) return;
  if (job.numberPending) return storePlainLinesOf<true>(in, job, option);
  storePlainLinesOf<false>(in, job, option);
}

void readText(InputFile& in, PrintJob& job, const PrintOption& option) {
  in.chooseEncoding(printSettings.fileEncoding, job.dialect.text);
  // Plain lines are taken whole where a line starts; the rest of a line that holds a byte to
  // interpret goes on byte by byte, so that no run of it is searched twice.
  bool lineStarts = true;
  while (job.stopRequested == StopState::Clear) {
    if (lineStarts) {
      storePlainLines(in, job, option);
      if (job.stopRequested != StopState::Clear) return;
    }
    storePlainBytes(in, job, option);
    int byte = in.next();
    if (byte == -1) return in.lineEnds(in.offset());
    lineStarts = byte == '\n';
    bool more = handleByte(byte, in, job, option);
    if (job.stopRequested == StopState::Clear && stopPollDue(job) && pollStopRequest(job)) {
      job.stopRequested = StopState::WhileReading;
    }
    if (job.lineIndex == job.slots && job.stopRequested == StopState::Clear) printSheet(job, option);
    if (!more) return;
  }
}

void applyStartFiles(PrintJob& job, const PrintOption& option) {
  if (printSettings.startFiles == NewColumn) {
    ++job.writePos;
    advanceToNextColumn(job);
    job.lineTable[job.lineIndex] = job.writePos;
    *job.writePos = '\0';
    job.linePos = 0;
    clearWideStarts(job);
    startRow(job);
    if (job.lineIndex == job.slots) printSheet(job, option);
  } else if (printSettings.startFiles == NewSheet && storeHoldsText(job)) {
    printSheet(job, option);
  }
}

void reportFileTrouble(PrintJob& job, const std::string& alert) {
  job.console.showAlert(alert.c_str());
  job.troubleReported = true;
}

// The current file as the headings and its label name it, and its date.
void nameFile(PrintJob& job, const DateTime& filed) {
  job.file.name = printerName(job, job.filePath);
  const std::size_t slash = job.filePath.rfind('/');
  job.file.baseName =
      slash == std::string::npos ? job.file.name : printerName(job, job.filePath.substr(slash + 1));
  const DateText date = dateText(filed, printSettings.dateFormat);
  job.file.date = printerText(job, date.date);
  job.file.time = printerText(job, date.time);
  job.file.labelDate = date.date + " " + date.time;
}

// Whether the file about to start gets a row naming it: unless it starts a sheet whose heading
// names it, as each file does that starts a sheet of its own.
bool fileGetsLabel(const PrintJob& job) {
  return job.labelsFiles &&
         !(printSettings.sheetHeadings && printSettings.startFiles == NewSheet && !storeHoldsText(job));
}

// The label's text within the column: a rule, the name (bold on pages) and the date, the rule to
// the column's end; the name loses its left when the column has no room. In UTF-8.
struct LabelText {
  std::string before, name, after;
};
LabelText labelText(const PrintJob& job) {
  const bool pages = job.dialect.text == TextEncoding::Utf8;
  const std::string rule = pages ? "\u2500" : "-";
  const std::string date = "  " + job.file.labelDate;
  const std::string name = nameAsUtf8(visibleText(job.filePath));
  const int room = job.columnWidth - 4 - textWidth(date);  // the rule's 3 and a blank after
  LabelText label{rule + rule + rule + " ", room > 3 ? cutFromLeft(name, static_cast<std::size_t>(room)) : "",
                  date + " "};
  const int width = 4 + textWidth(label.name) + textWidth(label.after);
  for (int at = width; at < job.columnWidth; ++at) label.after += rule;
  return label;
}

// Stores a part of the label, of UTF-8, in the printer's character set; it takes the positions of
// its characters.
void storeLabelPart(PrintJob& job, const PrintOption& option, const std::string& text) {
  const std::string bytes = printerText(job, text);
  for (char byte : bytes) storeByte(job, option, byte);
  job.linePos += textWidth(text);
}

// Before the file about to start is named: a row for its label, where it gets one. A line the file
// before left open is ended, and a label that would stand on a column's last row goes to the top
// of the next, with the file's first line; a sheet this fills is the file before's.
void makeRoomForLabel(PrintJob& job, const PrintOption& option) {
  job.labelPending = fileGetsLabel(job);
  if (!job.labelPending) return;
  if (job.writePos > job.lineTable[job.lineIndex]) endLine(job);
  if (job.lineIndex < job.slots && job.linesPerColumn > 1 &&
      job.lineIndex % job.linesPerColumn == job.linesPerColumn - 1)
    startNewColumn(job);
  if (job.lineIndex == job.slots) printSheet(job, option);
  job.linePos = 0;
}

// The row that names a file where it starts, before its first line.
void storeFileLabel(PrintJob& job, const PrintOption& option) {
  if (!job.labelPending || job.stopRequested == StopState::DuringOutput) return;
  job.labelPending = false;
  const LabelText label = labelText(job);
  const bool pages = job.dialect.looks == LookCodes::TerminalSequences;
  storeLabelPart(job, option, label.before);
  if (pages) storeLook(job, option, {.bold = true});
  storeLabelPart(job, option, label.name);
  if (pages) storeLook(job, option, {});
  storeLabelPart(job, option, label.after);
  endLine(job);
  job.linePos = 0;
  if (job.lineIndex == job.slots) printSheet(job, option);
}

// A numbered file starts on a row of its own: a line the file before left open without a line end
// is ended, which may end the sheet.
void endOpenLine(PrintJob& job, const PrintOption& option) {
  if (job.writePos > job.lineTable[job.lineIndex]) {
    endLine(job);
    job.linePos = 0;
    if (job.lineIndex == job.slots) printSheet(job, option);
  }
}

// A file's numbers start at 1.
void startNumbering(PrintJob& job) {
  job.lineNumber.start(job.numberWidth);
  job.numberPending = true;
}

// Reads the open file (standard input unless `ahead`, which the run's highlighter has read ahead)
// into the store, then applies the Start files setting.
bool printOpenFile(PrintJob& job, const PrintOption& option, std::FILE* in, bool ahead) {
  if (job.console.showsMessages()) {
    job.console.showPrompt((visibleText(job.filePath) + ":").c_str());
    job.console.showMessage(("Building " + std::to_string(job.sheetNumber + 1)).c_str());
  }
  job.console.showProgress(job.filePath, job.sheetNumber + 1, job.sheetsSent);
  // Numbers start on a row of their own, which may end the sheet: the file starts after that.
  if (job.numberWidth > 0) endOpenLine(job, option);
  if (job.fileStarts) {
    job.output.flush();
    job.fileStarts(job.filePath);
  }
  storeFileLabel(job, option);
  if (job.numberWidth > 0) startNumbering(job);
  job.look = {};  // every file starts in the printer's own look
  const std::unique_ptr<TextSource> highlighted =
      job.highlighter != nullptr ? job.highlighter->open(job.filePath, in, ahead) : nullptr;
  auto input =
      std::make_unique<InputFile>(in, highlighted.get(), printSettings.terminalLooks != 0 || highlighted);
  readText(*input, job, option);
  *job.writePos = '\0';
  if (input->failed()) reportFileTrouble(job, "Can't read all of file " + messageName(job.filePath));
  if (const TextLeftOut leftOut = input->leftOut(job.filePath);
      job.stopRequested == StopState::Clear && (leftOut.endOfText >= 0 || leftOut.linesCut > 0))
    job.console.showTextLeftOut(leftOut);
  if (job.stopRequested != StopState::DuringOutput) applyStartFiles(job, option);
  return job.stopRequested != StopState::Clear;
}

}  // namespace

void storeChar(unsigned char byte, PrintJob& job, const PrintOption& option) {
  if (byte >= 0x80 && job.dialect.text == TextEncoding::Utf8) {
    std::string bytes;
    appendUtf8(bytes, cp437ToUnicode(byte));
    return storeCharacter(bytes, 1, job, option);
  }
  const char text = static_cast<char>(byte);
  storeCharacter({&text, 1}, 1, job, option);
}

std::vector<std::string> leftOutNotices(const TextLeftOut& leftOut) {
  const std::string name = messageName(leftOut.file) + ": ";
  std::vector<std::string> notices;
  if (leftOut.endOfText >= 0) {
    const bool one = leftOut.bytesAfterEnd == 1;
    notices.push_back(name + "its text ends at the Ctrl-Z at byte " + std::to_string(leftOut.endOfText) +
                      "; the " + std::to_string(leftOut.bytesAfterEnd) +
                      (one ? " byte after it is not printed." : " bytes after it are not printed."));
  }
  if (leftOut.linesCut > 0) {
    const bool one = leftOut.linesCut == 1;
    notices.push_back(name + std::to_string(leftOut.linesCut) +
                      (one ? " line is cut at a zero byte; the rest of it is not printed."
                           : " lines are cut at a zero byte; the rest of each is not printed."));
  }
  return notices;
}

std::string leftOutBrief(const TextLeftOut& leftOut, std::size_t room) {
  std::string text;
  if (leftOut.endOfText >= 0) {
    text = ": the " + std::to_string(leftOut.bytesAfterEnd) +
           (leftOut.bytesAfterEnd == 1 ? " byte" : " bytes") + " after the Ctrl-Z at byte " +
           std::to_string(leftOut.endOfText) + (leftOut.bytesAfterEnd == 1 ? " is" : " are") +
           " not printed.";
  } else {
    text = ": " + std::to_string(leftOut.linesCut) + (leftOut.linesCut == 1 ? " line is" : " lines are") +
           " cut at a zero byte.";
  }
  return cutFromLeft(visibleText(leftOut.file), room > text.size() ? room - text.size() : 0) + text;
}

std::string cantOpenAlert(int error, const std::string& path) {
  if (error == ENOENT) return "Can't find file " + messageName(path);
  return "Can't open file " + messageName(path) + ": " + std::strerror(error);
}

bool printFile(PrintJob& job, const PrintOption& option) {
  std::FILE* in = std::fopen(job.filePath.c_str(), "rb");
  if (in == nullptr) {
    reportFileTrouble(job, cantOpenAlert(errno, job.filePath));
    return job.stopRequested != StopState::Clear;
  }
  if (printSettings.sheetHeadings || job.shape.footerRows > 0 || job.labelsFiles) {
    std::optional<DateTime> filed = fileWriteTime(in);
    if (!filed) {
      std::fclose(in);
      reportFileTrouble(job, "Can't read the date of file " + messageName(job.filePath));
      return job.stopRequested != StopState::Clear;
    }
    makeRoomForLabel(job, option);
    nameFile(job, *filed);
  }
  bool stopped = printOpenFile(job, option, in, true);
  std::fclose(in);
  return stopped;
}

std::int64_t lineCount(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return 0;
  std::int64_t lines = 0;
  int last = '\n';
  auto buffer = std::make_unique<unsigned char[]>(InputBufferSize);
  for (std::size_t got; (got = std::fread(buffer.get(), 1, InputBufferSize, in)) > 0;) {
    const auto* stop = static_cast<const unsigned char*>(std::memchr(buffer.get(), 26, got));
    const std::size_t text = stop != nullptr ? static_cast<std::size_t>(stop - buffer.get()) : got;
    lines += static_cast<std::int64_t>(countByte(buffer.get(), text, '\n'));
    if (text > 0) last = buffer[text - 1];
    if (stop != nullptr) break;
  }
  std::fclose(in);
  return lines + (last != '\n' ? 1 : 0);
}

void prepareListing(PrintJob& job, std::int64_t mostLines) {
  if (printSettings.lineNumbers) {
    job.numberWidth = std::max(4, static_cast<int>(std::to_string(mostLines).size()));
    if (job.numberWidth + 1 >= job.columnWidth) job.numberWidth = 0;  // no room for any text
  }
  const bool marks = printSettings.wrapMark == MarkAlways ||
                     (printSettings.wrapMark == MarkWithNumbers && job.numberWidth > 0);
  if (marks && job.columnWidth >= 2)
    job.wrapMark = job.dialect.text == TextEncoding::Utf8 ? "\u21AA" : "\xAF";
}

void prepareHeadings(PrintJob& job, std::size_t fileCount) {
  const DateText printed = dateText(job.printedAt, printSettings.dateFormat);
  job.printedDate = printerText(job, printed.date);
  job.printedTime = printerText(job, printed.time);
  const bool labels = printSettings.fileLabels == LabelsOn ||
                      (printSettings.fileLabels == LabelsAuto && job.dialect.labelsFiles);
  job.labelsFiles = labels && fileCount > 1;
}

bool countsSheets(const PrintJob& job) {
  return (job.shape.headingRows > 0 && formatCountsSheets(job.headingFormat)) ||
         (job.shape.footerRows > 0 && formatCountsSheets(job.footerFormat));
}

bool printStandardInput(PrintJob& job, const PrintOption& option, std::FILE* in) {
  // A title given for the run names it everywhere: in the headings, the outline and the messages.
  job.filePath = printSettings.title[0] != '\0' ? printSettings.title
                 : job.origin.title.empty()     ? StandardInputName
                                                : job.origin.title;
  makeRoomForLabel(job, option);
  nameFile(job, job.origin.filed ? localDateTime(*job.origin.filed) : job.printedAt);
  return printOpenFile(job, option, in, false);
}

}  // namespace vellip

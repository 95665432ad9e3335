// The stream interpreter: a small state machine over the bytes, with a table of the ESC/P commands
// it knows and the PCL grammar of parameterized sequences.
#include "render/stream_interpreter.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "text/cp437.h"
#include "text/utf8.h"

namespace vellip {

constexpr std::uint8_t Esc = 27;

PrinterLanguage printerLanguageOf(std::string_view resetBytes) {
  return resetBytes.find("\033E") != std::string_view::npos ? PrinterLanguage::Pcl : PrinterLanguage::Escp;
}

namespace {

using Look = StreamInterpreter::Look;
using Params = const std::uint8_t*;

long word(std::uint8_t low, std::uint8_t high) {
  return low + 256L * high;
}

// Bytes of data that follow the parameters.
long imageData(Params p) {
  return word(p[0], p[1]);
}  // ESC K, L, Y, Z: nL nH, one byte a column
long bitImageData(Params p) {  // ESC * m nL nH
  long bytesPerColumn = p[0] >= 71 ? 6 : p[0] >= 32 ? 3 : 1;
  return bytesPerColumn * word(p[1], p[2]);
}
long nineDotImageData(Params p) {
  return 2 * word(p[1], p[2]);
}  // ESC ^ m nL nH
long extendedData(Params p) {
  return word(p[1], p[2]);
}  // ESC ( c nL nH
long pageLengthData(Params p) {
  return p[0] == 0 ? 1 : 0;
}  // ESC C n, or ESC C NUL n
long downloadData(Params p) {
  return p[2] >= p[1] ? 12L * (p[2] - p[1] + 1) : 0;
}  // ESC & NUL n m

// ESC - n and ESC ! n take either the number or its digit ('0', '1').
void underlineSwitch(Look& look, Params p) {
  look.underline = (p[0] & 0x0F) != 0;
}
void masterSelect(Look& look, Params p) {
  look.emphasized = (p[0] & 0x08) != 0;
  look.doubleStrike = (p[0] & 0x10) != 0;
  look.underline = (p[0] & 0x80) != 0;
}
void reset(Look& look, Params) {
  look = Look{};
}
void emphasizedOn(Look& look, Params) {
  look.emphasized = true;
}
void emphasizedOff(Look& look, Params) {
  look.emphasized = false;
}
void doubleStrikeOn(Look& look, Params) {
  look.doubleStrike = true;
}
void doubleStrikeOff(Look& look, Params) {
  look.doubleStrike = false;
}

}  // namespace

// One ESC/P command: its parameter bytes, then a NUL-ended list or a count of data bytes, and what
// it changes in the look. A command not in the table is ESC and one byte.
struct StreamInterpreter::EscpCommand {
  std::uint8_t code;
  std::uint8_t params;
  bool list = false;
  long (*data)(Params) = nullptr;
  void (*apply)(Look&, Params) = nullptr;
};

namespace {

using Command = StreamInterpreter::EscpCommand;
constexpr Command EscpCommands[] = {
    {'@', 0, false, nullptr, reset},
    {'E', 0, false, nullptr, emphasizedOn},
    {'F', 0, false, nullptr, emphasizedOff},
    {'G', 0, false, nullptr, doubleStrikeOn},
    {'H', 0, false, nullptr, doubleStrikeOff},
    {'-', 1, false, nullptr, underlineSwitch},
    {'!', 1, false, nullptr, masterSelect},
    {'K', 2, false, imageData},
    {'L', 2, false, imageData},
    {'Y', 2, false, imageData},
    {'Z', 2, false, imageData},
    {'*', 3, false, bitImageData},
    {'^', 3, false, nineDotImageData},
    {'(', 3, false, extendedData},
    {'&', 3, false, downloadData},
    {'C', 1, false, pageLengthData},
    {'B', 0, true},
    {'D', 0, true},
    {'b', 1, true},
    // Spacing, margins, pitch, tables and the like: a fixed number of parameters.
    {'3', 1},
    {'A', 1},
    {'J', 1},
    {'j', 1},
    {'+', 1},
    {'S', 1},
    {'W', 1},
    {'w', 1},
    {'x', 1},
    {'k', 1},
    {'l', 1},
    {'Q', 1},
    {'N', 1},
    {'R', 1},
    {'t', 1},
    {'I', 1},
    {'m', 1},
    {'U', 1},
    {'s', 1},
    {'a', 1},
    {'r', 1},
    {' ', 1},
    {'/', 1},
    {'q', 1},
    {'%', 1},
    {'p', 1},
    {'i', 1},
    {'h', 1},
    {25, 1},
    {'$', 2},
    {'\\', 2},
    {'e', 2},
    {'f', 2},
    {'?', 2},
    {'c', 2},
    {':', 3},
    {'X', 3},
};

const Command* findEscpCommand(std::uint8_t code) {
  for (const Command& c : EscpCommands) {
    if (c.code == code) return &c;
  }
  return nullptr;
}

// The longest NUL-ended list an ESC/P command takes (ESC D: 32 tab stops).
constexpr long EscpListLimit = 32;

bool isPclParameterized(std::uint8_t b) {
  return b >= '!' && b <= '/';
}
bool isPclGroup(std::uint8_t b) {
  return b >= '`' && b <= '~';
}
bool isPclTerminator(std::uint8_t b) {
  return b >= '@' && b <= '^';
}

}  // namespace

StreamInterpreter::StreamInterpreter(PrinterLanguage language, TextEncoding encoding, PageLimits limits,
                                     PageSink& sink, bool terminalLooks)
    : language_(language), encoding_(encoding), sink_(sink), terminalLooks_(terminalLooks), page_(limits) {}

void StreamInterpreter::feed(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    switch (state_) {
      case State::Ground:
        if (byte >= 32 && byte < 127 && !passing_) {
          i = printAscii(bytes, i, count) - 1;
        } else if (byte >= 32 && passing_) {
          i = passText(bytes, i, count) - 1;
        } else {
          ground(byte);
        }
        break;
      case State::Utf8:
        continueUtf8(byte);
        break;
      case State::Escape:
        escape(byte);
        break;
      case State::EscpParams:
        escpParam(byte);
        break;
      case State::EscpList:
        escpList(byte);
        break;
      case State::Skip:
        if (--remaining_ <= 0) state_ = State::Ground;
        break;
      case State::PclParams:
        pclParam(byte);
        break;
      case State::PclTransparent:
        printCharacter(cp437ToUnicode(byte));
        if (--remaining_ <= 0) state_ = State::Ground;
        break;
      case State::Terminal:
        terminalSequence(byte);
        break;
    }
  }
}

void StreamInterpreter::finish() {
  if (state_ == State::Utf8) flushUtf8();
  state_ = State::Ground;
  if (page_.touched()) endPage();
}

void StreamInterpreter::ground(std::uint8_t byte) {
  if (byte < 32 || byte == 127) {
    control(byte);
  } else if (byte < 128 || encoding_ == TextEncoding::Cp437) {
    printCharacter(cp437ToUnicode(byte));
  } else {
    startUtf8(byte);
  }
}

Cell StreamInterpreter::cellFor(char32_t c, bool wide) const {
  return Cell{c, look_.underlined(), look_.bold(), wide, look_.terminal.italic, look_.terminal.colour};
}

void StreamInterpreter::printCharacter(char32_t c) {
  if (passing_) return;
  // A blank that is not underlined changes no cell: it only moves on.
  if (c == U' ' && !look_.underlined()) {
    page_.reach(row_);
  } else {
    page_.print(row_, column_, cellFor(c, false));
  }
  if (column_ < INT_MAX) ++column_;
}

// A run of printable ASCII, the same in code page 437 and UTF-8, from `at`: its characters share
// one look, and blanks that are not underlined only move on. Answers where the run ends.
std::size_t StreamInterpreter::printAscii(const char* bytes, std::size_t at, std::size_t count) {
  Cell cell = cellFor(U' ', false);
  for (; at < count; ++at) {
    auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 32 || byte >= 127) break;
    if (byte == ' ' && !cell.underline) {
      page_.reach(row_);
    } else {
      cell.character = byte;
      page_.print(row_, column_, cell);
    }
    if (column_ < INT_MAX) ++column_;
  }
  return at;
}

// Text passed over, from `at`: where the next control byte stands. Neither a character of UTF-8
// nor one of code page 437 holds one, so what follows is read as it would be after printing.
// Eight bytes at a time: a word holds a control byte when one of its bytes is below 32.
std::size_t StreamInterpreter::passText(const char* bytes, std::size_t at, std::size_t count) {
  constexpr std::uint64_t Ones = 0x0101010101010101, Highs = 0x8080808080808080;
  for (std::uint64_t word; at + sizeof word <= count; at += sizeof word) {
    std::memcpy(&word, bytes + at, sizeof word);
    if (((word - 32 * Ones) & ~word & Highs) != 0) break;
  }
  while (at < count && static_cast<std::uint8_t>(bytes[at]) >= 32) ++at;
  return at;
}

// A character of UTF-8 text takes the cells a terminal gives it: a wide one two, the second
// covered by the first; a combining mark none, joining the character before it. Other characters
// of no width show nothing.
void StreamInterpreter::printUnicode(char32_t c) {
  if (passing_) return;
  switch (charWidth(c)) {
    case 0:
      if (column_ > 0 && isCombiningMark(c)) page_.join(row_, column_ - 1, c);
      break;
    case 2:
      page_.print(row_, column_, cellFor(c, true));
      if (column_ < INT_MAX) ++column_;
      printCharacter(U' ');
      break;
    default:
      printCharacter(c);
  }
}

// Control bytes that move the position or end the page; the others (BEL, SO, SI, DC2, DEL and the
// rest) change nothing on the page.
void StreamInterpreter::control(std::uint8_t byte) {
  switch (byte) {
    case '\r':
      column_ = 0;
      break;
    case '\n':
      if (!passing_) page_.reach(row_);
      if (row_ < INT_MAX) ++row_;
      break;
    case '\b':
      if (column_ > 0) --column_;
      break;
    case '\t':
      if (column_ < INT_MAX - 8) column_ = (column_ / 8 + 1) * 8;  // the tab stops every 8 columns
      break;
    case '\f':
      endPage();
      break;
    case Esc:
      state_ = State::Escape;
      break;
    default:
      break;
  }
}

void StreamInterpreter::endPage() {
  sink_.pageDone(page_);
  page_.clear();
  row_ = column_ = 0;
}

// UTF-8: the lead byte tells the length; the sequence is checked whole.
void StreamInterpreter::startUtf8(std::uint8_t byte) {
  utf8Length_ = utf8SequenceLength(byte);
  if (utf8Length_ <= 1) {
    printCharacter(cp437ToUnicode(byte));
    return;
  }
  utf8Bytes_[0] = byte;
  utf8Count_ = 1;
  state_ = State::Utf8;
}

void StreamInterpreter::continueUtf8(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    flushUtf8();
    ground(byte);
    return;
  }
  utf8Bytes_[utf8Count_++] = byte;
  if (utf8Count_ < utf8Length_) return;
  Utf8Char c = decodeUtf8({reinterpret_cast<const char*>(utf8Bytes_), static_cast<std::size_t>(utf8Length_)});
  if (c.length != utf8Length_) {
    flushUtf8();
    return;
  }
  state_ = State::Ground;
  printUnicode(c.code);
}

// The bytes of a sequence that did not come whole, each as its code page 437 glyph.
void StreamInterpreter::flushUtf8() {
  state_ = State::Ground;
  for (int i = 0; i < utf8Count_; ++i) printCharacter(cp437ToUnicode(utf8Bytes_[i]));
  utf8Count_ = 0;
}

void StreamInterpreter::escape(std::uint8_t byte) {
  state_ = State::Ground;
  paramCount_ = 0;
  if (terminalLooks_ && byte == '[') {
    state_ = State::Terminal;
    terminalSequence_ = {};
    return;
  }
  if (language_ == PrinterLanguage::Escp) {
    escpCommand_ = findEscpCommand(byte);
    if (escpCommand_ == nullptr) return;  // ESC and one byte
    if (escpCommand_->params > 0) {
      state_ = State::EscpParams;
    } else {
      escpCommandComplete();
    }
  } else if (isPclParameterized(byte)) {
    pclParameterized_ = byte;
    pclGroup_ = 0;
    pclValue_ = 0;
    pclNegative_ = pclInValue_ = pclFraction_ = false;
    state_ = State::PclParams;
  } else if (byte == 'E') {
    look_ = Look{};  // the printer's reset; every other two-byte sequence changes nothing here
  }
}

// A terminal's control sequence, read as the file reader reads it: a rendition sets the terminal
// look once it ends. A byte that cannot stand in the sequence ends it and is read again.
void StreamInterpreter::terminalSequence(std::uint8_t byte) {
  const SequenceStep step = terminalSequence_.take(byte);
  if (step == SequenceStep::More) return;
  state_ = State::Ground;
  if (step == SequenceStep::Ended) return terminalSequence_.applyTo(look_.terminal);
  ground(byte);
}

void StreamInterpreter::escpParam(std::uint8_t byte) {
  params_[paramCount_++] = byte;
  if (paramCount_ == escpCommand_->params) escpCommandComplete();
}

void StreamInterpreter::escpList(std::uint8_t byte) {
  if (byte == 0 || --remaining_ <= 0) state_ = State::Ground;
}

void StreamInterpreter::escpCommandComplete() {
  state_ = State::Ground;
  if (escpCommand_->apply != nullptr) escpCommand_->apply(look_, params_);
  if (escpCommand_->list) {
    remaining_ = EscpListLimit;
    state_ = State::EscpList;
  } else if (escpCommand_->data != nullptr) {
    skip(escpCommand_->data(params_), State::Skip);
  }
}

void StreamInterpreter::skip(long count, State then) {
  remaining_ = count;
  state_ = count > 0 ? then : State::Ground;
}

// A PCL sequence: ESC, the parameterized character, an optional group character, then values
// (a sign, digits, a decimal point) each closed by a parameter character, lower case when another
// follows, upper case at the end. A byte outside that grammar abandons the sequence.
void StreamInterpreter::pclParam(std::uint8_t byte) {
  if (pclGroup_ == 0 && !pclInValue_ && isPclGroup(byte)) {
    pclGroup_ = byte;
  } else if (byte >= '0' && byte <= '9') {
    pclInValue_ = true;
    if (!pclFraction_ && pclValue_ < 100000000) pclValue_ = pclValue_ * 10 + (byte - '0');
  } else if ((byte == '+' || byte == '-') && !pclInValue_) {
    pclInValue_ = true;
    pclNegative_ = byte == '-';
  } else if (byte == '.') {
    pclInValue_ = pclFraction_ = true;
  } else if (isPclGroup(byte) || isPclTerminator(byte)) {
    pclParameter(byte);
  } else {
    state_ = byte == Esc ? State::Escape : State::Ground;  // a new sequence may start at once
  }
}

void StreamInterpreter::pclParameter(std::uint8_t parameter) {
  bool last = isPclTerminator(parameter);
  auto name = static_cast<std::uint8_t>(last ? parameter : parameter - 32);  // upper case
  long value = pclNegative_ ? -pclValue_ : pclValue_;
  pclValue_ = 0;
  pclNegative_ = pclInValue_ = pclFraction_ = false;
  state_ = last ? State::Ground : State::PclParams;
  if (pclParameterized_ == '&' && pclGroup_ == 'd') {
    if (name == 'D') look_.underline = true;
    if (name == '@') look_.underline = false;
  } else if (pclParameterized_ == '(' && pclGroup_ == 's' && name == 'B') {
    look_.strokeWeight = static_cast<int>(value);
  } else if (pclParameterized_ == '&' && pclGroup_ == 'p' && name == 'X') {
    skip(value, State::PclTransparent);  // transparent print data
  } else if (name == 'W') {
    skip(value, State::Skip);  // binary data: fonts, characters, raster rows
  }
}

}  // namespace vellip

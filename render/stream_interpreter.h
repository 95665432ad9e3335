// The page printer's reading of a printer byte stream: printing bytes go into the cells of the
// page at the current row and column; CR, LF, BS, HT and FF move about; the escape sequences of
// Epson ESC/P or HP PCL that change the look (underline, bold, reset) are applied, and every other
// sequence is skipped whole by the grammar of its language, never printed. Each page that a
// formfeed ends goes to the page sink; a page left unfinished at the end goes there too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/byte_sink.h"
#include "render/page.h"
#include "text/terminal_looks.h"
#include "text/utf8.h"

namespace vellip {

enum class PrinterLanguage { Escp, Pcl };
// PCL when the printer's reset codes hold ESC E, otherwise ESC/P.
PrinterLanguage printerLanguageOf(std::string_view resetBytes);

class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual void pageDone(const Page& page) = 0;
};

// As a byte sink, the interpreter takes every write, and its close is the end of the stream.
class StreamInterpreter final : public ByteSink {
 public:
  // With `terminalLooks`, a terminal's control sequences (ESC [ ...) print nothing, and its
  // renditions (ESC [ ... m) set bold, italic, underline and colours, as the print engine sends
  // them for text that held them.
  StreamInterpreter(PrinterLanguage language, TextEncoding encoding, PageLimits limits, PageSink& sink,
                    bool terminalLooks = false);

  void feed(const char* bytes, std::size_t count);
  // The end of the stream: a page that anything was printed on goes to the sink.
  void finish();
  bool write(std::string_view bytes) override {
    feed(bytes.data(), bytes.size());
    return true;
  }
  bool close(std::string&) override {
    finish();
    return true;
  }

  // What the escape sequences have set for the characters that follow.
  struct Look {
    bool underline = false;
    bool emphasized = false;    // ESC/P emphasized
    bool doubleStrike = false;  // ESC/P double-strike
    int strokeWeight = 0;       // PCL stroke weight of the primary font; bold above 0
    TextLook terminal;          // what the terminal sequences set, beside the printer's own codes
    bool bold() const { return emphasized || doubleStrike || strokeWeight > 0 || terminal.bold; }
    bool underlined() const { return underline || terminal.underline; }
  };
  const Look& look() const { return look_; }
  // Where a reader starts in the middle of a stream, at the start of a page: the look that the
  // bytes before it have set. A formfeed leaves nothing else behind it.
  void setLook(const Look& look) { look_ = look; }
  // While passing over, the bytes are read by the grammar of their language and set the look, but
  // print nothing: each formfeed that ends a page goes to the sink with an empty page, and a page
  // left unfinished at the end does not. Switched where a page starts.
  void passOver(bool passing) { passing_ = passing; }

  struct EscpCommand;

 private:
  enum class State : std::uint8_t {
    Ground,
    Utf8,            // inside a UTF-8 sequence
    Escape,          // after ESC
    EscpParams,      // the fixed parameter bytes of an ESC/P command
    EscpList,        // an ESC/P list that a NUL ends
    Skip,            // data bytes that never print
    PclParams,       // a parameterized PCL sequence, up to its upper-case terminator
    PclTransparent,  // PCL transparent data: every byte prints
    Terminal,        // a terminal's control sequence after ESC [, up to its final byte
  };

  void ground(std::uint8_t byte);
  void printCharacter(char32_t c);
  std::size_t printAscii(const char* bytes, std::size_t at, std::size_t count);
  static std::size_t passText(const char* bytes, std::size_t at, std::size_t count);
  void printUnicode(char32_t c);
  void control(std::uint8_t byte);
  void endPage();
  void startUtf8(std::uint8_t byte);
  void continueUtf8(std::uint8_t byte);
  void flushUtf8();
  void escape(std::uint8_t byte);
  void escpParam(std::uint8_t byte);
  void escpList(std::uint8_t byte);
  void escpCommandComplete();
  void pclParam(std::uint8_t byte);
  void pclParameter(std::uint8_t parameter);
  void skip(long count, State then);
  void terminalSequence(std::uint8_t byte);
  Cell cellFor(char32_t c, bool wide) const;

  PrinterLanguage language_;
  TextEncoding encoding_;
  PageSink& sink_;
  bool terminalLooks_;
  bool passing_ = false;
  Page page_;
  State state_ = State::Ground;
  int row_ = 0, column_ = 0;
  Look look_;

  // The escape sequence being read.
  const EscpCommand* escpCommand_ = nullptr;
  std::uint8_t params_[3] = {};
  int paramCount_ = 0;
  long remaining_ = 0;  // data bytes still to skip, to print transparently, or list bytes allowed
  std::uint8_t pclParameterized_ = 0, pclGroup_ = 0;
  bool pclNegative_ = false, pclInValue_ = false, pclFraction_ = false;
  long pclValue_ = 0;
  ControlSequence terminalSequence_;

  // The UTF-8 sequence being read.
  std::uint8_t utf8Bytes_[4] = {};
  int utf8Count_ = 0, utf8Length_ = 0;
};

}  // namespace vellip

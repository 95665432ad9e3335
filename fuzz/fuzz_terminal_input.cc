// Any stream of curses key codes, terminal bytes, typed characters and mouse reports reaches the
// program as well-formed input: unknown escape sequences dropped, bytes of no character dropped,
// every key as one character or as 0 and a scan code, every mouse event on a cell of the 80x25
// screen, code page 437 glyphs translated both ways alike. The input is a series of records: a kind
// byte, then four bytes of key code or character, a glyph and three terminal bytes, or a
// button-state byte and the report's row and column as signed bytes. Keys gather into a burst, as
// one look at the terminal finds them, until a record reads the events.
#include <curses.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "forms/input_events.h"
#include "forms/terminal_codes.h"
#include "forms/text_screen.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

using namespace vellip;

// Polls find what the records have put into the input devices; waits cannot happen.
class FuzzBackend : public ScreenBackend {
 public:
  void bell() override {}
  void waitForInput() override { std::abort(); }
  bool hasMouse() override { return true; }
};

constexpr mmask_t ButtonBits[] = {BUTTON1_PRESSED,  BUTTON1_RELEASED, BUTTON3_PRESSED, BUTTON3_RELEASED,
                                  BUTTON2_RELEASED, BUTTON4_RELEASED, BUTTON1_CLICKED, REPORT_MOUSE_POSITION};

mmask_t buttonState(std::uint8_t bits) {
  mmask_t state = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    if (bits & (1u << i)) state |= ButtonBits[i];
  }
  return state;
}

void key(const TerminalInput& input) {
  const std::vector<std::uint8_t> bytes = translateKey(input.code, input.isKeyCode);
  // An extended key is 0 and a scan code (a lone 0 would wait for one); a character is UTF-8.
  const bool extended = !bytes.empty() && bytes[0] == 0;
  if (extended && (bytes.size() != 2 || bytes[1] == 0)) std::abort();
  if (!extended && (bytes.size() > 4 || !isUtf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()})))
    std::abort();
  for (std::uint8_t c : bytes) inputDevices().keyboard.push_back(c);
}

// The burst's keys, what is left of them, into the keyboard.
void takeBurst(std::vector<TerminalInput>& burst) {
  const std::vector<TerminalInput> kept = dropUnknownSequences(burst);
  if (kept.size() > burst.size()) std::abort();
  for (const TerminalInput& input : kept) key(input);
  burst.clear();
}

void glyph(std::uint8_t c) {
  if (c >= 0x80 && unicodeToCp437(cp437ToUnicode(c)) != c) std::abort();
}

void checkEvents(std::vector<TerminalInput>& burst) {
  takeBurst(burst);
  MouseState mouse;
  for (InputEvent e; (e = readEvent(mouse)) != 0;) {
    if (e > MouseLeftClick && e < MouseLeftPress) continue;  // a key
    if (mouse.row < 1 || mouse.row > ScreenRows || mouse.column < 1 || mouse.column > ScreenColumns)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzBackend backend;
  textScreen().setBackend(&backend);
  inputDevices().keyboard.clear();
  mouseInit();
  HeldButtons held{};
  std::vector<TerminalInput> burst;
  std::string bytes;  // the start of a character the terminal has not sent whole yet
  for (std::size_t i = 0; i + 5 <= size; i += 5) {
    const std::uint8_t* b = data + i + 1;
    switch (data[i] % 4) {
      case 0:
        burst.push_back({static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16), (b[3] & 1) != 0});
        break;
      case 1:
        glyph(b[0]);
        bytes.append(reinterpret_cast<const char*>(b + 1), 3);
        for (const TerminalInput& c : takeCharacters(bytes)) burst.push_back(c);
        if (bytes.size() >= Utf8MostBytes || !isUtf8(bytes, true))
          std::abort();  // only a character's start waits
        break;
      case 2:
        takeMouseReport(buttonState(b[0]), static_cast<std::int8_t>(b[1]), static_cast<std::int8_t>(b[2]),
                        held, inputDevices().mouse);
        break;
      case 3:
        checkEvents(burst);
        break;
    }
  }
  checkEvents(burst);
  return 0;
}

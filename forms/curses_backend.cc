// The ncurses backend: colours, glyphs, cursor and bell out; keys, mouse and resizes in; the
// terminal restored on every way out.
#include "forms/curses_backend.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "forms/input_events.h"
#include "forms/terminal_codes.h"
#include "forms/text_screen.h"
#include "platform/signals.h"
#include "text/cp437.h"

namespace vellip {

namespace {

// DOS colours 0 to 7 are black, blue, green, cyan, red, magenta, brown, white.
constexpr std::array<short, 8> CursesColor{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
constexpr const char* TooSmallNotice = "Please enlarge the window to 80x25.";
// What puts a terminal back after a crash: mouse reports off, keypad normal, attributes off,
// cursor shown, main screen.
constexpr char ResetSequence[] =
    "\033[?1000l\033[?1002l\033[?1003l\033[?1006l\033[?1l\033>\033[0m\033[?25h\033[?1049l\r\n";

enum class ColorMode { None, Eight, Sixteen };

class CursesBackend : public ScreenBackend {
 public:
  bool start(std::string& error);
  void stop();
  bool active() const { return active_; }
  long looks() const { return looks_; }

  void bell() override { ::beep(); }
  ScreenSize terminalSize() override { return {LINES, COLS}; }
  void pollInput() override;
  void waitForInput() override;
  bool hasMouse() override { return mouse_; }
  void holdEnd(bool hold) override;
  void repaintAll() override {
    clearok(curscr, TRUE);
    redrawAll_ = true;
  }
  bool endPending() override { return endStatus_ != 0; }
  void suspend() override;
  void resume() override;
  void present();

 private:
  void setUpColors();
  void look();
  void takeMouseEvents();
  void resized();
  void drawCell(int row, int column, const ScreenCell& cell);
  void end(int status);

  bool active_ = false;
  bool mouse_ = false;
  bool tooSmall_ = false;
  bool redrawAll_ = true;
  bool holdingEnd_ = false;
  int endStatus_ = 0;  // the exit status once the program is to end
  long looks_ = 0;
  ColorMode colors_ = ColorMode::None;
  HeldButtons held_{};
  std::vector<TerminalInput> heldKeys_;  // typed while the form could not be seen
  bool unicode_ = true;                  // the user's locale shows every character
  std::string partCharacter_;            // the first bytes of a character whose rest has not come
  std::vector<ScreenCell> shown_;
  ScreenSize shownSize_{0, 0};  // nothing shown yet
  int shownRow_ = 0, shownColumn_ = 0;
  bool shownCursor_ = false;
};

CursesBackend backend;

// Box glyphs need a UTF-8 character type, also where no locale is set. Answers whether the
// user's own locale shows any character; without it only those of code page 437 are drawn.
bool useUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  return false;
}

// Whether the terminal description can address the cursor, without which no form can be drawn
// (TERM=dumb, for one).
bool placesCursor() {
  const char* cup = tigetstr("cup");
  return cup != nullptr && cup != reinterpret_cast<const char*>(-1);
}

bool CursesBackend::start(std::string& error) {
  if (active_) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "VELLIP needs a terminal.";
    return false;
  }
  unicode_ = useUtf8Locale();
  // Before the screen library starts, so that it leaves the stop signals to us.
  catchStopSignals();
  if (stopSignalDescriptor() < 0) {
    error = std::string("Cannot set up the terminal: ") + std::strerror(errno);
    releaseStopSignals();
    return false;
  }
  guardTerminal({ResetSequence, sizeof ResetSequence - 1});
  set_escdelay(25);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr || !placesCursor()) {
    if (screen != nullptr) {
      endwin();
      delscreen(screen);
    }
    releaseTerminal();
    releaseStopSignals();
    error = screen == nullptr ? "Cannot use this terminal; check the TERM setting."
                              : "This terminal cannot place the cursor; check the TERM setting.";
    return false;
  }
  restartWritesAfterResize();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  for (const AlternateKey& k : alternateKeys()) define_key(k.sequence, k.keyCode);
  setUpColors();
  mouseinterval(0);
  mouse_ = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED, nullptr) != 0 &&
           has_mouse();
  active_ = true;
  redrawAll_ = true;
  resized();
  textScreen().setBackend(this);
  return true;
}

void CursesBackend::setUpColors() {
  if (!has_colors() || start_color() != OK) return;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  const bool sixteen = COLORS >= 16 && COLOR_PAIRS >= 128;
  if (!sixteen && COLOR_PAIRS < 64) return;
  colors_ = sixteen ? ColorMode::Sixteen : ColorMode::Eight;
  const int foregrounds = sixteen ? 16 : 8;
  for (int fg = 0; fg < foregrounds; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      const int pair = (fg ^ 7) * 8 + bg;
      if (pair == 0) continue;  // white on black: the default pair
      init_pair(static_cast<short>(pair), static_cast<short>(CursesColor[fg & 7] + (fg & 8)),
                CursesColor[static_cast<std::size_t>(bg)]);
    }
  }
}

void CursesBackend::stop() {
  if (!active_) return;
  active_ = false;
  textScreen().setBackend(nullptr);
  curs_set(1);
  endwin();
  releaseTerminal();
  releaseStopSignals();
}

void CursesBackend::suspend() {
  if (!active_) return;
  def_prog_mode();
  endwin();
  // The normal screen still shows what was there before the program started: the shell's
  // prompt starts on a clear one.
  if (const char* clear = tigetstr("clear"); clear != nullptr && clear != reinterpret_cast<char*>(-1)) {
    putp(clear);
    std::fflush(stdout);
  }
}

void CursesBackend::resume() {
  if (!active_) return;
  reset_prog_mode();
  clearok(curscr, TRUE);
  redrawAll_ = true;
  resized();
}

// The program is to end: at once, or once the hold is let go.
void CursesBackend::end(int status) {
  if (endStatus_ == 0) endStatus_ = status;
  if (!holdingEnd_) throw ProgramEnd{endStatus_};
}

void CursesBackend::resized() {
  tooSmall_ = LINES < ScreenRows || COLS < ScreenColumns;
  erase();
  redrawAll_ = true;
  present();
}

void CursesBackend::drawCell(int row, int column, const ScreenCell& cell) {
  const int fg = cell.textColor & 15;
  attr_t attributes = cell.textColor >= 16 ? A_BLINK : A_NORMAL;
  int pair = 0;
  switch (colors_) {
    case ColorMode::Sixteen:
      pair = (fg ^ 7) * 8 + cell.background;
      break;
    case ColorMode::Eight:
      pair = ((fg & 7) ^ 7) * 8 + cell.background;
      if (fg & 8) attributes |= A_BOLD;
      break;
    case ColorMode::None:
      if (cell.background != 0) attributes |= A_REVERSE;
      if (fg & 8) attributes |= A_BOLD;
      break;
  }
  if (cell.underline) attributes |= A_UNDERLINE;
  if (cell.bold) attributes |= A_BOLD;
  if (cell.italic) attributes |= A_ITALIC;
  wchar_t glyph[3] = {static_cast<wchar_t>(cell.character), static_cast<wchar_t>(cell.mark), L'\0'};
  if (!unicode_) {
    glyph[0] = cell.wideTail ? L' ' : static_cast<wchar_t>(cp437Glyph(cell.character));
    glyph[1] = L'\0';
  }
  cchar_t c;
  setcchar(&c, glyph, attributes, static_cast<short>(pair), nullptr);
  mvadd_wch(row - 1, column - 1, &c);  // the last cell of the screen answers ERR yet is drawn
}

void CursesBackend::present() {
  if (!active_) return;
  if (tooSmall_) {
    erase();
    curs_set(0);
    mvaddstr(0, 0, TooSmallNotice);
    refresh();
    return;
  }
  const TextScreen& screen = textScreen();
  if (screen.size() != shownSize_) {  // the sheet view took the whole terminal, or gave it back
    shownSize_ = screen.size();
    shown_.assign(static_cast<std::size_t>(shownSize_.rows * shownSize_.columns), ScreenCell{});
    erase();
    redrawAll_ = true;
  }
  bool changed = redrawAll_;
  const int rows = std::min(shownSize_.rows, LINES), columns = std::min(shownSize_.columns, COLS);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      ScreenCell& shown = shown_[static_cast<std::size_t>((r - 1) * shownSize_.columns + c - 1)];
      if (!redrawAll_ && shown == screen.cell(r, c)) continue;
      shown = screen.cell(r, c);
      // The first half of a wide character draws both cells; half of one draws nothing.
      const bool drawnByHead = shown.wideTail && unicode_;
      const bool cut = c == columns && c < shownSize_.columns && screen.cell(r, c + 1).wideTail;
      if (!drawnByHead) drawCell(r, c, cut ? ScreenCell{U' ', shown.textColor, shown.background} : shown);
      changed = true;
    }
  }
  const bool cursor = screen.cursorShape() != HiddenCursorShape;
  const int row = std::min(screen.textRow(), rows), column = std::min(screen.textColumn(), columns);
  if (!changed && cursor == shownCursor_ && row == shownRow_ && column == shownColumn_) return;
  redrawAll_ = false;
  shownCursor_ = cursor;
  shownRow_ = row;
  shownColumn_ = column;
  curs_set(cursor ? 1 : 0);
  move(row - 1, column - 1);
  refresh();
}

void CursesBackend::takeMouseEvents() {
  std::vector<MEVENT> burst;  // newest first
  MEVENT event;
  while (getmouse(&event) == OK) burst.push_back(event);
  if (tooSmall_) return;  // a click on the notice means nothing in the form
  for (auto e = burst.rbegin(); e != burst.rend(); ++e) {
    takeMouseReport(e->bstate, e->y, e->x, held_, inputDevices().mouse);
  }
}

void CursesBackend::holdEnd(bool hold) {
  holdingEnd_ = hold;
  if (!hold && endStatus_ != 0) end(endStatus_);
}

// Whether the terminal has gone, from what poll found on its input: hung up, or readable with
// nothing to read (the end of the input).
bool inputGone(short revents) {
  if (revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  int waiting = 0;
  return (revents & POLLIN) && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0;
}

void CursesBackend::look() {
  ++looks_;
  if (stopSignalArrived() != 0) end(128 + stopSignalArrived());
  present();
  std::vector<TerminalInput> burst;
  // Bytes, decoded here: curses' own decoding loses the characters after a byte of no sequence.
  for (int ch; (ch = getch()) != ERR;) {
    if (ch == KEY_MOUSE) {
      takeMouseEvents();
    } else if (ch == KEY_RESIZE) {
      resized();
    } else if (ch >= KEY_MIN) {
      partCharacter_.clear();  // a key cuts a character short
      burst.push_back({static_cast<std::uint32_t>(ch), true});
    } else {
      partCharacter_ += static_cast<char>(ch);
      for (const TerminalInput& c : takeCharacters(partCharacter_)) burst.push_back(c);
    }
  }
  // A look between the waits (a print run, the sheet view composing) also notices a lost terminal.
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (poll(&in, 1, 0) > 0 && inputGone(in.revents)) end(1);
  // While the notice to enlarge the window shows, keys wait until the form can be seen again.
  constexpr std::size_t MostHeldKeys = 4096;
  const std::size_t room = MostHeldKeys - std::min(MostHeldKeys, heldKeys_.size());
  heldKeys_.insert(heldKeys_.end(), burst.begin(), burst.begin() + std::min(room, burst.size()));
  if (tooSmall_) return;
  burst = std::exchange(heldKeys_, {});
  std::deque<std::uint8_t>& keyboard = inputDevices().keyboard;
  for (const TerminalInput& input : dropUnknownSequences(burst)) {
    for (std::uint8_t b : translateKey(input.code, input.isKeyCode)) keyboard.push_back(b);
  }
}

void CursesBackend::pollInput() {
  if (active_) look();
}

void CursesBackend::waitForInput() {
  if (!active_) throw std::logic_error("waiting for input without a terminal");
  if (endStatus_ != 0) return end(endStatus_);  // a run that holds the end is about to stop
  present();
  std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {stopSignalDescriptor(), POLLIN, 0}}};
  if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return end(1);
  if (stopSignalArrived() != 0) return end(128 + stopSignalArrived());
  if (inputGone(fds[0].revents)) end(1);
}

}  // namespace

bool startTerminal(std::string& error) {
  return backend.start(error);
}

void endTerminal() {
  backend.stop();
}

void presentScreen() {
  backend.present();
}

long terminalLooks() {
  return backend.looks();
}

}  // namespace vellip

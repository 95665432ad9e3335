// The sheet view: drawing the sheet at full size or in miniature, the status row and the key bar,
// and the loop over the user's keys and clicks.
#include "preview/sheet_view.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "forms/form_model.h"
#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "preview/miniature.h"
#include "preview/sheet_source.h"
#include "text/utf8.h"

namespace vellip {
namespace {

constexpr int StepColumns = 10;  // Left and Right move this far
constexpr char32_t OffSheet = U'░';
constexpr const char *MiddleDot = "·", *AtLeast = "≥";
constexpr std::size_t SheetNumberDigits = 5;

// The screen as it was, put back whole when the view ends.
class SavedScreen {
 public:
  SavedScreen() : row_(screen().textRow()), column_(screen().textColumn()) {
    text_ = screen().textColor();
    background_ = screen().backgroundColor();
    for (int r = 1; r <= ScreenRows; ++r) {
      for (int c = 1; c <= ScreenColumns; ++c) cells_[index(r, c)] = screen().cell(r, c);
    }
  }
  // The form's 80 by 25 cells again, on a grid of that size.
  void restore() const {
    screen().resize({});
    for (int r = 1; r <= ScreenRows; ++r) {
      for (int c = 1; c <= ScreenColumns; ++c) screen().setCell(r, c, cells_[index(r, c)]);
    }
    setColors(text_, background_);
    gotoPosition(row_, column_);
  }

 private:
  static TextScreen& screen() { return textScreen(); }
  static std::size_t index(int r, int c) { return static_cast<std::size_t>((r - 1) * ScreenColumns + c - 1); }
  std::array<ScreenCell, ScreenRows * ScreenColumns> cells_{};
  int row_, column_, text_, background_;
};

// The view's keys: each view draws a copy of its own, which keeps where the keys were drawn.
constexpr KeyBar ViewKeys = {{
    {.label = "Help", .enabled = 1},
    {.label = "Back", .enabled = 1},
    {},
    {.label = "Miniature", .enabled = 1},
    {.label = "Previous", .enabled = 1},
    {.label = "Next", .enabled = 1},
    {},
    {},
    {},
    {.label = "PrintFiles", .enabled = 1},
}};

// While the engine composes: F2 or Esc abandons the wait (the keys typed before it go with it); a
// stop signal or the loss of the terminal ends the program from the poll itself.
bool abandonedByUser() {
  textScreen().backend().pollInput();
  std::deque<std::uint8_t>& keyboard = inputDevices().keyboard;
  for (std::size_t i = 0; i < keyboard.size(); ++i) {
    const bool f2 = keyboard[i] == 0 && i + 1 < keyboard.size() && keyboard[i + 1] == -keys::F2;
    if (keyboard[i] == keys::Escape || f2) {
      keyboard.erase(keyboard.begin(), keyboard.begin() + static_cast<std::ptrdiff_t>(i + (f2 ? 2 : 1)));
      return true;
    }
    if (keyboard[i] == 0) ++i;  // a scan code follows
  }
  return false;
}

struct View;
bool lookDuringWait(View& view);

struct View {
  View(const std::vector<std::string>& files, PollRate rate)
      : sheets(
            files, [](const std::string& text) { showAlert(text); }, [this] { return lookDuringWait(*this); },
            rate) {}
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  SentSheets sheets;
  // A copy of the sheet shown: while the engine composes, the sheets it sends may push this one out
  // of those kept, and a resize meanwhile draws it again.
  std::optional<Sheet> sheet;
  int place = 1;
  int top = 0, left = 0;                               // the sheet's first row and column on the screen
  int rows = ScreenRows - 2, columns = ScreenColumns;  // of the sheet the screen shows
  bool whole = false;                                  // the miniature instead of the full size
  std::string typed;                                   // a sheet number being typed
  std::string note;                                    // says why a key did nothing, until the next key
  bool done = false;
  ViewResult result = ViewResult::Back;
  MouseState mouse;
  KeyBar keys = ViewKeys;
};

// Text in a terminal colour shows in that colour (bright when bold), black as dark grey on the black
// screen; other text white, bold text bright white.
int cellColor(const Cell& cell) {
  if (cell.colour < 0) return cell.bold ? BrightWhite : White;
  // The terminal's order (black, red, green, yellow, blue, magenta, cyan, white) in the screen's.
  constexpr int ScreenColors[8] = {Black, Red, Green, Brown, Blue, Magenta, Cyan, White};
  const int color = ScreenColors[cell.colour % 8] + (cell.colour >= 8 || cell.bold ? 8 : 0);
  return color == Black ? DarkGray : color;
}

// The cell of the sheet as the page shows it: the last glyph struck into it, with the combining
// mark struck over it.
ScreenCell screenCell(const Page& page, int row, int column) {
  PageLimits sheet = page.limits();
  if (row >= sheet.rows || column >= sheet.columns) return {OffSheet, DarkGray, Black};
  Cell cell = page.cell(row, column);
  char32_t mark = 0;
  if (row < page.rowCount()) {
    for (const Overstrike& strike : page.row(row).overstrikes) {
      if (strike.column != column) continue;
      if (isCombiningMark(strike.cell.character)) {
        mark = strike.cell.character;
      } else {
        cell = strike.cell, mark = 0;
      }
    }
  }
  return {.character = cell.character,
          .textColor = static_cast<std::uint8_t>(cellColor(cell)),
          .background = Black,
          .mark = mark,
          .underline = cell.underline,
          .bold = cell.bold,
          .italic = cell.italic};
}

// Each cell of the sheet in a cell of the screen; a wide character takes the next one too, and
// shows as a blank where half of it is hidden.
void drawFullSize(const View& view) {
  TextScreen& screen = textScreen();
  for (int r = 0; r < view.rows; ++r) {
    for (int c = 0; c < view.columns; ++c) {
      ScreenCell cell = screenCell(view.sheet->page, view.top + r, view.left + c);
      const bool wide = view.sheet->page.cell(view.top + r, view.left + c).wide && cell.mark == 0;
      if (wide && c + 1 == view.columns) cell.character = U' ';
      screen.setCell(r + 1, c + 1, cell);
      if (wide && c + 1 < view.columns) {
        cell.character = U' ', cell.wideTail = true;
        screen.setCell(r + 1, ++c + 1, cell);
      }
    }
  }
}

// Ink black on white paper, the screen around it black.
void drawMiniature(const View& view) {
  std::vector<std::string> lines = miniature(view.sheet->page, view.columns, view.rows);
  for (int r = 0; r < view.rows; ++r) writeAt(r + 1, 1, std::string(view.columns, ' '), White, Black);
  int width = lines.empty() ? 0 : textWidth(lines[0]);
  int firstRow = 1 + (view.rows - static_cast<int>(lines.size())) / 2;
  int firstColumn = 1 + (view.columns - width) / 2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    writeAt(firstRow + static_cast<int>(i), firstColumn, lines[i], Black, White);
  }
}

std::string range(int first, int count, int total) {
  int last = std::min(first + count, total);
  return std::to_string(std::min(first + 1, last)) + "-" + std::to_string(last) + " of " +
         std::to_string(total);
}

// The row under the sheet: the sheet's number and its place among the sheets sent ("of 12" once the end of
// the run is known, "of >=5" before); on the right what part of the sheet shows, or the number typed.
void drawStatus(const View& view) {
  std::string count = view.sheets.complete() ? std::to_string(view.sheets.known())
                                             : AtLeast + std::to_string(view.sheets.known());
  std::string status = "Sheet " + std::to_string(view.sheet->number) + " " + MiddleDot + " " +
                       std::to_string(view.place) + " of " + count + " sent";
  PageLimits sheet = view.sheet->page.limits();
  std::string right = view.whole ? "Whole sheet"
                                 : "Rows " + range(view.top, view.rows, sheet.rows) + ", columns " +
                                       range(view.left, view.columns, sheet.columns);
  if (!view.note.empty()) right = view.note;
  if (!view.typed.empty()) right = "Go to sheet " + view.typed;
  const int width = view.columns - 1, statusWidth = textWidth(status);
  const int gap = std::max(width - statusWidth - static_cast<int>(right.size()), 2);
  std::string line = padToWidth(status + std::string(static_cast<std::size_t>(gap), ' ') + right, width);
  writeAt(view.rows + 1, 1, line, White, Black);
  if (!view.typed.empty())
    gotoPosition(view.rows + 1, textWidth(line.substr(0, line.find_last_not_of(' ') + 1)) + 1);
}

void drawView(View& view) {
  if (view.whole) {
    drawMiniature(view);
  } else {
    drawFullSize(view);
  }
  drawStatus(view);
  std::snprintf(view.keys[3].label, sizeof view.keys[3].label, "%s", view.whole ? "FullSize" : "Miniature");
  drawKeyBar(view.keys, view.rows + 2);
  setCursorShape(view.typed.empty() ? HiddenCursorShape : NormalCursorShape);
}

// Keeps the sheet's top left corner where the screen still shows as much of the sheet as it can.
void clampScroll(View& view) {
  PageLimits sheet = view.sheet->page.limits();
  view.top = std::clamp(view.top, 0, std::max(sheet.rows - view.rows, 0));
  view.left = std::clamp(view.left, 0, std::max(sheet.columns - view.columns, 0));
}

void finish(View& view, ViewResult result) {
  view.result = result;
  view.done = true;
}

void show(View& view, const Sheet* sheet) {
  if (sheet == nullptr) {
    view.sheet.reset();
  } else {
    view.sheet = *sheet;
  }
}

// Finds the shown sheet again after a failed step, which may have composed the run anew: a run that
// now sends fewer sheets (a file changed meanwhile) shows its last one, one that sends none ends.
void findShownSheet(View& view) {
  const Sheet* sheet = view.sheets.at(view.place);
  if (sheet == nullptr && view.sheets.known() > 0) {
    view.place = view.sheets.known();
    sheet = view.sheets.at(view.place);
  }
  show(view, sheet);
  if (!view.sheet) return finish(view, ViewResult::Back);
  clampScroll(view);
}

// After an abandoned wait: the last sheet reached, or back to the form when there is none yet.
void showReached(View& view) {
  if (view.sheets.known() == 0) return finish(view, ViewResult::Back);
  view.place = view.sheets.known();
  show(view, view.sheets.at(view.place));
  view.note = "Stopped at sheet " + std::to_string(view.sheet->number) + ".";
  clampScroll(view);
}

bool goTo(View& view, int place) {
  const Sheet* sheet = view.sheets.at(place);
  if (sheet == nullptr) {
    if (view.sheets.interrupted()) {
      showReached(view);
    } else {
      findShownSheet(view);
    }
    return false;
  }
  show(view, sheet);
  view.place = place;
  clampScroll(view);
  return true;
}

void step(View& view, int by) {
  if (!goTo(view, view.place + by) && !view.done && view.note.empty()) {
    view.note = by < 0 ? "This is the first sheet sent." : "This is the last sheet sent.";
    beep();
  }
}

void jumpToTyped(View& view) {
  std::int32_t number = std::stoi(view.typed);
  view.typed.clear();
  const int place = view.sheets.placeOf(number);
  if (view.sheets.interrupted()) return showReached(view);
  if (goTo(view, place) && view.sheet->number != number)
    view.note = "Sheet " + std::to_string(number) + " is not sent.";
}

void scroll(View& view, int rows, int columns) {
  if (view.whole) return beep();
  view.top += rows;
  view.left += columns;
  clampScroll(view);
}

void showViewHelp(const View& view) {
  constexpr const char* Lines[] = {
      "Arrows, PgUp, PgDn, Home, End  move over the sheet",
      "F4                    the whole sheet, or full size",
      "F5, F6                the previous or the next sheet",
      "A number, then Enter  the sheet with that number",
      "F10                   print these sheets",
      "F2                    back to the print settings",
      "Underlined text shows underlined, bold text bold.",
  };
  constexpr int Top = 7, Left = 12, Right = 69;
  const int bottom = Top + static_cast<int>(std::size(Lines)) + 1;
  setColors(White, Black);
  for (int r = Top; r <= bottom; ++r) writeAt(r, Left, std::string(Right - Left + 1, ' '), White, Black);
  drawBox(1, Top, Left, bottom, Right);
  for (std::size_t i = 0; i < std::size(Lines); ++i)
    writeAt(Top + 1 + static_cast<int>(i), Left + 2, Lines[i], White, Black);
  writeAt(view.rows + 1, 1, std::string(static_cast<std::size_t>(view.columns - 1), ' '), White, Black);
  writeAt(view.rows + 1, 1, "Press a key to go back to the sheet.", White, Black);
  MouseState mouse;
  for (;;) {
    InputEvent event = readEvent(mouse);
    if (event != 0 && event <= 256) return;
    if (event == 0) waitForInput();
  }
}

// A click on the key bar stands for its key; elsewhere it does nothing.
InputEvent clickedKey(const View& view) {
  for (int k = 0; k < 10; ++k) {
    const FunctionKey& key = view.keys[static_cast<std::size_t>(k)];
    if (key.enabled && key.areaRow == view.mouse.row && key.areaFirst <= view.mouse.column &&
        view.mouse.column <= key.areaLast) {
      return static_cast<InputEvent>(keys::F1 - k);
    }
  }
  return 0;
}

void typeDigit(View& view, InputEvent event) {
  if (view.typed.size() == SheetNumberDigits) return beep();
  view.typed += static_cast<char>(event);
}

void actOnKey(View& view, InputEvent event) {
  const int page = view.rows, far = 1 << 20;
  switch (event) {
    case keys::F1:
      return showViewHelp(view);
    case keys::F2:
      return finish(view, ViewResult::Back);
    case keys::F10:
      return finish(view, ViewResult::Print);
    case keys::F4:
      view.whole = !view.whole;
      return;
    case keys::F5:
      return step(view, -1);
    case keys::F6:
      return step(view, 1);
    case keys::Up:
      return scroll(view, -1, 0);
    case keys::Down:
      return scroll(view, 1, 0);
    case keys::Left:
      return scroll(view, 0, -StepColumns);
    case keys::Right:
      return scroll(view, 0, StepColumns);
    case keys::PageUp:
      return scroll(view, -page, 0);
    case keys::PageDown:
      return scroll(view, page, 0);
    case keys::Home:
      return scroll(view, -far, -far);
    case keys::End:
      return scroll(view, far, far);
    case keys::Backspace:
      if (!view.typed.empty()) view.typed.pop_back();
      return;
    case keys::Escape:
      view.typed.clear();
      return;
    case keys::Enter:
      if (!view.typed.empty()) jumpToTyped(view);
      return;
    default:
      if (event >= '0' && event <= '9') return typeDigit(view, event);
      if (event > 0 && event <= 255) beep();
  }
}

// The view takes the whole terminal, at least 80 by 25 cells: the sheet above, the status row and
// the key bar at the foot. A resize lays the screen out anew; answers whether there was one.
bool fitTerminal(View& view) {
  ScreenSize terminal = textScreen().backend().terminalSize();
  terminal = {std::max(terminal.rows, ScreenRows), std::max(terminal.columns, ScreenColumns)};
  if (terminal == textScreen().size()) return false;
  textScreen().resize(terminal);
  view.rows = terminal.rows - 2;
  view.columns = terminal.columns;
  clampScroll(view);
  return true;
}

// The engine's looks while it composes: a resize lays the view out at once, with the sheet shown
// before the wait (before the first sheet the form stays as it is); F2 or Esc abandons the wait.
bool lookDuringWait(View& view) {
  if (abandonedByUser()) return true;
  if (view.sheet && fitTerminal(view)) drawView(view);
  return false;
}

void runView(View& view) {
  while (!view.done) {
    fitTerminal(view);
    drawView(view);
    InputEvent event = readEvent(view.mouse);
    if (event == 0) {
      waitForInput();
      continue;
    }
    view.note.clear();
    if (event == MouseLeftClick || event == MouseRightClick) event = clickedKey(view);
    actOnKey(view, event);
  }
}

}  // namespace

ViewResult viewSheets(const std::vector<std::string>& files, PollRate rate) {
  const SavedScreen saved;
  const std::uint16_t cursor = textScreen().cursorShape();
  View view(files, rate);
  if (goTo(view, 1)) runView(view);
  saved.restore();
  setCursorShape(cursor);
  if (!view.sheet && !view.sheets.interrupted()) showAlert("No sheet would be sent.");
  return view.result;
}

}  // namespace vellip

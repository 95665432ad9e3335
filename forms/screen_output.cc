// Screen operations over the text screen grid.
#include "forms/screen_output.h"

#include <array>
#include <string>
#include <vector>

#include "forms/input_events.h"
#include "forms/text_screen.h"
#include "text/utf8.h"

namespace vellip {

namespace {

constexpr int LineWidth = 79;

void showLine(int row, std::string_view text) {
  std::string line = padToWidth(text, LineWidth);
  gotoPosition(row, 1);
  putText(line);
  gotoPosition(row, textWidth(cutToWidth(text, LineWidth)) + 1);
}

struct BoxPieces {
  BoxStyle style;
  const char *topLeft, *topRight, *bottomLeft, *bottomRight, *horizontal, *vertical;
};

constexpr std::array<BoxPieces, 5> BoxStyles{{
    {1, "┌", "┐", "└", "┘", "─", "│"},
    {2, "╔", "╗", "╚", "╝", "═", "║"},
    {12, "╓", "╖", "╙", "╜", "─", "║"},
    {21, "╒", "╕", "╘", "╛", "═", "│"},
    {0, "+", "+", "+", "+", "-", "|"},  // any other style
}};

const BoxPieces& boxPieces(BoxStyle style) {
  for (const BoxPieces& pieces : BoxStyles) {
    if (pieces.style == style) return pieces;
  }
  return BoxStyles.back();
}

std::string boxLine(const char* first, const char* middle, const char* last, int inner) {
  std::string line = first;
  for (int i = 0; i < inner; ++i) line += middle;
  return line + last;
}

// The alert's characters in their colours: "Hey! " and the closing words blinking green, the text
// white.
struct AlertCharacter {
  std::string text;
  int color;
  int cells;
};
using AlertLine = std::vector<AlertCharacter>;

constexpr std::string_view AlertStart = "Hey! ", AlertEnd = "  Press a key to continue.";
constexpr std::size_t MostAlertLines = 2;  // the prompt row and the message row, above the key bar

void addCharacters(AlertLine& line, std::string_view text, int color) {
  for (std::string_view c : textCharacters(text)) line.push_back({std::string(c), color, textWidth(c)});
}

// The alert broken into lines of the screen's width at blanks; a word wider than a line is broken
// where the line ends. The blanks at a break are left out.
std::vector<AlertLine> wrappedAtBlanks(const AlertLine& alert) {
  std::vector<AlertLine> lines;
  auto isBlank = [&](std::size_t i) { return alert[i].text == " "; };
  for (std::size_t start = 0; start < alert.size();) {
    std::size_t end = start;
    for (int cells = 0; end < alert.size() && cells + alert[end].cells <= ScreenColumns; ++end)
      cells += alert[end].cells;
    std::size_t next = end;
    if (end < alert.size() && !isBlank(end)) {
      std::size_t blank = end;
      while (blank > start && !isBlank(blank - 1)) --blank;
      if (blank > start) end = next = blank - 1;
    }
    while (end > start && isBlank(end - 1)) --end;
    lines.emplace_back(alert.begin() + static_cast<std::ptrdiff_t>(start),
                       alert.begin() + static_cast<std::ptrdiff_t>(end));
    while (next < alert.size() && isBlank(next)) ++next;
    start = next;
  }
  return lines;
}

AlertLine alertOf(std::string_view text) {
  AlertLine alert;
  addCharacters(alert, AlertStart, BlinkingGreen);
  addCharacters(alert, text, White);
  addCharacters(alert, AlertEnd, BlinkingGreen);
  return alert;
}

// The alert on one line, or wrapped onto two; a text too long for two loses its middle to "...",
// so that both the start of the message and the end of a name in it still show.
std::vector<AlertLine> alertLines(std::string_view text) {
  std::vector<AlertLine> lines = wrappedAtBlanks(alertOf(text));
  std::vector<std::string_view> characters = textCharacters(text);
  while (lines.size() > MostAlertLines && !characters.empty()) {
    const auto middle = characters.begin() + static_cast<std::ptrdiff_t>(characters.size() / 2);
    characters.erase(middle);
    std::string cut;
    for (auto c = characters.begin(); c != characters.end(); ++c) {
      if (c == characters.begin() + static_cast<std::ptrdiff_t>(characters.size() / 2)) cut += "...";
      cut += *c;
    }
    lines = wrappedAtBlanks(alertOf(cut));
  }
  return lines;
}

void blankRow(int row) {
  gotoPosition(row, 1);
  putText(std::string(ScreenColumns, ' '));
}

}  // namespace

void gotoPosition(int row, int column) {
  textScreen().setTextPosition(row, column);
}

void setColors(int text, int background) {
  textScreen().setTextColor(text);
  textScreen().setBackgroundColor(background);
}

void putText(std::string_view text) {
  mouseHide();
  textScreen().writeText(text);
  mouseShow();
}

void writeAt(int row, int column, std::string_view text, int color, int background) {
  setColors(color, background);
  gotoPosition(row, column);
  putText(text);
}

std::uint16_t setCursorShape(std::uint16_t shape) {
  return textScreen().setCursorShape(shape);
}

void beep() {
  textScreen().bell();
}

void showAlert(std::string_view text) {
  std::vector<AlertLine> lines = alertLines(text);
  const int firstRow = MessageRow + 1 - static_cast<int>(lines.size());
  setColors(White, Black);
  for (int row = firstRow; row <= MessageRow; ++row) blankRow(row);
  beep();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    gotoPosition(firstRow + static_cast<int>(i), 1);
    for (const AlertCharacter& c : lines[i]) {
      setColors(c.color, Black);
      putText(c.text);
    }
  }
  MouseState mouse;
  for (;;) {
    InputEvent event = readEvent(mouse);
    if (event != 0 && event <= 256) break;
    // A program about to end (its terminal gone, a stop signal) has nobody left to press the key.
    if (textScreen().backend().endPending()) break;
    if (event == 0) waitForInput();
  }
  setColors(White, Black);
  for (int row = firstRow; row <= MessageRow; ++row) blankRow(row);
}

void showMessage(std::string_view text) {
  showLine(MessageRow, text);
}

void showPrompt(std::string_view text) {
  showLine(PromptRow, text);
}

void drawKeyBar(KeyBar& bar, int row) {
  gotoPosition(row, 1);
  putText(std::string(LineWidth, ' '));
  gotoPosition(row, 1);
  for (std::size_t k = 0; k < bar.size(); ++k) {
    FunctionKey& key = bar[k];
    if (!key.enabled) continue;
    TextScreen& screen = textScreen();
    key.areaRow = static_cast<std::int16_t>(screen.textRow());
    key.areaFirst = static_cast<std::int16_t>(screen.textColumn());
    setColors(Black, White);
    putText("F" + std::to_string(k + 1));
    setColors(White, Black);
    putText(" ");
    putText(key.label);
    key.areaLast = static_cast<std::int16_t>(screen.textColumn() - 1);
    putText(" ");
  }
}

void drawBox(BoxStyle style, int top, int left, int bottom, int right) {
  const BoxPieces& p = boxPieces(style);
  gotoPosition(top, left);
  putText(boxLine(p.topLeft, p.horizontal, p.topRight, right - left - 1));
  const std::string vertical = p.vertical;
  for (int row = top + 1; row < bottom; ++row) {
    gotoPosition(row, left);
    putText(vertical);
    gotoPosition(row, right);
    putText(vertical);
  }
  gotoPosition(bottom, left);
  putText(boxLine(p.bottomLeft, p.horizontal, p.bottomRight, right - left - 1));
}

std::int16_t isBlank(std::string_view text) {
  for (char c : text) {
    if (c == '\0') return 1;
    if (c != ' ') return 0;
  }
  return 1;
}

}  // namespace vellip

// The form editing loop and the drawing of forms and fields.
#include "forms/form_editor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/input_events.h"
#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {

namespace {

constexpr int HelpRow = 19, HelpColumn = 2, HelpWidth = 53, HelpLines = 3;
constexpr int InsertColumn = 78;

// Text padded with blanks to at least `width` cells (a wider text is kept whole).
std::string padded(std::string_view text, int width) {
  std::string line(text);
  const int cells = textWidth(line);
  if (cells < width) line.append(static_cast<std::size_t>(width - cells), ' ');
  return line;
}

std::string_view textOf(const FormField& field) {
  return field.text ? field.text : "";
}

// The characters of a field's text or choice as the screen shows them.
std::string shownText(const FormField& field) {
  return field.codePage437 ? cp437ToUtf8(textOf(field)) : std::string(textOf(field));
}

// The characters of a field's text, each one step of the cursor.
std::vector<std::string> charactersOf(const FormField& field) {
  const std::string text = shownText(field);
  std::vector<std::string> characters;
  for (std::string_view c : textCharacters(text)) characters.emplace_back(c);
  return characters;
}

std::string joined(const std::vector<std::string>& characters) {
  std::string text;
  for (const std::string& c : characters) text += c;
  return text;
}

// A character as the field shows it: a control of bidirectional text, which would hide itself and
// reorder the name around it, by its code.
std::string shownCharacter(std::string_view c) {
  const Utf8Char decoded = decodeUtf8(c);
  return decoded.length > 0 && isBidiControl(decoded.code) ? visibleBidiControl(decoded.code)
                                                           : std::string(c);
}

// The field's value as its cells show it.
std::string shownValue(const FormField& field) {
  const std::string text = shownText(field);
  std::string value;
  for (std::string_view c : textCharacters(text)) value += shownCharacter(c);
  return value;
}

// How many cells the first `count` characters take.
int cellsBefore(const std::vector<std::string>& characters, int count) {
  int cells = 0;
  for (int i = 0; i < count && i < static_cast<int>(characters.size()); ++i)
    cells += textWidth(shownCharacter(characters[static_cast<std::size_t>(i)]));
  return cells;
}

// Stores edited characters into the field; false, and nothing stored, when they do not fit.
bool storeText(FormField& field, const std::vector<std::string>& characters) {
  const std::string text = joined(characters);
  const std::string stored = field.codePage437 ? utf8ToCp437(text) : text;
  const std::size_t room = static_cast<std::size_t>(field.room > 0 ? field.room : field.width);
  if (cellsBefore(characters, static_cast<int>(characters.size())) > field.width || stored.size() > room)
    return false;
  std::memcpy(field.text, stored.c_str(), stored.size() + 1);
  return true;
}

bool editsText(const FormField& field) {
  return field.kind == TextField || field.kind == NumberField;
}

// Reads a number field's text as the program does: blanks first, a sign, digits up to the first
// other character. Empty or blank text is 0; a sign without digits leaves the number unchanged.
void readNumber(FormField& field) {
  std::string_view text = textOf(field);
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string_view::npos) {
    numberOf(field) = 0;
    return;
  }
  bool negative = false;
  if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return;
  std::int64_t number = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Capping at 2^31 after every digit keeps the product far from overflow however many digits
    // follow. 99999999999 stops at 2147483648, which the clamp below turns into 2147483647, or
    // with a minus into exactly INT32_MIN.
    number = std::min<std::int64_t>(number * 10 + (text[at] - '0'), std::int64_t{1} << 31);
  }
  if (negative) number = -number;
  numberOf(field) = static_cast<std::int32_t>(std::clamp<std::int64_t>(number, INT32_MIN, INT32_MAX));
}

// Writes the number back as the field's text and zeroes the buffer up to width - 1.
void writeNumber(FormField& field) {
  std::string digits = std::to_string(numberOf(field));
  std::size_t room = static_cast<std::size_t>(std::max<int>(field.width, 1));
  // A number wider than the field keeps its leading characters: 12345 in width 3 becomes "123".
  // The copy below also writes the 0 byte, so the buffer needs width + 1 bytes.
  digits.resize(std::min(digits.size(), room));
  std::memcpy(field.text, digits.c_str(), digits.size() + 1);
  for (std::size_t i = digits.size(); i < room; ++i) field.text[i] = '\0';
}

// Points the field at an entry of its list instead of copying it, so the text of such a field must
// not be written to. An index out of range is limited for display only; the stored one stays.
void pointAtChoice(FormField& field) {
  std::int16_t index = std::clamp<std::int16_t>(choiceOf(field), 0, field.lastChoice);
  field.text = const_cast<char*>(field.choices[index]);
}

// The state of one running form.
struct FormRun {
  FormField* fields;
  std::int16_t count;
  KeyBar& keys;
  ScreenRoutine screen;
  // `current` is the field being edited and `target` the one to go to. Actions set only `target`;
  // changeField makes the two equal on the next turn of the loop.
  int current = 0;
  int target = 0;
  int cursor = 0;
  bool insertMode = false;
  bool quit = false;
  bool accept = false;
  // An empty string means there is nothing to report; a field routine objects by writing text
  // here.
  char message[MessageBufferSize + 1] = {};
  char help[HelpBufferSize + 1] = {};
  std::array<std::string, HelpLines> helpLines{};
  MouseState mouse{};

  FormField& field(int i) { return fields[i]; }
  FormField& currentField() { return fields[current]; }
  FormField& targetField() { return fields[target]; }
};

void clearMessage(FormRun& run) {
  run.message[0] = '\0';
}

void buildScreen(FormRun& run) {
  setColors(White, Black);
  textScreen().clear();
  // The caller's routine draws first, so that the fields and the key bar land on top of its
  // picture.
  run.screen();
  drawForm(run.fields, run.count, run.keys);
  setColors(White, Black);
}

int nextVisible(const FormRun& run, int from, int step) {
  int i = from;
  for (int n = 0; n < run.count; ++n) {
    // Adding `count` keeps the remainder from going negative: with 3 fields, one step back from 0
    // gives (0 - 1 + 3) % 3 = 2. The last of the `count` steps lands on `from` itself.
    i = (i + step + run.count) % run.count;
    if (run.fields[i].visible) return i;
  }
  return from;
}

// Steps the choice index by one entry, over empty entries and wrapping; a list with no
// non-empty entry leaves the index as it is.
void stepChoice(FormField& field, int step) {
  std::int16_t& index = choiceOf(field);
  int entries = field.lastChoice + 1;
  int i = index;
  for (int n = 0; n < entries; ++n) {
    // With four entries of which the last is empty, a step forward from 2 passes over 3 and takes
    // 0. Only the index changes; the shown text follows when drawField calls pointAtChoice.
    i = (i + step + entries) % entries;
    if (field.choices[i][0] != '\0') {
      index = static_cast<std::int16_t>(i);
      return;
    }
  }
}

void changeField(FormRun& run) {
  if (run.target == run.current) return;
  run.currentField().routine(Leave, run.message);
  // A message does not stop the move; it only keeps the help and message rows from being blanked.
  // After a failed final check the buffer is already filled here, and runForm shows it once the
  // failing field is current.
  if (run.message[0] == '\0') {
    run.helpLines = {};
    for (int r = 0; r < HelpLines; ++r) {
      writeAt(HelpRow + r, HelpColumn, std::string(HelpWidth, ' '), White, Black);
    }
    writeAt(PromptRow, 1, std::string(79, ' '), White, Black);
    writeAt(MessageRow, 1, std::string(79, ' '), White, Black);
  }
  // Drawn after its Leave routine, so whatever that routine changed in the field is shown.
  drawField(run.currentField(), 0);
  drawField(run.targetField(), 1);
  run.current = run.target;
  run.cursor = 0;
}

void showHey(std::string_view text, bool pad) {
  writeAt(MessageRow, 1, "Hey! ", BlinkingGreen, Black);
  setColors(White, Black);
  // "Hey! " takes 5 columns, so padding to 74 fills 79 and covers a longer message shown before.
  putText(pad ? padded(text, 74) : std::string(text));
}

const char* promptOf(const FormField& field) {
  static constexpr std::array<const char*, 4> Prompts{
      "Type a response (Press Ctrl-Y to clear).",
      "Type a number.",
      "Change with the right/left arrows or +/- keys.",
      "Press Y, N, or change with the right/left arrows.",
  };
  // The kind's value is the index, so the prompts must stand in the order of the field kinds; the
  // mask keeps the index within the four entries.
  return Prompts[static_cast<std::size_t>(field.kind) & 3];
}

void showPromptRow(const FormRun& run, const FormField& field) {
  std::string prompt = promptOf(field);
  std::size_t room = prompt.size() < 58 ? 58 - prompt.size() : 0;
  // Blanks up to the insert indicator: a shorter prompt leaves nothing of a longer one.
  writeAt(PromptRow, 1, padded(prompt + padded("  Then press ENTER.", room), InsertColumn - 1), White, Black);
  writeAt(PromptRow, InsertColumn, run.insertMode ? "INS" : "   ", White, Black);
}

// The cursor stands on a character of the text or just after it, always within the field.
int limitedCursor(const FormField& field, int position) {
  const std::vector<std::string> characters = charactersOf(field);
  int limit = std::min(position, static_cast<int>(characters.size()));
  while (limit > 0 && cellsBefore(characters, limit) > field.width - 1) --limit;
  return std::max(limit, 0);
}

void placeCursor(FormRun& run) {
  FormField& field = run.currentField();
  int column = field.valueColumn;
  if (editsText(field)) {
    run.cursor = limitedCursor(field, run.cursor);
    column += cellsBefore(charactersOf(field), run.cursor);
  }
  gotoPosition(field.row, column);
}

// The character a cell of the field shows, counted from 0.
int characterAtCell(const FormField& field, int cell) {
  const std::vector<std::string> characters = charactersOf(field);
  int at = 0;
  while (at < static_cast<int>(characters.size()) && cellsBefore(characters, at + 1) <= cell) ++at;
  return at;
}

InputEvent waitForEvent(FormRun& run) {
  for (;;) {
    InputEvent event = readEvent(run.mouse);
    // Function keys have negative codes and pass this test. Codes above 255 are dropped and the
    // next event is read at once; only 0, nothing pending, leads to a wait.
    if (event != 0 && event <= 255) return event;
    if (event == 0) waitForInput();
  }
}

// A click becomes a key of the bar, selects a field, moves the cursor in the current text
// field or steps the current choice field.
InputEvent translateClick(FormRun& run, InputEvent event) {
  const int row = run.mouse.row, column = run.mouse.column;
  for (int k = 0; k < 10; ++k) {
    const FunctionKey& key = run.keys[static_cast<std::size_t>(k)];
    if (key.areaRow == row && key.areaFirst <= column && column <= key.areaLast) {
      event = static_cast<InputEvent>(keys::F1 - k);
    }
  }
  for (int i = 0; i < run.count; ++i) {
    FormField& field = run.field(i);
    if (field.row != row || column < field.column || column > field.valueColumn + field.width ||
        !field.visible) {
      continue;
    }
    run.target = i;
    if (i != run.current) continue;
    if (editsText(field)) {
      run.cursor = limitedCursor(field, characterAtCell(field, column - field.valueColumn));
    } else {
      event = event == MouseLeftClick ? keys::Left : keys::Right;
    }
  }
  return event;
}

// Types one character (UTF-8) at the cursor: inserted, pushing the last characters out of a full
// field, or over the character at the cursor. One that cannot fit rings the bell.
void typeCharacter(FormRun& run, const std::string& c) {
  FormField& field = run.currentField();
  std::vector<std::string> characters = charactersOf(field);
  const auto at = static_cast<std::size_t>(run.cursor);
  if (run.insertMode) {
    characters.insert(characters.begin() + static_cast<std::ptrdiff_t>(at), c);
  } else if (at < characters.size()) {
    characters[at] = c;
  } else {
    characters.push_back(c);
  }
  while (characters.size() > at + 1 &&
         cellsBefore(characters, static_cast<int>(characters.size())) > field.width)
    characters.pop_back();
  if (!storeText(field, characters)) return beep();
  if (cellsBefore(characters, run.cursor + 1) <= field.width - 1) ++run.cursor;
}

void removeAt(FormField& field, int position) {
  std::vector<std::string> characters = charactersOf(field);
  const auto at = static_cast<std::size_t>(position);
  if (at >= characters.size()) return;
  characters.erase(characters.begin() + static_cast<std::ptrdiff_t>(at));
  storeText(field, characters);
}

void showHelp(FormRun& run) {
  run.help[0] = '\0';
  run.targetField().routine(Help, run.help);
  std::string_view text = run.help;
  std::size_t at = 0;
  for (int line = 0; line < HelpLines && at < text.size(); ++line) {
    if (line > 0) {
      at = text.find_first_not_of("\n\r \t", at);
      if (at == std::string_view::npos) break;
    }
    std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) run.helpLines[static_cast<std::size_t>(line)] = text.substr(at, end - at);
    at = end;
  }
  for (int r = 0; r < HelpLines; ++r) {
    std::string_view line = run.helpLines[static_cast<std::size_t>(r)];
    writeAt(HelpRow + r, HelpColumn, padToWidth(line, HelpWidth), White, Black);
  }
}

// Set by acceptForm during a key's action.
bool acceptRequested = false;

void runFunctionKey(FormRun& run, int k) {
  FunctionKey& key = run.keys[static_cast<std::size_t>(k)];
  // Read before the action runs, so that hiding the mouse and rebuilding the screen stay paired
  // even if the action changes the key.
  const bool redraw = key.redraw != 0;
  if (redraw) mouseHide();
  acceptRequested = false;
  if (key.enabled && key.action) key.action();
  // The flag is shared by all running forms. Taking and clearing it here means that a form run
  // inside an action uses up its own request and does not accept the outer form too.
  run.accept = std::exchange(acceptRequested, false);
  if (redraw) {
    buildScreen(run);
    if (mouseInit()) mouseShow();
  }
  // The action may have hidden the current field; hidden fields are never edited, so the
  // cursor goes to the visible field before it.
  if (!run.currentField().visible) {
    // Setting both indexes makes changeField see no move, so the hidden field's Leave routine is
    // not called.
    run.current = run.target = nextVisible(run, run.current, -1);
    run.cursor = 0;
  }
}

using EventAction = void (*)(FormRun&);

struct EventEntry {
  InputEvent event;
  EventAction action;
};

int textLength(const FormField& field) {
  return static_cast<int>(charactersOf(field).size());
}

// Leaves the cursor alone, since changeField resets it on a real move; when no other field is
// visible, it stays where it was.
void moveNext(FormRun& run) {
  run.target = nextVisible(run, run.current, 1);
}

void movePrevious(FormRun& run) {
  run.target = nextVisible(run, run.current, -1);
  run.cursor = 0;
}

void setQuit(FormRun& run) {
  run.quit = true;
}
void setAccept(FormRun& run) {
  run.accept = true;
}

void backspace(FormRun& run) {
  if (run.cursor == 0) return beep();
  // The cursor steps back first, so the character removed is the one before its old position.
  removeAt(run.currentField(), --run.cursor);
}

void deleteAtCursor(FormRun& run) {
  removeAt(run.currentField(), run.cursor);
}
void toggleInsert(FormRun& run) {
  run.insertMode = !run.insertMode;
}
void cursorHome(FormRun& run) {
  run.cursor = 0;
}

void cursorEnd(FormRun& run) {
  const FormField& field = run.currentField();
  run.cursor = limitedCursor(field, textLength(field));
}

void cursorLeft(FormRun& run) {
  if (run.cursor > 0) --run.cursor;
}

void cursorRight(FormRun& run) {
  const FormField& field = run.currentField();
  if (run.cursor < textLength(field) && limitedCursor(field, run.cursor + 1) > run.cursor) ++run.cursor;
}

void clearText(FormRun& run) {
  FormField& field = run.currentField();
  if (field.kind == NumberField) return beep();
  std::memset(field.text, 0, static_cast<std::size_t>(field.width));
  run.cursor = 0;
}

void previousEntry(FormRun& run) {
  stepChoice(run.currentField(), -1);
}
void nextEntry(FormRun& run) {
  stepChoice(run.currentField(), 1);
}

void answer(FormRun& run, std::int16_t index) {
  FormField& field = run.currentField();
  if (field.kind != YesNoField) return beep();
  // The index picks from YesNoChoices, which drawForm sets as the list, so entry 0 must be the no
  // and entry 1 the yes.
  choiceOf(field) = index;
}

void answerYes(FormRun& run) {
  answer(run, 1);
}
void answerNo(FormRun& run) {
  answer(run, 0);
}

// Events with the same meaning in every kind of field.
constexpr EventEntry FieldEvents[] = {
    {keys::Tab, moveNext},    {keys::Enter, moveNext}, {keys::Down, moveNext}, {keys::ShiftTab, movePrevious},
    {keys::Up, movePrevious}, {keys::F1, showHelp},    {keys::F2, setQuit},    {MouseBothClick, setQuit},
    {keys::F10, setAccept},
};

// Editing keys of text and number fields; other characters are typed.
constexpr EventEntry TextEvents[] = {
    {keys::Backspace, backspace}, {keys::Del, deleteAtCursor}, {keys::Ins, toggleInsert},
    {keys::Home, cursorHome},     {keys::End, cursorEnd},      {keys::Left, cursorLeft},
    {keys::Right, cursorRight},   {keys::CtrlY, clearText},
};

// Keys of choice and yes/no fields; other characters and the editing keys ring the bell.
constexpr EventEntry ChoiceEvents[] = {
    {keys::Left, previousEntry},
    {'-', previousEntry},
    {keys::Right, nextEntry},
    {'+', nextEntry},
    {'Y', answerYes},
    {'y', answerYes},
    {'N', answerNo},
    {'n', answerNo},
};

// Answers whether the event was found, so that actOnEvent can go on to the next table; the first
// matching entry wins.
template <std::size_t N>
bool runEntry(const EventEntry (&table)[N], FormRun& run, InputEvent event) {
  for (const EventEntry& entry : table) {
    if (entry.event == event) {
      entry.action(run);
      return true;
    }
  }
  return false;
}

bool isCharacter(InputEvent event) {
  return event >= 1 && event <= 255;
}

// A control byte (below 32, and 127) is no character of a text: Esc, or a Ctrl key without an
// action, rings the bell.
bool isControl(InputEvent event) {
  return event < 32 || event == 127;
}

void typeInto(FormRun& run, InputEvent event) {
  const FormField& field = run.currentField();
  const bool number = field.kind == NumberField;
  const std::string c = characterFrom(event);
  if (number && event != ' ' && (event < '0' || event > '9')) return beep();
  if (c.empty() || isControl(event)) return beep();
  // A character code page 437 lacks cannot be kept in a code page 437 text.
  if (field.codePage437 && utf8ToCp437(c) == "?" && c != "?") return beep();
  typeCharacter(run, c);
}

void actOnEvent(FormRun& run, InputEvent event) {
  // The tables are tried before any typing, so a key whose code lies in the character range acts
  // instead of being typed.
  if (runEntry(FieldEvents, run, event)) return;
  // The codes descend, so this range covers F3 to F9; F1, F2 and F10 were taken by the table
  // above.
  if (event <= keys::F3 && event >= keys::F9) return runFunctionKey(run, keys::F1 - event);
  if (editsText(run.currentField())) {
    if (runEntry(TextEvents, run, event)) return;
    if (isCharacter(event)) typeInto(run, event);
    return;
  }
  if (runEntry(ChoiceEvents, run, event)) return;
  const bool editingKey =
      event == keys::Del || event == keys::Ins || event == keys::Home || event == keys::End;
  if (isCharacter(event) || editingKey) beep();
}

void drawUnhighlighted(FormRun& run) {
  for (int i = 0; i < run.count; ++i) drawField(run.field(i), 0);
}

// F10: the first visible field that fails its check becomes the target.
bool finalCheckPasses(FormRun& run) {
  for (int i = 0; i < run.count; ++i) {
    if (!run.field(i).visible) continue;
    run.field(i).routine(FinalCheck, run.message);
    if (run.message[0] != '\0') {
      run.target = i;
      // Without this, the next event of any kind would try to accept the form again. The message
      // stays for the next turn of runForm, which shows it.
      run.accept = false;
      return false;
    }
  }
  return true;
}

}  // namespace

// Only leaves a request: the form closes after the action has returned and the final checks pass.
// A request made outside a key's action is dropped, as runFunctionKey clears the flag before it
// starts one.
void acceptForm() {
  acceptRequested = true;
}

void drawField(FormField& field, std::int16_t highlight) {
  const std::uint16_t shape = setCursorShape(HiddenCursorShape);
  const std::string_view label = field.label;
  writeAt(field.row, field.column, field.visible ? label : std::string(label.size(), ' '), White, Black);
  char scratch[HelpBufferSize + 1] = {};
  field.routine(Draw, scratch);
  if (field.kind == NumberField) {
    readNumber(field);
    writeNumber(field);
  } else if (!editsText(field)) {
    pointAtChoice(field);
  }
  const auto width = static_cast<std::size_t>(std::max<int>(field.width, 0));
  std::string value =
      field.visible ? padded(shownValue(field), static_cast<int>(width)) : std::string(width, ' ');
  writeAt(field.row, field.valueColumn, value, highlight ? Black : BrightWhite, highlight ? White : Black);
  setCursorShape(shape);
}

void drawForm(FormField* fields, std::int16_t count, KeyBar& keys) {
  for (int i = 0; i < count; ++i) {
    FormField& field = fields[i];
    field.valueColumn = static_cast<std::int16_t>(field.column + std::strlen(field.label));
    // The number must go into the text first: drawField reads it back from there, and stale text
    // in the buffer would otherwise replace the program's value.
    if (field.kind == NumberField) writeNumber(field);
    if (field.kind == YesNoField) {
      field.lastChoice = 1;
      field.choices = YesNoChoices;
    }
  }
  for (int i = 0; i < count; ++i) drawField(fields[i], 0);
  drawKeyBar(keys);
}

std::int16_t runForm(FormField* fields, std::int16_t count, KeyBar& keys, ScreenRoutine screen) {
  FormRun run{fields, count, keys, screen};
  buildScreen(run);
  for (;;) {
    changeField(run);
    // Redrawn on every turn, which also stores a typed number, so the value is up to date before
    // the next event, such as F10, has it checked.
    drawField(run.currentField(), 1);
    if (run.message[0] != '\0') {
      showHey(run.message, true);
      beep();
      clearMessage(run);
    }
    showPromptRow(run, run.currentField());
    placeCursor(run);
    InputEvent event = waitForEvent(run);
    if (event == MouseLeftClick || event == MouseRightClick) event = translateClick(run, event);
    actOnEvent(run, event);
    // Goes to the target, so after Tab it is the field about to be entered that hears of the
    // event, before changeField has moved there.
    run.targetField().routine(AfterEvent, run.message);
    if (run.message[0] != '\0') {
      showHey(run.message, false);
      // Emptied once shown, because changeField and the final check both take a filled buffer as
      // an objection.
      clearMessage(run);
    }
    // Quitting comes before accepting and skips the final checks; edits already made stay in the
    // fields.
    if (run.quit) {
      drawUnhighlighted(run);
      return FormQuit;
    }
    if (run.accept && finalCheckPasses(run)) {
      drawUnhighlighted(run);
      return FormAccepted;
    }
  }
}

}  // namespace vellip

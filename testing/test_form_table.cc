// The test form's tables and routines.
#include "testing/test_form_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forms/screen_output.h"
#include "forms/text_screen.h"

namespace vellip::testform {

// Room for 20 characters at their longest in UTF-8 and a terminating null; the field's room leaves
// that last byte out.
char name[20 * Utf8MostBytes + 1];
char countText[6];
std::int32_t count;
std::int16_t colour;
std::int16_t sure;

namespace {

// Indexed by the value of colour, 0 for Red to 3 for Blue, so the field's lastChoice must stay the
// last index here.
const char* const Colours[] = {"Red", "Green", "", "Blue"};

// A blank name is tested only at FinalCheck, so leaving the field empty brings no message from
// here.
void nameRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) sayHelp(buffer, "Your name.\nAny text up to 20 characters.");
  if (reason == FinalCheck && isBlank(name)) say(buffer, "Please type a name.");
}

// Tests the number, not countText, and only on Leave: 100 passes, 101 brings the message.
void countRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) sayHelp(buffer, "How many.");
  if (reason == Leave && count > 100) say(buffer, "That is a lot.");
}

void colourRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) sayHelp(buffer, "The colour.");
}

void sureRoutine(std::int16_t reason, char* buffer) {
  if (reason == Help) sayHelp(buffer, "Are you sure?");
}

void alertAction() {
  showAlert("F3 pressed");
}

// A shell escape as the program makes one: the terminal handed back, a command, the screen again.
void shellAction() {
  // The command writes to the terminal and reads a line from it, so the screen must let go first
  // and resume only once that line has been read.
  textScreen().backend().suspend();
  [[maybe_unused]] int status = std::system("echo Please type exit; read line");
  textScreen().backend().resume();
}

}  // namespace

FormField fields[FieldCount] = {
    {.label = "Name ",
     .kind = TextField,
     .text = name,
     .routine = nameRoutine,
     .row = 3,
     .column = 3,
     .width = 20,
     .room = sizeof name - 1},
    {.label = "Count ",
     .kind = NumberField,
     .text = countText,
     .value = &count,
     .routine = countRoutine,
     .row = 5,
     .column = 3,
     .width = 5},
    {.label = "Colour ",
     .kind = ChoiceField,
     .value = &colour,
     .routine = colourRoutine,
     .row = 7,
     .column = 3,
     .width = 6,
     .lastChoice = 3,
     .choices = Colours},
    {.label = "Sure? ",
     .kind = YesNoField,
     .value = &sure,
     .routine = sureRoutine,
     .row = 9,
     .column = 3,
     .width = 3},
};

// The place in the list is the key's number: Alert is third for F3, Shell fourth for F4. The empty
// entries keep Accept in tenth place.
KeyBar keys = {{
    {.label = "Help", .enabled = 1},
    {.label = "Quit", .enabled = 1},
    {.label = "Alert", .enabled = 1, .action = alertAction},
    {.label = "Shell", .enabled = 1, .redraw = 1, .action = shellAction},
    {},
    {},
    {},
    {},
    {},
    {.label = "Accept", .enabled = 1},
}};

void drawPage() {
  drawBox(1, 1, 1, 22, 80);
  gotoPosition(1, 35);
  putText(" Test form ");
}

// Also shows every field again, in case a test hid one; other changes to the fields or the keys
// stay.
void reset() {
  std::memset(name, 0, sizeof name);
  std::memset(countText, 0, sizeof countText);
  count = 7;
  colour = 0;
  sure = 0;
  for (FormField& f : fields) f.visible = 1;
}

}  // namespace vellip::testform

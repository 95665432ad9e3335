// Any sequence of keys and clicks on the print settings form and, through F6, the option editor
// and, through F4, the listing settings:
// no crash or overrun, and every value stays in its field and its range. The input is read as
// events: a byte below 32 names a key, one up to 127 is that character, and a byte from 128 on
// is a mouse event (its two low bits: left click, right click, a press alone, both buttons) at
// the cell the next two bytes give. Alerts and prompts take their answers from the same events.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/form_editor.h"
#include "forms/input_events.h"
#include "forms/shell_escape.h"
#include "forms/text_screen.h"
#include "fuzz/fuzz_directory.h"
#include "options/option_editor.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "settings/listing_settings_form.h"
#include "settings/print_settings_form.h"

namespace {

using namespace vellip;

struct Exhausted {};

std::vector<std::uint8_t> extended(int scan) {
  return {0, static_cast<std::uint8_t>(scan)};
}

const std::vector<std::vector<std::uint8_t>>& namedKeys() {
  static const std::vector<std::vector<std::uint8_t>> keys = [] {
    std::vector<std::vector<std::uint8_t>> k{
        {9},          extended(15), {13},         {27},         {8},          {25},
        extended(71), extended(72), extended(73), extended(75), extended(77), extended(79),
        extended(80), extended(81), extended(82), extended(83), {'y'},        {'n'}};
    for (int f = 1; f <= 10; ++f) k.push_back(extended(58 + f));
    return k;
  }();
  return keys;
}

void checkField(const FormField& f) {
  if (f.kind == TextField || f.kind == NumberField) {
    if (f.text == nullptr || std::memchr(f.text, 0, static_cast<std::size_t>(f.width) + 1) == nullptr)
      std::abort();
  }
  if (f.kind == ChoiceField || f.kind == YesNoField) {
    std::int16_t choice = choiceOf(f);
    if (choice < 0 || choice > (f.kind == YesNoField ? 1 : f.lastChoice)) std::abort();
  }
  if (f.kind == NumberField) {
    std::int32_t n = numberOf(f);
    if (n < -9999 || n > 99999) std::abort();  // what five characters can hold
  }
}

// The values of the forms stay in their fields and ranges, the cursor on the screen.
void checkValues() {
  for (const FormField& f : PrintSettingsForm) checkField(f);
  for (const FormField& f : OptionForm) checkField(f);
  for (const FormField& f : ListingSettingsForm) checkField(f);
  if (printSettings.tabWidth < MinTabWidth || printSettings.tabWidth > MaxTabWidth) std::abort();
  if (printSettings.optionNumber < 0 || printSettings.optionNumber >= OptionCount) std::abort();
  for (const PrintOption& o : printOptions) {
    if (o.columnsChoice < 0 || o.columnsChoice > 2) std::abort();
  }
  const TextScreen& s = textScreen();
  if (s.textRow() < 1 || s.textRow() > ScreenRows || s.textColumn() < 1 || s.textColumn() > ScreenColumns + 1)
    std::abort();
}

// Types the next event of the input each time a form waits.
class FuzzBackend : public ScreenBackend {
 public:
  FuzzBackend(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
  void bell() override {}
  bool hasMouse() override { return true; }
  void waitForInput() override {
    checkValues();
    if (at_ == end_) throw Exhausted{};
    std::uint8_t b = *at_++;
    InputDevices& devices = inputDevices();
    if (b < 32) {
      const std::vector<std::uint8_t>& k = namedKeys()[b % namedKeys().size()];
      devices.keyboard.insert(devices.keyboard.end(), k.begin(), k.end());
    } else if (b < 128) {
      devices.keyboard.push_back(b == '/' ? '_' : b);  // names stay inside the working directory
    } else {
      int row = next() % ScreenRows + 1, column = next() % ScreenColumns + 1;
      MouseButton button = (b & 3) == 1 ? RightButton : LeftButton;
      devices.mouse.press(button, row, column);
      if ((b & 3) == 3) devices.mouse.press(RightButton, row, column);
      if ((b & 3) != 2) devices.mouse.release(button, row, column);
      if ((b & 3) == 3) devices.mouse.release(RightButton, row, column);
    }
  }

 private:
  int next() { return at_ == end_ ? 0 : *at_++; }
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// The tables as the program starts, with the shell keys taken off the bars.
struct Tables {
  std::array<FormField, PrintSettingsFieldCount> settingsForm;
  std::array<FormField, OptionFieldCount> optionForm;
  KeyBar settingsKeys, optionKeys;
};

const Tables& startingTables() {
  static const Tables tables = [] {
    if (chdir(fuzzing::workDirectory().c_str()) != 0) std::abort();
    // F6 opens the editor over the form's screen, as the driver links them; F3 stays unlinked.
    optionEditor = editOptions;
    optionBackdrop = drawPrintSettingsScreen;
    Tables t;
    std::copy(std::begin(PrintSettingsForm), std::end(PrintSettingsForm), t.settingsForm.begin());
    std::copy(std::begin(OptionForm), std::end(OptionForm), t.optionForm.begin());
    t.settingsKeys = PrintSettingsKeys;
    t.optionKeys = OptionKeys;
    for (KeyBar* bar : {&t.settingsKeys, &t.optionKeys}) {
      for (FunctionKey& k : *bar) {
        if (k.action == shellEscape) k.enabled = 0;
      }
    }
    return t;
  }();
  return tables;
}

void startAfresh() {
  const Tables& t = startingTables();
  std::copy(t.settingsForm.begin(), t.settingsForm.end(), PrintSettingsForm);
  std::copy(t.optionForm.begin(), t.optionForm.end(), OptionForm);
  OptionKeys = t.optionKeys;
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
  fillOptionChoices();
  bindOptionForm();
  configurationFile = ConfigurationFileName;  // in the working directory of the target
  saveOptionsRequest = saveSettingsRequest = 0;
  inputDevices().keyboard.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  startAfresh();
  FuzzBackend backend(data, size);
  textScreen().setBackend(&backend);
  textScreen().setTextColor(7);
  textScreen().setBackgroundColor(0);
  textScreen().clear();
  mouseInit();
  try {
    for (;;) {  // as the main loop does: the form again after each quit or accept
      PrintSettingsKeys = startingTables().settingsKeys;
      mouseShow();
      runForm(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys, drawPrintSettingsScreen);
      mouseHide();
      checkValues();
    }
  } catch (const Exhausted&) {
  }
  textScreen().setBackend(nullptr);
  return 0;
}

// The tests' entry point. Before every test the program-wide records are put back as the program
// starts with them, so that no test sees what an earlier one left behind: the settings, the
// file-list overflow, the printer's queue and where the listing page finds the queues, the
// printing options, their form and setup lines, the sheet geometry, the configuration file's
// name, shared defaults and save requests, both forms' key bars, the run report, the links
// between the screens (linked as the driver links them at start-up), the screen and the input
// devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/program_driver.h"
#include "forms/input_events.h"
#include "forms/text_screen.h"
#include "options/option_editor.h"
#include "platform/signals.h"
#include "records/configuration_file.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "settings/listing_settings_form.h"
#include "settings/print_settings_form.h"

namespace vellip::testing {
namespace {

struct ProgramRecords {
  PrintSettings settings = printSettings;
  std::vector<std::string> overflow = moreFiles;
  std::string queue = printQueue;
  QueueLister queueLister = listPrintQueues;
  PrintOptionTable options = printOptions;
  std::array<const char*, OptionCount> optionChoices = OptionChoices;
  std::array<FormField, OptionFieldCount> optionForm = std::to_array(OptionForm);
  KeyBar optionKeys = OptionKeys;
  std::array<std::array<char, SetupLineLength + 1>, SetupLineCount> setup = setupLinesNow();
  SheetGeometry geometry = sheetGeometry;
  std::string configuration = configurationFile, shared = sharedDefaults;
  std::int16_t saveOptions = saveOptionsRequest, saveSettings = saveSettingsRequest;
  std::array<FormField, PrintSettingsFieldCount> settingsForm = std::to_array(PrintSettingsForm);
  KeyBar settingsKeys = PrintSettingsKeys;
  std::string report = runReport;
  SheetViewer viewer = sheetViewer;
  KeyAction editor = optionEditor;
  ScreenRoutine backdrop = optionBackdrop;
  std::int16_t mouse = mousePresent;

  static std::array<std::array<char, SetupLineLength + 1>, SetupLineCount> setupLinesNow() {
    std::array<std::array<char, SetupLineLength + 1>, SetupLineCount> lines;
    for (int i = 0; i < SetupLineCount; ++i) std::memcpy(lines[i].data(), setupLines[i], SetupLineLength + 1);
    return lines;
  }

  void restore() const {
    printSettings = settings;
    moreFiles = overflow;
    printQueue = queue;
    listPrintQueues = queueLister;
    printOptions = options;
    OptionChoices = optionChoices;
    std::copy(optionForm.begin(), optionForm.end(), OptionForm);
    OptionKeys = optionKeys;
    for (int i = 0; i < SetupLineCount; ++i) std::memcpy(setupLines[i], setup[i].data(), SetupLineLength + 1);
    sheetGeometry = geometry;
    configurationFile = configuration;
    sharedDefaults = shared;
    saveOptionsRequest = saveOptions;
    saveSettingsRequest = saveSettings;
    std::copy(settingsForm.begin(), settingsForm.end(), PrintSettingsForm);
    PrintSettingsKeys = settingsKeys;
    runReport = report;
    sheetViewer = viewer;
    optionEditor = editor;
    optionBackdrop = backdrop;
    mousePresent = mouse;
    inputDevices() = InputDevices{};
    TextScreen& screen = textScreen();
    screen.setBackend(nullptr);
    screen.setTextColor(7);
    screen.setBackgroundColor(0);
    screen.clear();
    screen.setCursorShape(NormalCursorShape);
  }
};

class ProgramRecordsReset : public ::testing::EmptyTestEventListener {
 public:
  // Taken before the first test, as the program starts.
  ProgramRecordsReset() = default;
  void OnTestStart(const ::testing::TestInfo&) override { start_.restore(); }

 private:
  const ProgramRecords start_;
};

}  // namespace
}  // namespace vellip::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  vellip::linkScreens();
  vellip::ignoreOutputSignals();  // as the program starts
  ::testing::UnitTest::GetInstance()->listeners().Append(new vellip::testing::ProgramRecordsReset);
  return RUN_ALL_TESTS();
}

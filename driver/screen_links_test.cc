// The print settings form and the option editor as the driver links them: F6 on the form opens the
// editor, whose save and whose changes the form then shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "forms/form_editor.h"
#include "forms/text_screen.h"
#include "options/option_editor.h"
#include "records/configuration_file.h"
#include "records/configuration_places.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "settings/print_settings_form.h"
#include "testing/scripted_backend.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using namespace vellip::testing;

// A click in column 17 of a row: on the value of a field of the editor, or of the form's Option.
ScriptStep onField(int row) {
  return click(row, 17);
}

class OptionsFromTheForm : public ::testing::Test {
 protected:
  void SetUp() override {
    printOptions = BuiltInOptions;
    printSettings = initialPrintSettings();
    fillOptionChoices();
    saveOptionsRequest = saveSettingsRequest = 0;
    OptionForm[12].visible = 0;
    configurationFile = dir / "VELLIP.CFG";
  }
  TempDir dir;
};

// The values came from shared defaults in XDG_CONFIG_DIRS with both blocks stored: the user's
// first save, of either block, makes the user's file with the other block as the shared file has
// it, flag and all.
TEST_F(OptionsFromTheForm, TheUsersFirstSaveKeepsTheSharedBlockItDoesNotWrite) {
  const ConfigurationPlaces places = configurationPlaces({.namedFile = "",
                                                          .configHome = dir / "home",
                                                          .home = "",
                                                          .configDirs = dir / "xdg",
                                                          .programDirectory = dir / "bin/"});
  const std::string user = dir / "home/vellip/VELLIP.CFG";
  const struct {
    const char* save;
    Script script;
    const char* firstOption;  // its name in the user's file
    std::int16_t sheetHeadings;
  } cases[] = {
      // F5 saves the settings as they stand, the heading turned off on the form.
      {"the settings form's F5", {key("F5"), key("Enter"), key("F2")}, "Shared zero", 0},
      // The option editor saves option 0 renamed; the heading, turned off on the form, is not saved.
      {"the option editor's save",
       {key("F6"), key("C-Y"), text("Mine"), key("F10"), key("Enter"), key("F2")},
       "Mine",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.save);
    std::filesystem::remove_all(dir / "home");
    printOptions = BuiltInOptions;
    std::strcpy(printOptions[0].optionName, "Shared zero");
    std::strcpy(printOptions[1].optionName, "Shared one");
    printSettings = initialPrintSettings();
    printSettings.columnDivider = 9;
    printSettings.tabWidth = 3;
    const ConfigurationImage image = configurationImage(1, 1);
    dir.write("xdg/vellip/VELLIP.CFG", std::string(image.begin(), image.end()) + listingBlock());
    printOptions = BuiltInOptions;
    printSettings = initialPrintSettings();
    loadConfiguration(places);
    ASSERT_EQ(configurationPath(), user);
    fillOptionChoices();
    for (int f : {1, 2, 4, 5, 7}) PrintSettingsForm[f].visible = 0;

    printSettings.sheetHeadings = 0;
    {
      ScriptedScreen screen(c.script);
      runForm(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys, drawPrintSettingsScreen);
      EXPECT_TRUE(screen.backend.finished());
    }
    const std::string file = readFile(user);
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(file.substr(2, 4), std::string("\x01\x00\x01\x00", 4));  // both blocks stored
    printOptions = BuiltInOptions;
    printSettings = initialPrintSettings();
    readConfiguration(user);
    EXPECT_STREQ(printOptions[0].optionName, c.firstOption);
    EXPECT_STREQ(printOptions[1].optionName, "Shared one");
    EXPECT_EQ(printSettings.sheetHeadings, c.sheetHeadings);
    EXPECT_EQ(printSettings.columnDivider, 9);
    EXPECT_EQ(printSettings.tabWidth, 3);
  }
}

TEST_F(OptionsFromTheForm, WithEveryNameEmptiedTheOptionFieldKeepsItsIndex) {
  // F6 on the print settings form opens the editor; each name is emptied and Next pressed.
  Script script{onField(8), key("F6")};  // the Option field of the print settings form
  for (int n = 0; n < OptionCount; ++n) {
    script.push_back(key("C-Y"));
    script.push_back(key("F6"));
  }
  script.push_back(key("F5"));  // back on option 3, the one shown last
  script.push_back(key("F10"));
  script.push_back(key("Enter"));  // the alert of the save
  script.push_back(key("Right"));
  script.push_back(key("Left"));
  script.push_back(check([] { EXPECT_EQ(rowPart(8, 1, 40), "Option " + std::string(33, ' ')); }));
  script.push_back(key("F2"));
  printSettings.optionNumber = 4;
  for (int f : {1, 2, 4, 5, 7}) PrintSettingsForm[f].visible = 0;
  ScriptedScreen screen(std::move(script));
  EXPECT_EQ(runForm(PrintSettingsForm, PrintSettingsFieldCount, PrintSettingsKeys, drawPrintSettingsScreen),
            FormQuit);
  EXPECT_TRUE(screen.backend.finished());
  EXPECT_EQ(printSettings.optionNumber, 3);
  for (const PrintOption& o : printOptions) EXPECT_STREQ(o.optionName, "");
}

}  // namespace
}  // namespace vellip

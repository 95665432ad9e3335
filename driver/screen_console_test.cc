/*
 * Runs the console's calls against a scripted screen and reads the result back from the text
 * screen that textScreen() shares. The script holds the keys that waits and alerts take, in order,
 * so each step must match the call that uses it.
 */
#include "driver/screen_console.h"

#include <gtest/gtest.h>

#include <string>

#include "forms/screen_output.h"
#include "forms/text_screen.h"
#include "testing/scripted_backend.h"

namespace vellip {
namespace {

using namespace vellip::testing;

TEST(ScreenConsole, ThePausePromptFollowsTheSheetNumberInBlinkingGreenAndIsErasedAgain) {
  ScriptedScreen screen({key("Enter")});
  ScreenConsole console;
  setColors(7, 0);
  console.showMessage("Printing sheet 3    ");
  console.showPausePrompt("  Press a key when printer is ready ...");
  const TextScreen& s = textScreen();
  EXPECT_EQ(s.rowText(24).substr(0, 59), "Printing sheet 3      Press a key when printer is ready ...");
  // Cell columns count from 1: the message fills 1 to 20, padding included, so after two blanks
  // the prompt's P is in 23.
  EXPECT_EQ(s.cell(24, 23).textColor, 18);
  EXPECT_EQ(s.cell(24, 1).textColor, 7);
  EXPECT_EQ(s.textColor(), 7);  // later texts are white again
  console.erasePausePrompt();
  // The prompt is exactly the 39 characters that erasing blanks; a longer one would leave its end
  // behind.
  EXPECT_EQ(s.rowText(24), "Printing sheet 3" + std::string(64, ' '));
}

TEST(ScreenConsole, EventsComeFromTheKeyboardAndWaitsTakeTheNextKeys) {
  ScriptedScreen screen({key("F2"), text("y")});
  ScreenConsole console;
  // Without a wait no key has arrived yet, and readEvent answers 0 instead of blocking.
  EXPECT_EQ(console.readEvent(), 0);
  console.waitForInput();
  EXPECT_EQ(console.readEvent(), -60);
  console.waitForInput();
  EXPECT_EQ(console.readEvent(), 'y');
  console.showPrompt("big.txt:");
  EXPECT_EQ(textScreen().rowText(23).substr(0, 9), "big.txt: ");
}

TEST(ScreenConsole, NamesShowAsCharactersOnTheScreen) {
  // The check runs while the alert is still waiting, before Enter dismisses it.
  ScriptedScreen screen({check([] { EXPECT_EQ(rowPart(24, 21, 8), "cafΘ.txt"); }), key("Enter")});
  ScreenConsole console;
  console.showPrompt("docs/r\xC3\xA9sum\xC3\xA9 \xE2\x94\x82 \xE6\x97\xA5.txt:");
  EXPECT_EQ(rowPart(23, 0, 21), "docs/résumé │ 日.txt:");
  EXPECT_TRUE(textScreen().cell(23, 16).wideTail) << "a wide character takes two cells";
  console.showAlert("Can't open file caf\xE9.txt");  // not UTF-8: its bytes in code page 437
  EXPECT_TRUE(screen.backend.finished());
  console.showMessage("Building 1");
  EXPECT_EQ(textScreen().rowText(24).substr(0, 11), "Building 1 ");
}

}  // namespace
}  // namespace vellip

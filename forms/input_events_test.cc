#include "forms/input_events.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "testing/scripted_backend.h"

namespace vellip {
namespace {

using testing::ScriptedScreen;

class ReadEvent : public ::testing::Test {
 protected:
  ScriptedScreen screen{{}};
  MouseDriver& driver = inputDevices().mouse;
  std::deque<std::uint8_t>& keyboard = inputDevices().keyboard;
  MouseState mouse;
};

TEST_F(ReadEvent, ReleasesComeBeforeKeysAndKeysBeforePresses) {
  // Three bytes make two keys: 'a' stands alone, while 0 announces an extended key whose scan code
  // 59 is read as -59.
  keyboard = {'a', 0, 59};
  driver.press(LeftButton, 3, 4);
  driver.release(LeftButton, 3, 4);
  EXPECT_EQ(readEvent(mouse), MouseLeftClick);
  EXPECT_EQ(mouse.row, 3);
  EXPECT_EQ(mouse.column, 4);
  EXPECT_EQ(readEvent(mouse), 'a');
  EXPECT_EQ(readEvent(mouse), -59);  // F1
  EXPECT_EQ(readEvent(mouse), MouseLeftPress);
  EXPECT_EQ(readEvent(mouse), 0);
}

TEST_F(ReadEvent, CountsBetweenPollsBecomeOneEvent) {
  for (int i = 0; i < 3; ++i) {
    driver.press(LeftButton, 1, 1);
    driver.release(LeftButton, 1, 1);
  }
  EXPECT_EQ(readEvent(mouse), MouseLeftClick);
  EXPECT_EQ(mouse.leftReleases, 3);
  EXPECT_EQ(mouse.row, 1);  // the top left cell
  EXPECT_EQ(mouse.column, 1);
  EXPECT_EQ(readEvent(mouse), MouseLeftPress);
  EXPECT_EQ(mouse.leftPresses, 3);
  driver.release(LeftButton, 2, 2);
  driver.release(RightButton, 5, 6);
  // Both releases wait at the same poll, so one event carries them.
  EXPECT_EQ(readEvent(mouse), MouseBothClick);
  EXPECT_EQ(mouse.row, 5);  // the last counted
  driver.press(RightButton, 9, 9);
  EXPECT_EQ(readEvent(mouse), MouseRightPress);
  EXPECT_EQ(mouse.row, 9);
  driver.release(RightButton, 9, 9);
  EXPECT_EQ(readEvent(mouse), MouseRightClick);
}

TEST_F(ReadEvent, WithoutAMouseOnlyKeysArrive) {
  ScriptedScreen noMouse({}, false);
  EXPECT_EQ(mouseInit(), 0);
  // The driver counts this release, yet without a mouse no event comes of it.
  inputDevices().mouse.release(LeftButton, 1, 1);
  inputDevices().keyboard = {0, 83};
  EXPECT_EQ(readEvent(mouse), -83);
  EXPECT_EQ(readEvent(mouse), 0);
}

// A wait that only polls fails a scripted session at once instead of spinning for ever; polls
// with a wait between them do not.
TEST(ScriptedWait, PollingAgainAndAgainWithoutWaitingFailsTheSession) {
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedScreen screen({});
        MouseState mouse;
        EXPECT_THROW(for (;;) readEvent(mouse), testing::WaitSpins);
      },
      "without waiting");
  ScriptedScreen screen({testing::text("a"), testing::text("b")});
  MouseState mouse;
  for (int wait = 0; wait < 2; ++wait) {
    for (long i = 0; i < testing::MostPollsBetweenWaits; ++i) readEvent(mouse);
    waitForInput();
  }
  EXPECT_TRUE(screen.backend.finished());
}

TEST_F(ReadEvent, PointerHidingNests) {
  EXPECT_TRUE(driver.pointerVisible());  // shown once after the reset
  mouseHide();
  mouseHide();
  // Two hides need two shows, so one show still leaves the pointer hidden.
  mouseShow();
  EXPECT_FALSE(driver.pointerVisible());
  mouseShow();
  mouseShow();  // never above visible
  EXPECT_TRUE(driver.pointerVisible());
  mouseHide();
  EXPECT_FALSE(driver.pointerVisible());
  EXPECT_EQ(mouseInit(), 1);
  EXPECT_FALSE(driver.pointerVisible());  // a reset hides it
}

}  // namespace
}  // namespace vellip

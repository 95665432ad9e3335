#include "engine/sheet_composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/print_console.h"
#include "testing/sheet_fixture.h"

namespace vellip {
namespace {

using testing::sheet;
using testing::TinyFormat;

class SheetComposer : public testing::EnginePrintTest {};

TEST_F(SheetComposer, DividerTextFillsTheGutter) {
  EXPECT_EQ(dividerText(1, '|'), "|");
  EXPECT_EQ(dividerText(2, '|'), " |");
  EXPECT_EQ(dividerText(3, '|'), " | ");
  EXPECT_EQ(dividerText(4, '|'), "  | ");
  EXPECT_EQ(dividerText(3, dividerCharacter(0)), "   ");
}

TEST_F(SheetComposer, OverprintPassesKeepTheirColumns) {
  // Two columns: a pass in the right column goes back by W + g blanks.
  EXPECT_EQ(print({"1\n2\n3\nAB\r__\n"}), sheet({"1    |AB\r      __", "2    |", "3    |"}));
  // Three columns of 5 with gutter 1: the middle column's passes after 6 blanks, the last's after 12.
  SetUp();
  useFormat({.columnsChoice = 1, .sheetWidth = 17});
  EXPECT_EQ(print({"1\n2\n3\nM\r-\n5\n6\nX\r_\n"}),
            sheet({"1    |M    \r      -    |X\r            _", "2    |5    |", "3    |6    |"}));
  // A pass with two backspaces is padded to W + 4 bytes.
  SetUp();
  EXPECT_EQ(print({"a\b_b\b_\n"}), sheet({"a\b_b\b_   |", "     |", "     |"}));
}

TEST_F(SheetComposer, FourColumnsAreTwoPairsWithTheGapBetween) {
  useFormat({.sheetLength = 8, .verticalGap = 2});  // (8 - 2) / 2 = 3 lines
  printOptions[6].columnsChoice = 2;
  char ignored[MessageLength + 1];
  computeSheetGeometry(ignored);
  EXPECT_EQ(print({"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n"}),
            sheet({"a    |d", "b    |e", "c    |f", "", "", "g    |j", "h    |k", "i    |l"}));
}

TEST_F(SheetComposer, AStopSignalEndsTheSheetAfterItsRow) {
  // Polls spaced as on a terminal: the signal is seen at the end of the first row all the same.
  console.rate = TerminalPollRate;
  console.signalled = true;
  EXPECT_EQ(print({"1\n2\n3\n4\n5\n6\n7\n"}), sheet({"1    |4"}));
  EXPECT_TRUE(report.stopped);
  // Seen while reading, it counts once, as a confirmed stop: the sheet built so far is sent whole.
  SetUp();
  console.rate = {1, std::chrono::nanoseconds(0)};
  EXPECT_EQ(print({"ab\n"}), sheet({"a    |", "     |", "     |"}));
}

TEST_F(SheetComposer, RangeAndSidesChooseTheSheetsSent) {
  printSettings.sheetHeadings = 1;
  useFormat({.sheetWidth = 11, .sheetLength = 1});  // one line per column: two lines a sheet
  std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  struct Case {
    std::int16_t sides;
    std::int32_t first, last;
    std::vector<int> sent;
  } cases[] = {
      {Both, 1, 99999, {1, 2, 3, 4, 5}},
      {Odd, 1, 99999, {1, 3, 5}},
      {Even, 1, 99999, {2, 4}},
      {Both, 2, 3, {2, 3}},
      {Both, 4, 2, {}},
  };
  for (const Case& c : cases) {
    printSettings.printSides = c.sides;
    printSettings.firstSheet = c.first;
    printSettings.lastSheet = c.last;
    std::string out = print({ten});
    std::string expected;
    for (int n : c.sent) {
      std::string left = std::to_string(2 * n - 1), right = std::to_string(2 * n);
      expected += ", sheet " + std::to_string(n) + "\r\n" + left + std::string(5 - left.size(), ' ') + "|" +
                  right + "\r\n\f";
    }
    std::string sent;  // the output with each heading cut down to its sheet number
    for (std::size_t at = 0, end; (end = out.find(", sheet ", at)) != std::string::npos; at = end + 1) {
      std::size_t next = out.find(", sheet ", end + 1);
      std::size_t stop = next == std::string::npos ? out.size() : out.rfind(dir.path(), next);
      sent += out.substr(end, stop - end);
    }
    EXPECT_EQ(sent, expected) << "sides " << c.sides << " range " << c.first << "-" << c.last;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), static_cast<long>(c.sent.size()));
  }
}

TEST_F(SheetComposer, PauseEndsOnAKeyOrAReleaseNotOnAPress) {
  printSettings.pauseBetweenSheets = 1;
  // Two polls while reading "a\n"; then the pause drops the waiting 'x', ignores the press and
  // ends on the release; the F2 after it stops the sheet after its first row.
  console.events = {0, 0, 'x', 0, 300, 0, -300, KeyF2, 'y'};
  EXPECT_EQ(print({"a\n"}), "a    |\r\n\f");
  EXPECT_TRUE(console.events.empty());
  auto pause =
      std::find(console.log.begin(), console.log.end(), "pause:   Press a key when printer is ready ...");
  ASSERT_NE(pause, console.log.end());
  EXPECT_EQ(*(pause - 1), "message: Printing sheet 1    ");
  EXPECT_EQ(*(pause + 1), "erase");
}

TEST_F(SheetComposer, StopDuringOutputCutsTheSheetAndEndsTheRun) {
  std::strcpy(printOptions[6].resetCodes, "R");
  // 12 polls read six lines and fill the sheet; F2 and "y" come at the first row. The formfeed
  // and the reset codes are still sent; the seventh line and the second file are never printed.
  console.events.assign(12, 0);
  console.events.insert(console.events.end(), {KeyF2, 'Y'});
  EXPECT_EQ(print({"1\n2\n3\n4\n5\n6\n7\n", "8\n"}), "R1    |4\r\n\fR");
  EXPECT_TRUE(report.stopped);

  // In the four-column layout a stop in the top half sends neither the gap nor the bottom half.
  SetUp();
  useFormat({.sheetLength = 8, .verticalGap = 2});
  printOptions[6].columnsChoice = 2;
  char ignored[MessageLength + 1];
  computeSheetGeometry(ignored);
  console.events.assign(2 * 12, 0);
  console.events.insert(console.events.end(), {0, 0, KeyF2, 'y'});
  EXPECT_EQ(print({"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\n"}), sheet({"a    |d", "b    |e", "c    |f"}));
}

}  // namespace
}  // namespace vellip

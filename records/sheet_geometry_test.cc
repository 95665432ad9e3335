/*
 * Checks the sheet arithmetic through computeSheetGeometry, the call that reads the current option
 * and stores its result in the global sheetGeometry. Each test makes option 6 current, writes its
 * fields, computes, and compares the stored values and the message. Since options and settings are
 * globals too, each test puts both back at its end.
 */
#include "records/sheet_geometry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "records/print_option.h"
#include "records/print_settings.h"

namespace vellip {
namespace {

// The first five fields go into the option; the rest are what must come out.
struct Case {
  std::int32_t sheetWidth, sheetLength;
  std::int16_t columnsChoice;
  std::int32_t gutterWidth, verticalGap;
  int columns, linesPerColumn, columnWidth;
  std::int32_t capacity;
  const char* message;  // "" when every check passes
};

TEST(SheetGeometry, ComputesTheNumbersAndKeepsTheLastFailingCheck) {
  // In the last row 40000 wraps to -25536, so the width is (-25536 - 2) / 2 = -12769. The negative
  // capacity then replaces the width's complaint with its own.
  const Case cases[] = {
      {160, 66, 0, 2, 0, 2, 66, 79, 10428, ""},                   // built-in option 0
      {160, 80, 1, 4, 0, 3, 80, 50, 12000, ""},                   // three columns drop the remainder
      {160, 141, 2, 2, 8, 4, 66, 79, 20856, ""},                  // (141 - 8) / 2 lines
      {20, 9, 0, 1, 0, 2, 9, 9, 162, "Column width too small."},  // both small: the width wins
      {20, 9, 0, 0, 0, 2, 9, 10, 180, "Column length too small."},
      {10, 1, 0, 2, 0, 2, 1, 4, 8, "MaxChars too small."},
      {202, 250, 2, 2, 0, 4, 125, 100, 50000, ""},
      {202, 500, 2, 2, 0, 4, 250, 100, 100000, "MaxChars too large."},
      {65600, 66, 0, 2, 0, 2, 66, 31, 4092, ""},  // only the low 16 bits count
      {40000, 66, 0, 2, 0, 2, 66, -12769, -1685508, "MaxChars too small."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sheetWidth << "x" << c.sheetLength << " choice " << c.columnsChoice);
    printSettings.optionNumber = 6;
    PrintOption& o = printOptions[6];
    o.sheetWidth = c.sheetWidth;
    o.sheetLength = c.sheetLength;
    o.columnsChoice = c.columnsChoice;
    o.gutterWidth = c.gutterWidth;
    o.verticalGap = c.verticalGap;
    // Emptied for every case, because a passing computation writes nothing and would leave an
    // earlier case's text standing.
    char message[MessageLength + 1] = "";
    computeSheetGeometry(message);
    EXPECT_EQ(sheetGeometry.columns, c.columns);
    EXPECT_EQ(sheetGeometry.linesPerColumn, c.linesPerColumn);
    EXPECT_EQ(sheetGeometry.columnWidth, c.columnWidth);
    EXPECT_EQ(sheetGeometry.capacity, c.capacity);
    EXPECT_STREQ(message, c.message);
  }
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
}

TEST(SheetGeometry, CapacityOf99999PassesAndLeavesTheBufferAlone) {
  printSettings.optionNumber = 6;
  PrintOption& o = printOptions[6];
  o.columnsChoice = 1;  // 3 columns of 271 lines of 123 characters
  // Three columns of 123 and two gutters of 2 make 373, which divides back without remainder; 3 x
  // 271 x 123 is exactly the largest capacity allowed.
  o.sheetWidth = 3 * 123 + 2 * 2;
  o.gutterWidth = 2;
  o.sheetLength = 271;
  char message[MessageLength + 1] = "untouched";
  computeSheetGeometry(message);
  EXPECT_EQ(sheetGeometry.capacity, 99999);
  EXPECT_STREQ(message, "untouched");
  printOptions = BuiltInOptions;
  printSettings = initialPrintSettings();
}

}  // namespace
}  // namespace vellip

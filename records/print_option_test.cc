/*
 * Checks the option table and the byte form of its records. The built-in contents are compared
 * with a second, separately written list, and encoded records are read back at literal offsets, so
 * a moved field shows up even if encoder and decoder move together. The last test changes the
 * shared option table and print settings and leaves them changed.
 */
#include "records/print_option.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "records/print_settings.h"

namespace vellip {
namespace {

// One expected row, with the reset codes before the setup codes as in the table being checked. The
// rows are filled by position, so the order of these members matters.
struct BuiltIn {
  const char* optionName;
  const char* printerName;
  int sheetWidth, sheetLength, columnsChoice, gutterWidth, verticalGap;
  const char *resetCodes, *setupCodes, *underscoreOnCodes, *underscoreOffCodes;
};

TEST(PrintOption, BuiltInTableHoldsTheReadyMadeAndBlankOptions) {
  // The codes are written with doubled backslashes; in memory each pair is the single backslash
  // that the records hold.
  const BuiltIn expected[OptionCount] = {
      {"FX, 2 pages/sheet", "Epson FX", 160, 66, 0, 2, 0, "\\027@", "\\027!\\005\\0273\\033", "\\027-1",
       "\\027-0"},
      {"FX, 4 pages/sheet", "Epson FX (subscript)", 160, 140, 2, 2, 8, "\\027@",
       "\\027!\\005\\027A\\005\\027S1", "\\027-1", "\\027-0"},
      {"FX, 2 columns", "Epson FX", 160, 80, 0, 2, 0, "\\027@", "\\027!\\005\\0270", "\\027-1", "\\027-0"},
      {"FX, 2 long columns", "Epson FX (subscript)", 160, 160, 0, 2, 0, "\\027@",
       "\\027!\\005\\0273\\013\\027S1", "\\027-1", "\\027-0"},
      {"FX, 3 narrow columns", "Epson FX", 160, 80, 1, 4, 0, "\\027@", "\\027!\\005\\0270", "\\027-1",
       "\\027-0"},
      {"LJ, 2 pages/sheet", "HP LaserJet (landscape)", 168, 66, 0, 8, 0, "\\027E",
       "\\027&l1o5.06c8e75f0L\\027(10U\\027(s16.66h0T\\027&a8l176M", "\\027&dD", "\\027&d@"},
      {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
      {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
      {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
      {"", "", 132, 66, 0, 2, 2, "", "", "", ""},
  };
  for (int n = 0; n < OptionCount; ++n) {
    // Adds the option's number to a failure message, as the checks below are the same for all ten.
    SCOPED_TRACE(n);
    const PrintOption& o = BuiltInOptions[n];
    const BuiltIn& e = expected[n];
    EXPECT_STREQ(o.optionName, e.optionName);
    EXPECT_STREQ(o.printerName, e.printerName);
    EXPECT_EQ(o.sheetWidth, e.sheetWidth);
    EXPECT_EQ(o.sheetLength, e.sheetLength);
    EXPECT_EQ(o.columnsChoice, e.columnsChoice);
    EXPECT_EQ(o.gutterWidth, e.gutterWidth);
    EXPECT_EQ(o.verticalGap, e.verticalGap);
    EXPECT_STREQ(o.resetCodes, e.resetCodes);
    EXPECT_STREQ(o.setupCodes, e.setupCodes);
    EXPECT_STREQ(o.underscoreOnCodes, e.underscoreOnCodes);
    EXPECT_STREQ(o.underscoreOffCodes, e.underscoreOffCodes);
    // Bytes after each terminator are zeros in the built-in records.
    PrintOptionBytes bytes = encodePrintOption(o);
    // Checks from the terminator to the end of the 33-byte name. For a blank option that is the
    // whole field.
    std::size_t nameEnd = std::strlen(e.optionName);
    for (std::size_t i = nameEnd; i < 33; ++i) EXPECT_EQ(bytes[i], 0) << "name byte " << i;
  }
  // Reads the shared table, so it relies on no earlier test having changed option 3.
  EXPECT_EQ(printOptions[3].sheetLength, 160);  // the program's table starts as the built-ins
}

// Reads up to the first zero byte, so the offset must be the start of a terminated text.
std::string textAt(const PrintOptionBytes& bytes, std::size_t offset) {
  return std::string(reinterpret_cast<const char*>(&bytes[offset]));
}

// Puts the number together on its own, without the decoder, so that a mistake there can't hide one
// in the encoder.
std::uint32_t numberAt(const PrintOptionBytes& bytes, std::size_t offset, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

TEST(PrintOption, RecordBytesStandAtTheirOffsetsLittleEndian) {
  PrintOption o = BuiltInOptions[5];
  // Four different bytes make the order visible: the lowest, 04, must come first at offset 60 and
  // the highest, 01, last at 63.
  o.sheetWidth = 0x01020304;
  // A negative number is stored in two's complement, so -2 is read back as 0xfffffffe.
  o.sheetLength = -2;
  o.columnsChoice = 0x0102;
  o.gutterWidth = 40;
  o.verticalGap = 0x7fffffff;
  PrintOptionBytes bytes = encodePrintOption(o);
  EXPECT_EQ(textAt(bytes, 0), "LJ, 2 pages/sheet");
  EXPECT_EQ(textAt(bytes, 33), "HP LaserJet (landscape)");
  EXPECT_EQ(bytes[60], 0x04);
  EXPECT_EQ(bytes[63], 0x01);
  EXPECT_EQ(numberAt(bytes, 64, 4), 0xfffffffeu);
  EXPECT_EQ(bytes[68], 0x02);
  EXPECT_EQ(bytes[69], 0x01);
  EXPECT_EQ(numberAt(bytes, 70, 4), 40u);
  EXPECT_EQ(numberAt(bytes, 74, 4), 0x7fffffffu);
  // The offsets follow from the field sizes: the setup codes start at 78 and take 127 bytes, so
  // the reset codes start at 205, and each later text 21 bytes further on.
  EXPECT_EQ(textAt(bytes, 78), "\\027&l1o5.06c8e75f0L\\027(10U\\027(s16.66h0T\\027&a8l176M");
  EXPECT_EQ(textAt(bytes, 205), "\\027E");
  EXPECT_EQ(textAt(bytes, 226), "\\027&dD");
  EXPECT_EQ(textAt(bytes, 247), "\\027&d@");
  EXPECT_EQ(bytes[267], 0);  // the last byte is the underscore-off text's last byte
}

TEST(PrintOption, AnyRecordBytesSurviveDecodeAndEncode) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    PrintOptionBytes bytes;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    // Random bytes also produce negative numbers and texts with bytes after a zero. Equality over
    // the whole record shows that each of the 268 bytes is carried both ways.
    EXPECT_EQ(encodePrintOption(decodePrintOption(bytes)), bytes);
  }
}

TEST(PrintOption, CopyingARecordKeepsBytesAfterTheTerminators) {
  PrintOption o{};
  std::memset(&o, 0, sizeof o);
  std::strcpy(o.optionName, "long name that will be cut");
  // The zero replaces the space after "long", so byte 5 is still the n of "name". Copying the text
  // only up to its terminator would lose it.
  o.optionName[4] = '\0';  // "long" then the rest still in the array
  PrintOption copy = o;
  EXPECT_EQ(encodePrintOption(copy), encodePrintOption(o));
  EXPECT_EQ(encodePrintOption(copy)[5], 'n');
}

TEST(PrintOption, OptionChoicesFollowTheNamesAndTheCurrentOptionFollowsTheSettings) {
  fillOptionChoices();
  EXPECT_STREQ(OptionChoices[0], "FX, 2 pages/sheet");
  EXPECT_STREQ(OptionChoices[7], "");
  std::strcpy(printOptions[7].optionName, "My printer");
  // The choice list is not filled again: its entry points at the record's own array and shows the
  // new name at once.
  EXPECT_STREQ(OptionChoices[7], "My printer");
  printSettings.optionNumber = 4;
  EXPECT_EQ(&currentOption(), &printOptions[4]);
  // Option 4 has the columnsChoice 1, which is the entry "3".
  EXPECT_STREQ(ColumnsChoices[currentOption().columnsChoice], "3");
}

}  // namespace
}  // namespace vellip

/*
 * Pins down the initial print settings, texts of the choice tables, the printer's byte for each
 * column divider and the splitting of the file lines into names. The tests share the global
 * printSettings: the first one reads it untouched, so a test that writes to it has to put the
 * initial values back.
 */
#include "settings/print_settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "testing/temp_dir.h"

namespace vellip {
namespace {

TEST(PrintSettings, StartsWithTheInitialValues) {
  const PrintSettings& s = printSettings;
  for (const auto& line : s.fileLines) EXPECT_STREQ(line, "");
  EXPECT_EQ(s.sendTo, Printer);
  EXPECT_STREQ(s.outputPath, "PRN");
  EXPECT_EQ(s.optionNumber, 0);
  EXPECT_EQ(s.formfeeds, StartNewColumn);
  EXPECT_EQ(s.sheetHeadings, 1);
  EXPECT_EQ(s.splitLongLines, 1);
  EXPECT_EQ(s.printBlankLines, 1);
  EXPECT_EQ(s.startFiles, Continuous);
  EXPECT_EQ(s.printSides, Both);
  EXPECT_EQ(s.firstSheet, 1);
  EXPECT_EQ(s.lastSheet, 99999);
  EXPECT_EQ(s.pauseBetweenSheets, 0);
  EXPECT_EQ(s.columnDivider, 0);
  EXPECT_EQ(s.overwrite, 0);
  EXPECT_EQ(sizeof s.fileLines[0], 72u * 4 + 1) << "72 characters of up to four bytes";
  EXPECT_EQ(sizeof s.outputPath, 80u * 4 + 1);
}

TEST(PrintSettings, ChoiceTablesHoldTheirTexts) {
  EXPECT_STREQ(SendToChoices[File], "File");
  EXPECT_STREQ(StartFilesChoices[NewColumn], "New column");
  EXPECT_STREQ(StartFilesChoices[NewSheet], "New sheet");
  EXPECT_STREQ(FormfeedsChoices[StartNewColumn], "Start new column");
  EXPECT_STREQ(FormfeedsChoices[Ignored], "Ignored");
  EXPECT_STREQ(PrintSidesChoices[Even], "Even");
  EXPECT_STREQ(FileListDelimiters, " \t\n,");
}

// The form shows each divider as its character; the printer gets its code page 437 byte.
TEST(PrintSettings, DividerChoicesAreSingleCharactersAfterBlank) {
  const char* shown[] = {"│", "║", "░", "▒", "▓", "█", "▌", "▐", "↕", "|", ":", "!"};
  const unsigned char bytes[] = {0xB3, 0xBA, 0xB0, 0xB1, 0xB2, 0xDB, 0xDD, 0xDE, 0x12, '|', ':', '!'};
  ASSERT_EQ(DividerChoices.size(), 13u);
  EXPECT_STREQ(DividerChoices[0], "(blank)");
  EXPECT_EQ(dividerCharacter(0), ' ');
  // Choice 0 is the blank, which neither array holds, so choice i is found at i - 1: choice 1 is │
  // and byte 0xB3.
  for (int i = 1; i < 13; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(DividerChoices[i], shown[i - 1]);
    EXPECT_EQ(dividerCharacter(i), bytes[i - 1]);
  }
}

TEST(PrintSettings, FileListTokensSplitAtEveryDelimiterRun) {
  printSettings = initialPrintSettings();
  // The leading blank, the double comma and the closing tab give no empty names, and the empty
  // second line adds none either.
  std::strcpy(printSettings.fileLines[0], " a.txt,,b*.c\t");
  std::strcpy(printSettings.fileLines[2], "dir/c?");
  EXPECT_EQ(fileListTokens(), (std::vector<std::string>{"a.txt", "b*.c", "dir/c?"}));
  printSettings = initialPrintSettings();
}

}  // namespace
}  // namespace vellip

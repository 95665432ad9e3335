#include "records/print_settings.h"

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
  for (int i = 1; i < 13; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(DividerChoices[i], shown[i - 1]);
    EXPECT_EQ(dividerCharacter(i), bytes[i - 1]);
  }
}

TEST(PrintSettings, FileListTokensSplitAtEveryDelimiterRun) {
  printSettings = initialPrintSettings();
  std::strcpy(printSettings.fileLines[0], " a.txt,,b*.c\t");
  std::strcpy(printSettings.fileLines[2], "dir/c?");
  EXPECT_EQ(fileListTokens(), (std::vector<std::string>{"a.txt", "b*.c", "dir/c?"}));
  printSettings = initialPrintSettings();
}

// A name that starts with a quote runs to the next quote of its kind, or to the end of its line;
// a quote inside a name is one of its characters.
TEST(PrintSettings, QuotedNamesHoldBlanksAndCommas) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
  } cases[] = {
      {"\"my notes.txt\" a.txt", {"my notes.txt", "a.txt"}},
      {"'x, y',\"*.c\"b.txt", {"x, y", "*.c", "b.txt"}},
      {"'say \"hi\".txt' \"it's\"", {"say \"hi\".txt", "it's"}},
      {"don't.txt a\"b", {"don't.txt", "a\"b"}},
      {"a.txt \"open to the end", {"a.txt", "open to the end"}},
      {"\"\" '' x", {"x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(fileLineNames(c.line), c.names) << c.line;
  // Each line ends its quote: a name does not run on into the next line.
  printSettings = initialPrintSettings();
  std::strcpy(printSettings.fileLines[0], "\"first");
  std::strcpy(printSettings.fileLines[1], "second\"");
  EXPECT_EQ(fileListTokens(), (std::vector<std::string>{"first", "second\""}));
  printSettings = initialPrintSettings();
}

// What a line holds for a name reads back as that name alone.
TEST(PrintSettings, AFileListEntryReadsBackAsItsName) {
  struct Case {
    std::string name;
    std::optional<std::string> entry;
  } cases[] = {
      {"a.txt", "a.txt"},
      {"don't.txt", "don't.txt"},
      {"my notes.txt", "\"my notes.txt\""},
      {"a,b", "\"a,b\""},
      {"\"quoted\"", "'\"quoted\"'"},
      {"'single", "\"'single\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"both\"", std::nullopt},
      {"tab\tname", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileListEntry(c.name), c.entry) << c.name;
    if (c.entry) {
      EXPECT_EQ(fileLineNames(*c.entry), std::vector<std::string>{c.name}) << c.name;
    }
  }
}

}  // namespace
}  // namespace vellip

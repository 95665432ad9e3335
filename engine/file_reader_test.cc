#include "engine/file_reader.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include "engine/print_job.h"
#include "testing/print_fixture.h"

namespace vellip {
namespace {

using testing::sheet;
using testing::TinyFormat;

class FileReader : public testing::PrintTest {};

struct Case {
  const char* name;
  std::function<void()> setup;
  std::string input;
  std::string expected;
};

void none() {}
void splitOff() { printSettings.splitLongLines = 0; }
void blankLinesOff() { printSettings.printBlankLines = 0; }
void formfeedsIgnored() { printSettings.formfeeds = Ignored; }

TEST_F(FileReader, StoresLinesDownTheColumnsByTheirControlBytes) {
  const Case cases[] = {
      {"lines fill the left column, then the right", none, "1\n2\n3\n4\n",
       sheet({"1    |4", "2    |", "3    |"})},
      {"CR LF ends a line like LF", none, "ab\r\ncd\r\n", sheet({"ab   |", "cd   |", "     |"})},
      {"a line of exactly the width", none, "abcde\nx\n", sheet({"abcde|", "x    |", "     |"})},
      {"split: the next character starts a continuation line", none, "abcdef\n",
       sheet({"abcde|", "f    |", "     |"})},
      {"split: 2W + 1 characters take three lines", none, "abcdefghijk\n",
       sheet({"abcde|", "fghij|", "k    |"})},
      {"cut: the rest of the line is dropped", splitOff, "abcdefgh\nxy\n",
       sheet({"abcde|", "xy   |", "     |"})},
      {"cut: backspaces bring the position back below the width", splitOff, "abcdefg\b\b\bX\n",
       sheet({"abcde\b\b\bX  |", "     |", "     |"})},
      {"blank lines dropped, their slots reused", blankLinesOff, "a\n\n   \nb\n",
       sheet({"a    |", "b    |", "     |"})},
      {"blank split part dropped", blankLinesOff, "       x\n", sheet({"  x  |", "     |", "     |"})},
      {"a backspace or carriage return keeps a line", blankLinesOff, " \b\n \r \n",
       sheet({" \b     |", "     \r     |", "     |"})},
      {"carriage return starts an overprint pass", none, "ABC\r___\n",
       sheet({"ABC  \r___  |", "     |", "     |"})},
      {"backspace at the start is ignored", none, "\bab\n", sheet({"ab   |", "     |", "     |"})},
      {"letter, backspace, underscore take one position", none, "a\b_\n",
       sheet({"a\b_    |", "     |", "     |"})},
      {"Ctrl-Z ends the text", none,
       "ab\x1A"
       "cd\n",
       sheet({"ab   |", "     |", "     |"})},
      {"a zero byte ends the printed text of its line", none, std::string("ab\0cd\n", 6),
       sheet({"ab   |", "     |", "     |"})},
      {"other control bytes print and take a position", none,
       "\x1B"
       "abcd\n",
       sheet({"\x1B"
              "abcd|",
              "     |", "     |"})},
      {"formfeed: on to the top of the next column", none, "a\fb\n", sheet({"a    |b", "     |", "     |"})},
      {"formfeed ignored", formfeedsIgnored, "a\fb\n", sheet({"ab   |", "     |", "     |"})},
      {"formfeed in the last column prints the sheet at once", none, "a\fb\fc\n",
       sheet({"a    |b", "     |", "     |"}) + sheet({"c    |", "     |", "     |"})},
      {"formfeed on an empty first row leaves that column blank", none, "1\n2\n3\n\fd\n",
       sheet({"1    |", "2    |", "3    |"}) + sheet({"d    |", "     |", "     |"})},
      {"a line end that fills the sheet", none, "1\n2\n3\n4\n5\n6\n7",
       sheet({"1    |4", "2    |5", "3    |6"}) + sheet({"7    |", "     |", "     |"})},
      {"cut: a zero byte past the width takes no position and hides the rest", splitOff,
       std::string("abcdefg\0\0\b\b\b\b\bX\n", 15), sheet({"abcde|", "     |", "     |"})},
      {"split: zero bytes take no position", none, std::string("ab\0\0\0cdef\n", 10),
       sheet({"ab   |", "f    |", "     |"})},
      {"split: a zero byte after a full line", none, std::string("abcde\0X\n", 8),
       sheet({"abcde|", "X    |", "     |"})},
  };
  // Byte by byte, as when every byte is polled, and in blocks between polls, as on the terminal.
  for (int pollBytes : {1, 1000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", a poll every " + std::to_string(pollBytes) + " bytes");
      SetUp();
      console.rate.bytes = pollBytes;
      c.setup();
      EXPECT_EQ(print({c.input}), c.expected);
    }
  }
}

TEST_F(FileReader, TabsGoOnAtTheNextMultipleOfEight) {
  useFormat({.sheetWidth = 41});  // columns of 20
  std::string pad10(10, ' ');
  EXPECT_EQ(print({"\tx\nabcdefg\tx\nabcdefgh\tx\n"}),
            sheet({"        x" + std::string(11, ' ') + "|", "abcdefg x" + std::string(11, ' ') + "|",
                   "abcdefgh        x" + std::string(3, ' ') + "|"}));
  // After a zero byte at position 7 the tab still goes on at 8; the split shows where.
  SetUp();
  useFormat({.sheetWidth = 41});
  EXPECT_EQ(print({std::string("abcdefg\0\t123456789012345\n", 25)}),
            sheet({"abcdefg" + std::string(13, ' ') + "|", "345" + std::string(17, ' ') + "|",
                   std::string(20, ' ') + "|"}));
}

TEST_F(FileReader, StartFilesModes) {
  struct ModeCase {
    const char* name;
    std::int16_t startFiles;
    std::initializer_list<std::string> files;
    std::string expected;
  } cases[] = {
      {"continuous: the next file follows on the next row", Continuous, {"a\n", "b\n"},
       sheet({"a    |", "b    |", "     |"})},
      {"continuous: a last line without line end goes on", Continuous, {"a", "b\n"},
       sheet({"ab   |", "     |", "     |"})},
      {"new column: each file at the top of a column", NewColumn, {"a\n", "b\n"},
       sheet({"a    |b", "     |", "     |"})},
      {"new column: an empty file still moves on a column", NewColumn, {""}, sheet({"     |", "     |", "     |"})},
      {"new sheet: each file on its own sheet, an empty one sends none", NewSheet, {"a\n", "", "b\n"},
       sheet({"a    |", "     |", "     |"}) + sheet({"b    |", "     |", "     |"})},
      {"new sheet: empty files send nothing", NewSheet, {"", ""}, ""},
      {"new sheet: a file ending in a carriage return or backspaces keeps its text", NewSheet,
       {"abc\r", "abc\b\b\b", "\r"},
       sheet({"abc  \r     |", "     |", "     |"}) + sheet({"abc\b\b\b     |", "     |", "     |"})},
      {"continuous: the last text after a carriage return is sent", Continuous, {"abc\r"},
       sheet({"abc  \r     |", "     |", "     |"})},
      {"continuous: a lone carriage return, backspace or zero byte sends no sheet", Continuous,
       {"\r", std::string("\b\0", 2)}, ""},
      {"continuous: empty files send nothing", Continuous, {"", ""}, ""},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    printSettings.startFiles = c.startFiles;
    EXPECT_EQ(print(c.files), c.expected);
  }
}

// Where the divider of a row lands on paper, the print head moved by every byte before it.
int dividerColumn(const std::string& row) {
  int head = 0;
  for (char c : row) {
    if (c == '|') return head;
    head = c == '\r' ? 0 : c == '\b' ? head - 1 : head + 1;
  }
  return -1;
}

void expectAligned(const std::string& out) {
  for (std::size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::string row = out.substr(at, end - at);
    if (!row.empty() && row[0] == '\f') row.erase(0, 1);
    ASSERT_EQ(dividerColumn(row), 5) << row;
  }
}

TEST_F(FileReader, CrowdedLinesNeverOverflowTheStore) {
  // The store holds 2 x 30 bytes. A million overstrikes on one line go on over continuation
  // lines and sheets, every row keeping its columns; the lines after it are not lost.
  std::string crowded;
  for (int i = 0; i < 1000000; ++i) crowded += "a\b";
  std::string out = print({crowded + "\nb\n" + std::string(1000000, '\b') + "c\n"});
  EXPECT_LT(out.size(), 4 * crowded.size());
  EXPECT_TRUE(out.starts_with("a\ba\ba\b")) << out.substr(0, 100);
  EXPECT_NE(out.find("b    |"), std::string::npos);
  EXPECT_NE(out.find("c    |"), std::string::npos);
  expectAligned(out);

  std::string underlined;  // lines of text with two more passes each take more than twice W
  for (int i = 0; i < 6; ++i) underlined += "abcde\r_____\r-----\n";
  out = print({underlined});
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = out.find("abcde\r_____\r-----", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 6u);  // none lost: the sheet was printed early
  expectAligned(out);
}

// A sheet printed early because the store is full: the line being stored goes on at the top of
// the next sheet at the position it had, so that it never grows past its column's width. (Lines
// of one character fill a store of two bytes per character before their sheet is full.)
TEST_F(FileReader, ALineCarriedToTheNextSheetKeepsItsPosition) {
  useFormat({.columnsChoice = 1, .sheetWidth = 3, .sheetLength = 9, .gutterWidth = 0});
  std::string text;
  for (int i = 0; i < 25; ++i) text += "x\n";
  const std::string out = print({text + "yz"});
  EXPECT_NE(out.find("\fy| |\r\nz| |\r\n"), std::string::npos) << out;
}

TEST_F(FileReader, GeometriesBeyondAThousandLineSlots) {
  useFormat({.sheetWidth = 21, .sheetLength = 600});  // 2 x 600 lines: 1201 slots
  std::string text;
  for (int i = 0; i < 1300; ++i) text += std::to_string(i) + "\n";
  std::string out = print({text});
  EXPECT_NE(out.find("599       |1199"), std::string::npos);
  EXPECT_NE(out.find("\f1200 "), std::string::npos);
}

TEST_F(FileReader, HeadingNamesTheFileAsTypedWithItsDate) {
  printSettings.sheetHeadings = 1;
  std::strcpy(printOptions[6].underscoreOnCodes, "[");
  std::strcpy(printOptions[6].underscoreOffCodes, "]");
  useFormat({.sheetWidth = 120});
  std::string path = dir.write("Mixed.Case", "x\n");
  std::tm filed{};
  filed.tm_year = 103, filed.tm_mon = 1, filed.tm_mday = 3, filed.tm_hour = 4, filed.tm_min = 5, filed.tm_sec = 6;
  filed.tm_isdst = -1;
  utimbuf times{std::mktime(&filed), std::mktime(&filed)};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
  std::string out = printTokens({path});
  std::string heading = path + ", filed 02/03/03 04:05:06, printed ";
  std::size_t at = out.find(heading);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(0, 1), "[");
  std::size_t end = out.find("]\r\n");
  EXPECT_EQ(end, 121u);  // right-aligned in the sheet width of 120
  EXPECT_EQ(out.substr(end - 9, 9), ", sheet 1");
  EXPECT_EQ(out.substr(1, at - 1), std::string(at - 1, ' '));
}

TEST_F(FileReader, AFileThatCannotBeReadIsReportedWithAnAlert) {
  struct Unreadable {
    std::string path, alert;
  } cases[] = {
      {dir / "vanished", "alert: Can't open file " + dir / "vanished"},
      {dir.makeDirectory("a-directory"), "alert: Can't read all of file " + dir / "a-directory"},
  };
  for (const Unreadable& c : cases) {
    console.log.clear();
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&bytes, &size);
    char store[2 * 30];
    {
      PrintJob job(sheetGeometry, store, out, console);
      job.filePath = c.path;
      EXPECT_FALSE(printFile(job, printOptions[6]));
      EXPECT_TRUE(job.troubleReported);
      EXPECT_EQ(job.lineIndex, 0);
    }
    std::fclose(out);
    EXPECT_EQ(size, 0u);
    std::free(bytes);
    EXPECT_EQ(console.log.back(), c.alert);
  }
}

TEST_F(FileReader, AnyBytesUnderAnySettingsPrintWithoutHarm) {
  std::string bytes;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 24);
  }
  for (std::int16_t choice = 0; choice < 3; ++choice) {
    for (int flags = 0; flags < 16; ++flags) {
      SetUp();
      useFormat({.columnsChoice = choice, .sheetWidth = 17, .sheetLength = 7, .verticalGap = 1});
      printSettings.splitLongLines = flags & 1;
      printSettings.printBlankLines = (flags >> 1) & 1;
      printSettings.formfeeds = (flags >> 2) & 1;
      printSettings.startFiles = static_cast<std::int16_t>((flags >> 3) + choice % 2);
      std::string out = print({bytes, bytes.substr(7)});
      EXPECT_FALSE(out.empty());
      EXPECT_FALSE(report.troubleReported);
    }
  }
}

}  // namespace
}  // namespace vellip

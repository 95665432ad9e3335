// Listings: line numbers, marked and word-aware splits, tab widths and titles, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/sheet_fixture.h"

namespace vellip {
namespace {

using testing::sheet;
using namespace std::string_literals;

class Listing : public testing::EnginePrintTest {
 protected:
  void SetUp() override {
    EnginePrintTest::SetUp();
    useFormat({.sheetWidth = 25});  // two columns of 12, three lines each
  }
};

// A row of the tiny sheet: the left cell padded to the column, the divider, the right cell.
std::string row(const std::string& left, const std::string& right = "") {
  return left + std::string(12 - left.size(), ' ') + "|" + right;
}
const std::string Empty = row("");

struct Case {
  const char* name;
  std::function<void()> setup;
  std::vector<std::string> files;
  std::string expected;
};

void none() {}
void numbers() {
  printSettings.lineNumbers = 1;
}
void numbersWithoutBlankLines() {
  numbers();
  printSettings.printBlankLines = 0;
}
void numbersUnmarked() {
  numbers();
  printSettings.wrapMark = MarkNever;
}
void marks() {
  printSettings.wrapMark = MarkAlways;
}
void words() {
  printSettings.splitAt = AtWords;
}
void numberedWords() {
  numbers();
  words();
}
void tabsOfFour() {
  printSettings.tabWidth = 4;
}
void wordsAndTabsOfTwo() {
  words();
  printSettings.tabWidth = 2;
}
void numberedTabsOfFour() {
  numbers();
  tabsOfFour();
}

TEST_F(Listing, RowsOfTheReader) {
  const std::string split = "abcdefghijklmnop\n";  // 16 characters
  const Case cases[] = {
      {"numbers restart with each file",
       numbers,
       {"a\nb\n", "c"},
       sheet({row("   1 a"), row("   2 b"), row("   1 c")})},
      {"an empty line printed gets its number",
       numbers,
       {"a\n\nb\n"},
       sheet({row("   1 a"), row("   2 "), row("   3 b")})},
      {"dropped blank lines still count",
       numbersWithoutBlankLines,
       {"a\n\n   \nb\n"},
       sheet({row("   1 a"), row("   4 b"), Empty})},
      {"a formfeed before a line takes its number to the next column",
       numbers,
       {"a\n\fb\nc\n"},
       sheet({row("   1 a", "   2 b"), row("", "   3 c"), Empty})},
      {"a continuation row: the mark and blanks as wide as the number",
       numbers,
       {split},
       sheet({row("   1 abcdefg"), row("\xAF    hijklmn"), row("\xAF    op")})},
      {"a continuation row unmarked: blanks only",
       numbersUnmarked,
       {split},
       sheet({row("   1 abcdefg"), row("     hijklmn"), row("     op")})},
      {"the mark without numbers", marks, {split}, sheet({row("abcdefghijkl"), row("\xAFmnop"), Empty})},
      {"numbers of a file ended without a line end start on a row of their own",
       numbers,
       {"a", "b\n"},
       sheet({row("   1 a"), row("   1 b"), Empty})},
      {"an overprint pass starts after the number",
       numbers,
       {"ab\r__\n"},
       sheet({"   1 ab     \r     __     |", Empty, Empty})},
      {"a backspace does not step into the number",
       numbers,
       {"\b\bab\n"},
       sheet({row("   1 ab"), Empty, Empty})},
      {"words: split at the last blank of the last third",
       words,
       {"aaaaaaaaa bbbbbb\n"},
       sheet({row("aaaaaaaaa "), row("bbbbbb"), Empty})},
      {"words: a blank before the last third splits at the width",
       words,
       {"aaa bbbbbbbbbbbb\n"},
       sheet({row("aaa bbbbbbbb"), row("bbbb"), Empty})},
      {"words: a tab is a blank",
       wordsAndTabsOfTwo,
       {"aaaaaaaa\tbbbbbb\n"},
       sheet({row("aaaaaaaa  "), row("bbbbbb"), Empty})},
      {"words: a blank past the edge is not carried",
       words,
       {"aaaaaaaaaaaa bb\n"},
       sheet({row("aaaaaaaaaaaa"), row("bb"), Empty})},
      {"words: with numbers and the mark",
       numberedWords,
       {"ab cdef ghijklm\n"},
       sheet({row("   1 ab cdef"), row("\xAF    ghijklm"), Empty})},
      {"words: a word longer than a row splits at the width",
       words,
       {"a bbbbbbbbbbbbbbbbbbbb\n"},
       sheet({row("a bbbbbbbbbb"), row("bbbbbbbbbb"), Empty})},
      {"tabs of four", tabsOfFour, {"a\tb\nabcd\tc\n"}, sheet({row("a   b"), row("abcd    c"), Empty})},
      {"tabs count from the text, after the number",
       numberedTabsOfFour,
       {"a\tb\n"},
       sheet({row("   1 a   b"), Empty, Empty})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forEachPollRate([&] {
      c.setup();
      std::vector<std::string> files;
      for (const std::string& text : c.files)
        files.push_back(dir.write("f" + std::to_string(files.size()), text));
      EXPECT_EQ(printFiles(files), c.expected);
    });
  }
}

// The column widths of the built-in options.
std::vector<int> builtInColumnWidths() {
  std::vector<int> widths;
  for (const PrintOption& option : BuiltInOptions) {
    char message[MessageLength + 1] = "";
    const int width = sheetGeometryOf(option, message).columnWidth;
    if (std::find(widths.begin(), widths.end(), width) == widths.end()) widths.push_back(width);
  }
  return widths;
}

void wordsMarked() {
  words();
  marks();
}

// Split at words, no word is lost or cut where a blank stands in the last third of the row:
// for the column width of every built-in option, with each word at each offset against the end
// of the column (words of four letters and a blank, led by up to four blanks), the rows of the
// left column joined back hold the words whole and in order.
TEST_F(Listing, SplitsAtWordsKeepEveryWordWhole) {
  struct Listed {
    const char* name;
    void (*setup)();
    std::string firstPrefix, continuationPrefix;  // in front of the text of each row
  };
  const Listed listings[] = {
      {"words", words, "", ""},
      {"words with numbers", numberedWords, "   1 ", "\xAF    "},
      {"words with the mark", wordsMarked, "", "\xAF"},
  };
  std::vector<std::string> wordList;
  std::string line;
  for (int n = 1; n <= 200; ++n) {
    char word[8];
    std::snprintf(word, sizeof word, "w%03d", n);
    wordList.emplace_back(word);
    line += (n > 1 ? " " : "") + wordList.back();
  }
  for (const int width : builtInColumnWidths()) {
    for (const Listed& listing : listings) {
      for (int lead = 0; lead < 5; ++lead) {
        SCOPED_TRACE(std::string(listing.name) + ", columns of " + std::to_string(width) + ", " +
                     std::to_string(lead) + " blanks in front");
        forEachPollRate([&] {
          useFormat({.sheetWidth = 2 * width + 1, .sheetLength = 60});
          listing.setup();
          const std::string out = print({std::string(static_cast<std::size_t>(lead), ' ') + line + "\n"});
          std::string joined;
          std::size_t at = 0;
          for (int row = 0; out.compare(at, 1, "\f") != 0; ++row) {
            const std::size_t end = out.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << out;
            ASSERT_EQ(end - at, static_cast<std::size_t>(width) + 1) << out.substr(at, end - at);
            const std::string text = out.substr(at, static_cast<std::size_t>(width));
            const std::string& prefix = row == 0 ? listing.firstPrefix : listing.continuationPrefix;
            if (text.find_first_not_of(' ') != std::string::npos) {
              ASSERT_EQ(text.substr(0, prefix.size()), prefix) << text;
              joined += text.substr(prefix.size()) + " ";
            }
            at = end + 2;
          }
          std::istringstream read(joined);
          std::vector<std::string> printed;
          for (std::string word; read >> word;) printed.push_back(word);
          EXPECT_EQ(printed, wordList) << joined;
        });
      }
    }
  }
}

TEST_F(Listing, TheNumberFieldIsAsWideAsTheLongestFileNeeds) {
  printSettings.lineNumbers = 1;
  printSettings.printBlankLines = 0;
  const std::string longFile = dir.write("long", std::string(10000, '\n') + "x\n");
  const std::string shortFile = dir.write("short", "y\n");
  EXPECT_EQ(printFiles({shortFile, longFile}), sheet({row("    1 y"), row("10001 x"), Empty}));
}

// The sheets of the tiny listing that hold these cells, column by column.
std::string sheetsOf(std::vector<std::string> cells) {
  cells.resize((cells.size() + 5) / 6 * 6);
  std::string sheets;
  for (std::size_t at = 0; at < cells.size(); at += 6) {
    sheets += sheet({row(cells[at], cells[at + 3]), row(cells[at + 1], cells[at + 4]),
                     row(cells[at + 2], cells[at + 5])});
  }
  return sheets;
}

// A line's number as a cell starts: right-aligned in `width`, wider when it needs to be, a blank.
std::string numbered(int number, int width) {
  const std::string digits = std::to_string(number);
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(digits.size()))), ' ') +
         digits + " ";
}

// Every number of a file of 10,000 lines, in a field of five: each carry from 9 to 10 up to 9999 to
// 10000, whether the line is stored in bulk or byte by byte (a tab), between dropped blank lines,
// formfeeds and lines split into continuation rows; then the numbers restart with the next file.
TEST_F(Listing, NumbersCountUpInTheirFieldThroughEveryCarry) {
  const std::string Continuation = "\xAF     ";
  std::string text;
  std::vector<std::string> cells;
  for (int n = 1; n <= 10000; ++n) {
    const std::string number = numbered(n, 5);
    if (n % 7 == 0) {
      text += "\n";  // dropped, and counted
      continue;
    }
    if (n % 1000 == 0) {
      text += "\f";
      cells.resize((cells.size() / 3 + 1) * 3);
    }
    if (n % 2500 == 0) {
      text += "abcdefghijklm\n";
      cells.insert(cells.end(), {number + "abcdef", Continuation + "ghijkl", Continuation + "m"});
    } else if (n % 11 == 0) {
      text += "t\tb\n";
      cells.push_back(number + "t b");
    } else {
      text += "x\n";
      cells.push_back(number + "x");
    }
  }
  cells.insert(cells.end(), {numbered(1, 5) + "a", numbered(2, 5) + "b"});
  forEachPollRate([&] {
    numbersWithoutBlankLines();
    printSettings.tabWidth = 2;
    EXPECT_TRUE(print({text, "a\nb\n"}) == sheetsOf(cells));
  });
}

// Standard input is not counted ahead: its numbers start in a field of four and take the positions
// they need past 9999; a continuation row keeps the field's width.
TEST_F(Listing, NumbersOfStandardInputGrowPastTheirField) {
  std::string text;
  std::vector<std::string> cells;
  for (int n = 1; n <= 10001; ++n) {
    text += "x\n";
    cells.push_back(numbered(n, 4) + "x");
  }
  text += "abcdefghij\n";
  cells.insert(cells.end(), {"10002 abcdef", "\xAF    ghij"});
  forEachPollRate([&] {
    numbers();
    ASSERT_NE(std::freopen(dir.write("piped", text).c_str(), "rb", stdin), nullptr);
    EXPECT_TRUE(printFiles({"-"}, true) == sheetsOf(cells));
  });
  ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
}

TEST_F(Listing, ColumnsTooNarrowForANumberPrintAsWithout) {
  useFormat({});  // columns of 5
  printSettings.lineNumbers = 1;
  EXPECT_EQ(print({"abcdefg\n"}), sheet({"abcde|", "fg   |", "     |"}));
}

TEST_F(Listing, ATitleReplacesTheNameInEveryHeading) {
  printSettings.sheetHeadings = 1;
  std::strcpy(printSettings.title, "Build \xC3\xA9");  // UTF-8: code page 437 on the printer
  useFormat({.sheetWidth = 80});
  const std::string out = print({"a\n", "b\n"});
  EXPECT_EQ(out.find("f0"), std::string::npos) << out;
  EXPECT_NE(out.find("Build \x82, filed "), std::string::npos) << out;
}

// Terminal looks, on a sheet of two columns of 12: colours and italic are dropped on a raw printer,
// bold and underline become its own codes, and every cell ends in the printer's own look.
void noTerminalLooks() {
  printSettings.terminalLooks = 0;
}
void pclPrinter() {
  std::strcpy(printOptions[6].resetCodes, R"(\027E)");
}
void looksWithoutBlankLines() {
  printSettings.printBlankLines = 0;
}

TEST_F(Listing, TerminalLooksTakeNoPosition) {
  const std::string logLine = "\x1B[33mcommit 7e5\x1B[m\n";  // as git log --color writes it
  const Case cases[] = {
      {"a colour is dropped", none, {logLine}, sheet({row("commit 7e5"), Empty, Empty})},
      {"bold and underline in ESC/P",
       none,
       {"\x1B[1mab\x1B[0m \x1B[4mc\x1B[24md\n"},
       sheet({"\x1B"
              "Eab\x1B"
              "F \x1B-1c\x1B-0d       |",
              Empty, Empty})},
      {"in PCL",
       pclPrinter,
       {"\x1B[1;4mab\x1B[m\n"},
       "\x1B"
       "E" +
           sheet({"\x1B(s3B\x1B&dDab\x1B(s0B\x1B&d@          |", Empty, Empty}) +
           "\x1B"
           "E"},
      {"a look goes on over line ends and splits, each row standing alone",
       none,
       {"\x1B[1m" + std::string(14, 'a') + "\nb\x1B[22m\n"},
       sheet({"\x1B"
              "E" +
                  std::string(12, 'a') +
                  "\x1B"
                  "F|",
              "\x1B"
              "Eaa\x1B"
              "F          |",
              "\x1B"
              "Eb\x1B"
              "F           |"})},
      {"the look ends before the next column",
       none,
       {"\x1B[4ma\n\n\nb\n"},
       sheet({"\x1B-1a\x1B-0           |\x1B-1b\x1B-0", Empty, Empty})},
      {"cursor moves and links print nothing",
       none,
       {"\x1B[2K\x1B[1G\x1B]8;;http://x/\x1B\\ab\x1B]8;;\x07\x1B[m\n"},
       sheet({row("ab"), Empty, Empty})},
      {"a broken link ends at its line", none, {"\x1B]8;;http://x/\nab\n"}, sheet({Empty, row("ab"), Empty})},
      {"an escape of another kind prints as before",
       none,
       {"\x1B"
        "7ab\n"},
       sheet({row("\x1B"
                  "7ab"),
              Empty, Empty})},
      {"a line of looks alone is blank",
       looksWithoutBlankLines,
       {"\x1B[1m\n\x1B[0mx\n"},
       sheet({row("x"), Empty, Empty})},
      {"with numbers, the number keeps the printer's own look",
       numbers,
       {"\x1B[1mab\n"},
       sheet({"   1 \x1B"
              "Eab\x1B"
              "F     |",
              Empty, Empty})},
      {"words: the look of a word carried to the next row",
       words,
       {"aaaaaaaaa \x1B[4mbbbbbb\n"},
       sheet({row("aaaaaaaaa "), "\x1B-1bbbbbb\x1B-0      |", Empty})},
      {"without terminal looks the bytes print as before",
       noTerminalLooks,
       {"\x1B[1mabcdefghi\n"},
       sheet({"\x1B[1mabcdefgh|", row("i"), Empty})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forEachPollRate([&] {
      c.setup();
      std::vector<std::string> files;
      for (const std::string& text : c.files)
        files.push_back(dir.write("f" + std::to_string(files.size()), text));
      EXPECT_EQ(printFiles(files), c.expected);
    });
  }
}

// A printer's own codes in the text reach it byte for byte, whether or not terminal looks are read:
// PCL's font and symbol set choices, ESC/P2's commands (whose NUL ends the printed text of the line,
// as a NUL of any text does).
TEST_F(Listing, PrinterCodesInTheTextReachThePrinterAsTheyAre) {
  auto cell = [](const std::string& text) { return text + std::string(20 - text.size(), ' ') + "|"; };
  const std::string empty = cell("");
  const Case cases[] = {
      {"PCL: bold by stroke weight",
       none,
       {"\x1B(s3Bbold\x1B(s0B plain\n"},
       sheet({cell("\x1B(s3Bbold\x1B(s0B plain"), empty, empty})},
      {"PCL: the symbol sets, primary and secondary",
       none,
       {"\x1B(8U\x1B)8Ux \x1B(10U\n"},
       sheet({cell("\x1B(8U\x1B)8Ux \x1B(10U"), empty, empty})},
      {"ESC/P2: the unit and the page format",
       none,
       {"\x1B(U\x01\x00\x0Ay\x1B(C\x02\x00\x10\x0E\n"s},
       sheet({cell("\x1B(U\x01"), cell("y\x1B(C\x02"), empty})},
  };
  for (bool looks : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (looks ? ", terminal looks read" : ", bytes as they are"));
      forEachPollRate([&] {
        useFormat({.sheetWidth = 41});  // two columns of 20
        printSettings.terminalLooks = looks ? 1 : 0;
        EXPECT_EQ(print({c.files[0]}), c.expected);
      });
    }
  }
}

}  // namespace
}  // namespace vellip

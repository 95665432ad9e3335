// Headings of one's own, the count of sheets, the footer and the files' labels, through the engine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/heading_format.h"
#include "engine/page_setup.h"
#include "engine/print_all.h"
#include "engine/print_job.h"
#include "testing/saved_variables.h"
#include "testing/sheet_fixture.h"

namespace vellip {
namespace {

using testing::sheet;

constexpr std::time_t FileTime = 1700000000;     // 11/14/23 22:13:20 in universal time
constexpr const char* PrintTime = "1704067200";  // 01/01/24 00:00:00

// Runs in universal time, printed at PrintTime, each file dated FileTime.
class Headings : public testing::EnginePrintTest {
 protected:
  void SetUp() override {
    EnginePrintTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("SOURCE_DATE_EPOCH", PrintTime, 1);
    setenv("LC_ALL", "C", 1);
    std::strcpy(printOptions[6].underscoreOnCodes, "<");
    std::strcpy(printOptions[6].underscoreOffCodes, ">");
  }
  void TearDown() override {
    EnginePrintTest::TearDown();
    tzset();
  }
  std::string dated(const std::string& name, const std::string& text) {
    const std::string path = dir.write(name, text);
    const timespec times[2] = {{FileTime, 0}, {FileTime, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }
  // The files printed for the page printer: UTF-8, headings fitted, labels where auto.
  std::string printPages(const std::vector<std::string>& files) {
    std::vector<char> store(charStoreSize(sheetGeometry, TextEncoding::Utf8));
    StringSink sent;
    PrintJob job(sheetGeometry, store.data(), sent, console, pagePrinterDialect());
    printAll(job, currentOption(), files);
    return sent.bytes;
  }
  testing::SavedVariables saved{"TZ", "SOURCE_DATE_EPOCH", "LC_ALL"};
};

// Lines "1" to "N".
std::string lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// The sheet numbers of the headings in order, as "N of M".
std::vector<std::string> sheetNumbers(const std::string& out) {
  std::vector<std::string> numbers;
  const std::regex number("sheet (\\d+ of \\d+)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), number); it != std::sregex_iterator(); ++it)
    numbers.push_back((*it)[1]);
  return numbers;
}

// Two files of three and four sheets of six lines: the count is of the run, or of each file when
// files start on a new sheet; a range and one side send fewer sheets of the same count; a
// contents sheet is one more of the run's.
TEST_F(Headings, TheSheetCountIsOfTheRunOrOfEachFile) {
  struct Case {
    StartFiles start;
    PrintSides sides;
    std::int32_t first;
    std::vector<std::string> expected;
    std::int16_t contents = 0;
  } cases[] = {
      {Continuous, Both, 1, {"1 of 7", "2 of 7", "3 of 7", "4 of 7", "5 of 7", "6 of 7", "7 of 7"}},
      // The second file starts in the second column of sheet 4: a sheet more.
      {NewColumn, Both, 1, {"1 of 8", "2 of 8", "3 of 8", "4 of 8", "5 of 8", "6 of 8", "7 of 8", "8 of 8"}},
      {NewSheet, Both, 1, {"1 of 3", "2 of 3", "3 of 3", "1 of 4", "2 of 4", "3 of 4", "4 of 4"}},
      {Continuous, Odd, 1, {"1 of 7", "3 of 7", "5 of 7", "7 of 7"}},
      {Continuous, Both, 6, {"6 of 7", "7 of 7"}},
      // The contents' sheet counts with the run's, and not with either file's.
      {Continuous,
       Both,
       1,
       {"1 of 8", "2 of 8", "3 of 8", "4 of 8", "5 of 8", "6 of 8", "7 of 8", "8 of 8"},
       1},
      {NewSheet, Both, 1, {"1 of 3", "2 of 3", "3 of 3", "1 of 4", "2 of 4", "3 of 4", "4 of 4"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start * 10 + c.sides);
    SetUp();
    printSettings.sheetHeadings = 1;
    printSettings.sheetCount = 1;
    printSettings.startFiles = c.start;
    printSettings.printSides = c.sides;
    printSettings.firstSheet = c.first;
    printSettings.contents = c.contents;
    const std::string out = print({lines(18), lines(24)});
    EXPECT_EQ(sheetNumbers(out), c.expected) << out;
  }
}

// Standard input is read once into a copy, which both passes read: a pipe, which cannot be read
// twice, counts as a file does.
TEST_F(Headings, StandardInputIsCountedFromACopy) {
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread feed([&] {
    std::FILE* writer = std::fopen(fifo.c_str(), "wb");
    ASSERT_NE(writer, nullptr);
    const std::string text = lines(15);
    std::fwrite(text.data(), 1, text.size(), writer);
    std::fclose(writer);
  });
  ASSERT_NE(std::freopen(fifo.c_str(), "rb", stdin), nullptr);
  printSettings.sheetHeadings = 1;
  printSettings.sheetCount = 1;
  const std::string out = printFiles({"-"}, true);
  feed.join();
  EXPECT_EQ(sheetNumbers(out), (std::vector<std::string>{"1 of 3", "2 of 3", "3 of 3"})) << out;
  EXPECT_NE(out.find("15"), std::string::npos);
}

// Each field in the heading of a sheet 40 wide, with the parts left, centred and right.
TEST_F(Headings, TheFormatsFieldsFillTheirParts) {
  useFormat({.sheetWidth = 40});
  struct Case {
    const char* format;
    std::int16_t dates;
    std::string heading;
  } cases[] = {
      {"%N", UsDates, "h.txt                                   "},
      {"\t%N\t", UsDates, "                 h.txt                  "},
      {"\t\t%N", UsDates, "                                   h.txt"},
      {"%N\tp. %s of %S\t%i", UsDates, "h.txt          p. 1 of 1           Notes"},
      {"%d %t|%D %T", UsDates, "11/14/23 22:13:20|01/01/24 00:00:00     "},
      {"%d %t|%D %T", IsoDates, "2023-11-14 22:13:20|2024-01-01 00:00:00 "},
      {"%d %t|%D %T", LocalDates, "11/14/23 22:13:20|01/01/24 00:00:00     "},  // the C locale's
      {"100%% %x", UsDates, "100% %x                                 "},
      {"caf\u00e9 %N", UsDates, "caf\x82 h.txt" + std::string(30, ' ')},  // in code page 437
      {"%N\t\t%N and more text than the sheet holds", UsDates,
       "h.txt h.txt and more text than the sheet holds"},  // each part a blank after the one before
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    SetUp();
    useFormat({.sheetWidth = 40});
    printSettings.sheetHeadings = 1;
    std::strcpy(printSettings.headingFormat, c.format);
    std::strcpy(printSettings.title, "Notes");
    printSettings.dateFormat = c.dates;
    const std::string out = printFiles({dated("h.txt", "x\n")});
    EXPECT_EQ(out.substr(0, out.find("\r\n")), "<" + c.heading + ">") << out;
  }
  // %n names the file as typed.
  std::strcpy(printSettings.headingFormat, "[%n]");
  const std::string path = dated("sub/h.txt", "x\n");
  EXPECT_EQ(printFiles({path}).find("[" + path + "]"), 1u);
}

TEST_F(Headings, UnknownFieldsAreNamedOnceEach) {
  EXPECT_EQ(unknownHeadingFields("%n %q %D%q %\u00e9 %% 5%"),
            (std::vector<std::string>{"%q", "%\u00e9", "%"}));
  EXPECT_TRUE(unknownHeadingFields("%n%N%d%t%D%T%s%S%i%%\t").empty());
  EXPECT_TRUE(formatCountsSheets("a %S"));
  EXPECT_FALSE(formatCountsSheets("a %%S %s"));
}

// A heading too wide for the page: the path loses its left, wherever the name stands (here in the
// centre part), until only its last slash and the name are left; a printer's own bytes keep it
// whole.
TEST_F(Headings, AHeadingTooWideLosesThePathsLeftOnPages) {
  useFormat({.sheetWidth = 30});
  printSettings.sheetHeadings = 1;
  std::strcpy(printSettings.headingFormat, "sheet %s\t[%n]");
  const std::string path = dated("a-long-directory-name/and-another/h.txt", "x\n");
  std::string out = printPages({path});
  EXPECT_EQ(out.substr(0, out.find("\r\n")), "<sheet 1 [...and-another/h.txt]>");
  // With no room even then, the last slash and the name stay.
  SetUp();
  useFormat({.sheetWidth = 12});
  printSettings.sheetHeadings = 1;
  std::strcpy(printSettings.headingFormat, "sheet %s\t[%n]");
  out = printPages({path});
  EXPECT_EQ(out.substr(0, out.find("\r\n")), "<sheet 1 [.../h.txt]>");
  out = printFiles({path});
  EXPECT_NE(out.substr(0, out.find("\r\n")).find("[" + path + "]"), std::string::npos);
}

// The footer's row is the body's: the columns give it up, and with four columns the gap grows by
// it, so that the second half stands where it stood.
TEST_F(Headings, TheFooterTakesTheSheetsLastRow) {
  std::strcpy(printSettings.footerFormat, "\t\t%s/%S");
  EXPECT_EQ(print({lines(5)}),
            sheet({"1    |3", "2    |4", "        1/2"}) + sheet({"5    |", "     |", "        2/2"}));

  SetUp();
  useFormat({.sheetLength = 8, .verticalGap = 2});
  printOptions[6].columnsChoice = 2;
  char ignored[MessageLength + 1];
  computeSheetGeometry(ignored);
  std::strcpy(printSettings.footerFormat, "%N");
  EXPECT_EQ(print({"a\nb\nc\nd\ne\nf\ng\nh\n"}),
            sheet({"a    |c", "b    |d", "", "", "", "e    |g", "f    |h", "f0"}));
  const SheetShape shape = sheetShape(currentOption());
  ASSERT_EQ(shape.blocks.size(), 5u);
  EXPECT_EQ(shape.blocks.back().firstRow, 7);  // the footer's block, on the sheet's last row
  EXPECT_EQ(sheetCells(currentOption()).rows, 8);

  // A column of one row has none to give.
  SetUp();
  useFormat({.sheetLength = 1});
  std::strcpy(printSettings.footerFormat, "%N");
  EXPECT_EQ(print({"a\nb\n"}), sheet({"a    |b"}));
}

// Labels on a printer's own bytes, byte for byte: a file that starts in a column's middle, on its
// last row (the label goes to the next column's top with the file), and at its top.
TEST_F(Headings, AFileLabelNamesEachFileWhereItStarts) {
  auto row = [](const std::string& left, const std::string& right) {
    return left + std::string(79 - left.size(), ' ') + "|" + right;
  };
  auto label = [](const std::string& path) {
    std::string text = "--- " + path + "  11/14/23 22:13:20 ";
    return text + std::string(79 - text.size(), '-');
  };
  struct Case {
    int firstLines;
    std::string expected;
  } cases[] = {
      {1, "-a-1-b-1-2-3--"},
      {3, "-a-1-2-3---b-1-2-3"},
      {4, "-a-1-2-3-4-b-1-2-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLines);
    SetUp();
    useFormat({.sheetWidth = 159, .sheetLength = 5});
    printSettings.fileLabels = LabelsOn;
    const std::string a = dated("a", lines(c.firstLines)), b = dated("b", lines(3));
    // Each row: "-" then the label's file, or its line.
    std::vector<std::string> cells;
    for (std::size_t at = 0; at + 1 < c.expected.size(); at += 2) {
      const char what = c.expected[at + 1];
      cells.push_back(what == 'a'   ? label(a)
                      : what == 'b' ? label(b)
                      : what == '-' ? ""
                                    : std::string(1, what));
    }
    std::vector<std::string> rows;
    for (int r = 0; r < 5; ++r) {
      const std::string& right = cells.size() > static_cast<std::size_t>(r + 5) ? cells[r + 5] : "";
      rows.push_back(row(cells.size() > static_cast<std::size_t>(r) ? cells[r] : "", right));
    }
    std::string expected;
    for (const std::string& text : rows) expected += text + "\r\n";
    EXPECT_EQ(printFiles({a, b}), expected + "\f");
  }
  // Off, or auto on a printer's own bytes, no labels; nor for a run's one file.
  SetUp();
  useFormat({.sheetWidth = 159, .sheetLength = 5});
  for (std::int16_t labels : {LabelsAuto, LabelsOff}) {
    printSettings.fileLabels = labels;
    EXPECT_EQ(printFiles({dated("a", "1\n"), dated("b", "2\n")}).find("---"), std::string::npos);
  }
  printSettings.fileLabels = LabelsOn;
  EXPECT_EQ(printFiles({dated("a", "1\n")}).find("---"), std::string::npos);
}

// On pages the label is a rule with the name in bold, auto; a file that starts a sheet of its own
// under a heading needs none.
TEST_F(Headings, APageLabelIsARuleWithTheNameInBold) {
  useFormat({.sheetWidth = 161, .sheetLength = 4});
  const std::string a = dated("a", "1\n"), b = dated("b", "2\n");
  const std::string out = printPages({a, b});
  const std::string rule = "\u2500\u2500\u2500 ";
  EXPECT_EQ(out.find(rule + "\x1B[0;1m" + a + "\x1B[0m  11/14/23 22:13:20 \u2500"), 0u) << out;
  EXPECT_NE(out.find("\r\n1 "), std::string::npos);
  EXPECT_NE(out.find("\r\n" + rule + "\x1B[0;1m" + b + "\x1B[0m  11/14/23 22:13:20 \u2500"),
            std::string::npos);
  printSettings.sheetHeadings = 1;
  printSettings.startFiles = NewSheet;
  EXPECT_EQ(printPages({a, b}).find(rule), std::string::npos);
}

}  // namespace
}  // namespace vellip

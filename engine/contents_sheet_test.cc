// The contents sheets: one row for each file, in the run's layout, numbered on after the last
// sheet and sent whatever the range and the sides let through.
#include "engine/contents_sheet.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/saved_variables.h"
#include "testing/sheet_fixture.h"

namespace vellip {
namespace {

using testing::sheet;

// The local time is universal time while it lives.
class UniversalTime {
 public:
  UniversalTime() {
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  ~UniversalTime() {
    saved_.reset();
    tzset();
  }

 private:
  std::optional<testing::SavedVariables> saved_{std::in_place, std::initializer_list<const char*>{"TZ"}};
};

class ContentsSheet : public testing::EnginePrintTest {
 protected:
  void SetUp() override {
    EnginePrintTest::SetUp();
    useFormat({.sheetWidth = 81, .sheetLength = 2});  // two columns of two rows of 40
    printSettings.contents = 1;
  }
  // A file written in the directory, dated 2026-05-04 10:20:30 UTC.
  std::string file(const std::string& name, const std::string& text) {
    std::string path = dir.write(name, text);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                               std::chrono::sys_seconds{std::chrono::seconds{1777890030}}));
    return path;
  }
  UniversalTime zone;
};

// Five files: the first takes a sheet and a row of the next, three follow on that sheet, the last
// starts the third. Only sheet 2 is in the range; the contents (sheets 4 and 5) are sent anyway
// and name the run's sheets; they are sent by their sides as every sheet. Each name is cut from its left to
// the 14 positions the fields leave in a column of 40.
TEST_F(ContentsSheet, ListsEveryFileWithItsSizeDateAndSheetInTheColumns) {
  const std::vector<std::string> files = {
      file("the-first-file.txt", "a\nb\nc\nd\ne\n"), file("second-file.txt", "f\n"),
      file("third-file.c", "g\n"), file("fourth-file.h", "h\n"), file("the-fifth.txt", "0123456789\n")};
  printSettings.firstSheet = 2;
  printSettings.lastSheet = 2;
  const std::string sent = printFiles(files);
  const std::string gutter = "|";
  auto row = [](const std::string& name, const std::string& size, const std::string& sheetNumber) {
    return name + "  " + size + "  05/04/26 10:20:30  " + sheetNumber;
  };
  EXPECT_EQ(sent,
            sheet({"e" + std::string(39, ' ') + gutter + "g", "f" + std::string(39, ' ') + gutter + "h"}) +
                sheet({row("...st-file.txt", "10", "1") + gutter + row("...hird-file.c", " 2", "2"),
                       row("...nd-file.txt", " 2", "2") + gutter + row("...urth-file.h", " 2", "2")}) +
                sheet({row("...e-fifth.txt", "11", "3") + gutter, std::string(40, ' ') + gutter}));
  EXPECT_EQ(report.sheetsSent, 3);
  // The odd sheets: the files' first and third, and the contents' second (sheet 5).
  printSettings.firstSheet = 1;
  printSettings.lastSheet = 99999;
  printSettings.printSides = Odd;
  const std::string odd = printFiles(files);
  EXPECT_EQ(odd.substr(odd.rfind('\f', odd.size() - 2) + 1),
            sheet({row("...e-fifth.txt", "11", "3") + gutter, std::string(40, ' ') + gutter}));
  EXPECT_EQ(report.sheetsSent, 3);
}

// Files that are not printed have no entry; a run that prints none has no contents.
TEST_F(ContentsSheet, ListsOnlyTheFilesPrinted) {
  const std::string missing = (dir / "missing.txt");
  EXPECT_EQ(printFiles({missing, file("only-this-one.txt", "x\n")}),
            sheet({"x" + std::string(39, ' ') + "|", std::string(40, ' ') + "|"}) +
                sheet({"...this-one.txt  2  05/04/26 10:20:30  1|", std::string(40, ' ') + "|"}));
  EXPECT_EQ(printFiles({missing}), "");
}

TEST(ContentsRow, FitsTheNameToTheRoomTheFieldsLeave) {
  const ContentsEntry dated{.name = "a.txt", .size = 5, .date = "05/04/26 10:20:30", .sheet = 1};
  const ContentsFields narrow{.size = 1, .sheet = 1};  // the fields take 25 positions
  struct Case {
    std::string name;
    std::optional<std::int64_t> size;
    int width;
    TextEncoding text;
    std::string row;
  } cases[] = {
      {"a.txt", 5, 33, TextEncoding::Utf8, "a.txt     5  05/04/26 10:20:30  1"},
      // A wide character is left out whole; the blank after the name fills its room.
      {"ab\u65e5\u672c.txt", 5, 33, TextEncoding::Utf8, "....txt   5  05/04/26 10:20:30  1"},
      {"caf\u00e9.txt", 5, 33, TextEncoding::Cp437, "caf\x82.txt  5  05/04/26 10:20:30  1"},
      {"a\x1b[2J", std::nullopt, 33, TextEncoding::Utf8, "a^[[2J    -  05/04/26 10:20:30  1"},
      // Too narrow for a name: the fields at the right.
      {"a.txt", 5, 10, TextEncoding::Utf8, "0:20:30  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentsEntry entry = dated;
    entry.name = c.name;
    entry.size = c.size;
    EXPECT_EQ(contentsRow(entry, narrow, c.width, c.text), c.row);
  }
}

}  // namespace
}  // namespace vellip

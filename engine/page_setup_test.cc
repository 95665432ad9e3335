#include "engine/page_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/print_all.h"
#include "engine/print_job.h"
#include "render/stream_interpreter.h"
#include "testing/sheet_fixture.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace vellip {
namespace {

using testing::TinyFormat;

// Blocks as "first row+rows first cell+cells", in order.
std::string blocksText(const std::vector<CellBlock>& blocks) {
  std::string text;
  for (const CellBlock& b : blocks) {
    if (!text.empty()) text += ", ";
    text += std::to_string(b.firstRow) + "+" + std::to_string(b.rows) + " " + std::to_string(b.firstCell) +
            "+" + std::to_string(b.cells);
  }
  return text;
}

// The rows of a page as the stream interpreter reads it, each cell a character, and where
// characters were struck over others on each row.
struct PageRows {
  std::vector<std::u32string> rows;
  std::vector<std::vector<int>> overstrikes;
};

struct PageCollector : PageSink {
  void pageDone(const Page& page) override {
    PageRows& done = pages.emplace_back();
    for (int r = 0; r < page.rowCount(); ++r) {
      std::u32string& row = done.rows.emplace_back();
      for (int c = 0; c < page.limits().columns; ++c) row += page.cell(r, c).character;
      std::vector<int>& columns = done.overstrikes.emplace_back();
      for (const Overstrike& o : page.row(r).overstrikes) columns.push_back(o.column);
    }
  }
  std::vector<PageRows> pages;
};

std::u32string unicode(const std::string& text) {
  std::u32string characters;
  for (unsigned char byte : text) characters += static_cast<char32_t>(byte);
  return characters;
}

class PageSetup : public testing::TinySheetTest {
 protected:
  void useOption(int number) {
    printSettings.optionNumber = number;
    char ignored[MessageLength + 1];
    computeSheetGeometry(ignored);
  }

  // Line n of a column of `width`: its number, dots, and a mark in its last position.
  static std::string fullLine(int n, int width) {
    std::string line = std::to_string(n);
    return line + std::string(static_cast<std::size_t>(width) - line.size() - 1, '.') + ">";
  }

  // One sheet of full lines, each struck over at its start by a second pass, through the engine
  // as the sheet view and the page printer read it: UTF-8, within sheetCells.
  PageRows pageOfFullLines() {
    const SheetGeometry& g = sheetGeometry;
    std::string text;
    for (int n = 1; n <= g.columns * g.linesPerColumn; ++n) text += fullLine(n, g.columnWidth) + "\r#\n";
    const std::string file = dir.write("full.txt", text);
    PageCollector rows;
    StreamInterpreter interpreter(optionLanguage(currentOption()), TextEncoding::Utf8,
                                  sheetCells(currentOption()), rows);
    const PrinterDialect dialect = pagePrinterDialect();
    std::vector<char> store(charStoreSize(g, dialect.text));
    PrintJob job(g, store.data(), interpreter, console, dialect);
    printAll(job, currentOption(), {file});
    interpreter.finish();
    EXPECT_EQ(rows.pages.size(), 1u);
    return rows.pages.empty() ? PageRows{} : rows.pages[0];
  }

  // Every column block reads its lines whole, in order, each struck over at the block's first
  // cell and nowhere else, and every gutter holds the divider in its middle and blanks around it.
  void expectColumnsInTheirBlocks(char32_t divider) {
    const SheetShape shape = sheetShape(currentOption());
    const PageRows pageRows = pageOfFullLines();
    const std::vector<std::u32string>& page = pageRows.rows;
    ASSERT_EQ(static_cast<int>(page.size()), sheetCells(currentOption()).rows);
    std::vector<std::vector<int>> starts(page.size());
    int n = 0;
    for (std::size_t b = printSettings.sheetHeadings ? 1 : 0; b < shape.blocks.size(); ++b) {
      const CellBlock& block = shape.blocks[b];
      for (int r = block.firstRow; r < block.firstRow + block.rows; ++r) {
        ASSERT_EQ(page[static_cast<std::size_t>(r)].substr(static_cast<std::size_t>(block.firstCell),
                                                           static_cast<std::size_t>(block.cells)),
                  unicode(fullLine(++n, block.cells)))
            << "row " << r << " of block " << b;
        starts[static_cast<std::size_t>(r)].push_back(block.firstCell);
      }
    }
    EXPECT_EQ(pageRows.overstrikes, starts);
    for (const CellBlock& gutter : shape.gutters) {
      std::u32string expected(static_cast<std::size_t>(gutter.cells), U' ');
      expected[static_cast<std::size_t>(gutter.cells / 2)] = divider;
      for (int r = gutter.firstRow; r < gutter.firstRow + gutter.rows; ++r) {
        ASSERT_EQ(page[static_cast<std::size_t>(r)].substr(static_cast<std::size_t>(gutter.firstCell),
                                                           static_cast<std::size_t>(gutter.cells)),
                  expected)
            << "row " << r;
      }
    }
  }
};

struct ShapeCase {
  const char* what;
  int option;         // a built-in option, or 6 with the format below
  TinyFormat format;  // of option 6
  bool headings;
  const char* blocks;
  const char* gutters;
  PageLimits cells;
};

// The built-in options with their headings, and formats of the configuration file that the
// option editor refuses: a gutter of 0 or below still holds the divider, one position wide.
const ShapeCase ShapeCases[] = {
    {"FX, 2 pages/sheet", 0, {}, true, "0+1 0+160, 1+66 0+79, 1+66 81+79", "1+66 79+2", {160, 67}},
    {"FX, 4 pages/sheet: (140 - 8) / 2 lines a half, the gap between",
     1,
     {},
     true,
     "0+1 0+160, 1+66 0+79, 1+66 81+79, 75+66 0+79, 75+66 81+79",
     "1+66 79+2, 75+66 79+2",
     {160, 141}},
    {"FX, 2 columns", 2, {}, true, "0+1 0+160, 1+80 0+79, 1+80 81+79", "1+80 79+2", {160, 81}},
    {"FX, 2 long columns", 3, {}, true, "0+1 0+160, 1+160 0+79, 1+160 81+79", "1+160 79+2", {160, 161}},
    {"FX, 3 narrow columns: two cells of the width left over",
     4,
     {},
     true,
     "0+1 0+160, 1+80 0+50, 1+80 54+50, 1+80 108+50",
     "1+80 50+4, 1+80 104+4",
     {160, 81}},
    {"LJ, 2 pages/sheet", 5, {}, true, "0+1 0+168, 1+66 0+80, 1+66 88+80", "1+66 80+8", {168, 67}},
    {"a blank option", 7, {}, true, "0+1 0+132, 1+66 0+65, 1+66 67+65", "1+66 65+2", {132, 67}},
    {"four columns without headings: the halves one above the other",
     6,
     {.columnsChoice = 2, .sheetWidth = 40, .sheetLength = 27, .gutterWidth = 2, .verticalGap = 3},
     false,
     "0+12 0+19, 0+12 21+19, 15+12 0+19, 15+12 21+19",
     "0+12 19+2, 15+12 19+2",
     {40, 27}},
    {"four columns with a gap below 0: the halves meet",
     6,
     {.columnsChoice = 2, .sheetWidth = 40, .sheetLength = 24, .gutterWidth = 2, .verticalGap = -2},
     false,
     "0+13 0+19, 0+13 21+19, 13+13 0+19, 13+13 21+19",
     "0+13 19+2, 13+13 19+2",
     {40, 26}},
    {"a gutter of 0: the rows one wider than the sheet",
     6,
     {.sheetWidth = 40, .sheetLength = 12, .gutterWidth = 0},
     true,
     "0+1 0+41, 1+12 0+20, 1+12 21+20",
     "1+12 20+1",
     {41, 13}},
    {"a gutter below 0 widens the columns",
     6,
     {.sheetWidth = 40, .sheetLength = 12, .gutterWidth = -3},
     true,
     "0+1 0+43, 1+12 0+21, 1+12 22+21",
     "1+12 21+1",
     {43, 13}},
    {"three columns, a gutter of 0",
     6,
     {.columnsChoice = 1, .sheetWidth = 40, .sheetLength = 12, .gutterWidth = 0},
     false,
     "0+12 0+13, 0+12 14+13, 0+12 28+13",
     "0+12 13+1, 0+12 27+1",
     {41, 12}},
    {"only the gutter's low 16 bits count",
     6,
     {.sheetWidth = 40, .sheetLength = 12, .gutterWidth = 65537},
     false,
     "0+12 0+19, 0+12 20+19",
     "0+12 19+1",
     {40, 12}},
};

TEST_F(PageSetup, TheShapeOfEachOptionsSheets) {
  for (const ShapeCase& c : ShapeCases) {
    SCOPED_TRACE(c.what);
    useFormat(c.format);
    useOption(c.option);
    printSettings.sheetHeadings = c.headings;
    const SheetShape shape = sheetShape(currentOption());
    EXPECT_EQ(blocksText(shape.blocks), c.blocks);
    EXPECT_EQ(blocksText(shape.gutters), c.gutters);
    const PageLimits cells = sheetCells(currentOption());
    EXPECT_EQ(cells.columns, c.cells.columns);
    EXPECT_EQ(cells.rows, c.cells.rows);
  }
}

// What the composer sends lies where the shape says, and nothing of it falls off the page: each
// column's full lines whole in its block, the divider in the middle of its gutter.
TEST_F(PageSetup, TheComposerPlacesItsRowsByTheShape) {
  printSettings.columnDivider = 1;  // "│", three bytes of UTF-8 in one position
  for (const ShapeCase& c : ShapeCases) {
    SCOPED_TRACE(c.what);
    useFormat(c.format);
    useOption(c.option);
    printSettings.sheetHeadings = c.headings;
    expectColumnsInTheirBlocks(U'\u2502');
  }
}

// Every divider takes one position in UTF-8 as in code page 437: the next column starts where
// the shape says.
TEST_F(PageSetup, EveryDividerTakesOnePosition) {
  useFormat({.columnsChoice = 1, .sheetWidth = 29, .sheetLength = 3, .gutterWidth = 3});
  for (int divider = 1; divider < static_cast<int>(DividerChoices.size()); ++divider) {
    SCOPED_TRACE(DividerChoices[static_cast<std::size_t>(divider)]);
    printSettings.columnDivider = divider;
    expectColumnsInTheirBlocks(cp437ToUnicode(dividerCharacter(divider)));
  }
}

}  // namespace
}  // namespace vellip

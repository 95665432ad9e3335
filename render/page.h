// A printed page as the page printer sees it: rows of character cells, each a Unicode character
// with its underline, bold, italic and colour, and the glyphs struck over cells that already held one. The
// stream interpreter fills a page; the drawers and the screen view only read finished pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellip {

struct Cell {
  char32_t character = U' ';
  bool underline = false;
  bool bold = false;
  bool wide = false;  // the character covers the next cell too
  bool italic = false;
  std::int8_t colour = -1;  // 0 to 15 in the terminal's order (black, red, ... white, then bright); -1 black

  bool operator==(const Cell&) const = default;
};

// Whether a character leaves its cell blank: a space or a no-break space.
constexpr bool isBlankCharacter(char32_t c) {
  return c == U' ' || c == U'\u00A0';
}

// A glyph printed into a cell that already held a different one: drawn over it.
struct Overstrike {
  int column;
  Cell cell;
};

struct PageRow {
  std::vector<Cell> cells;  // as far as anything was printed; blank cells past the end
  std::vector<Overstrike> overstrikes;
};

// The largest page the printer takes, in cells; what falls outside is off the paper.
struct PageLimits {
  int columns;
  int rows;
};

// A block of cells read as one text, row by row: the heading across the sheet, or one column.
struct CellBlock {
  int firstRow, rows;
  int firstCell, cells;
};

// How the engine lays out its sheets: the text blocks in reading order (the heading, then down
// each column in turn) and the gutters between neighbouring columns, where the divider stands.
// Cells outside them are read last, row by row.
struct SheetShape {
  std::vector<CellBlock> blocks;
  std::vector<CellBlock> gutters;
  bool headed = false;  // the first block is the heading; the others are the columns in turn
};

// Where a file's text starts on its sheet: the column (from 0, in reading order) and the row
// within it.
struct TextPlace {
  int column = 0, row = 0;
  auto operator<=>(const TextPlace&) const = default;
};

class Page {
 public:
  explicit Page(PageLimits limits) : limits_(limits) {}

  // Prints one character at a cell, as a printer's second strike would: a blank adds only its
  // underline; a character over a blank, or over an underscore, takes the cell; an underscore over
  // a character underlines it; the same character again makes it bold; any other character is
  // struck over the cell. Cells outside the limits are dropped.
  void print(int row, int column, const Cell& cell) {
    touched_ = true;
    // A character past the last one of a row takes its cell as it is.
    if (row >= 0 && row < rowCount_ && column >= 0 && column < limits_.columns &&
        !isBlankCharacter(cell.character)) {
      std::vector<Cell>& cells = rows_[static_cast<std::size_t>(row)].cells;
      if (static_cast<std::size_t>(column) >= cells.size()) {
        cells.resize(static_cast<std::size_t>(column));
        cells.push_back(cell);
        return;
      }
    }
    strike(row, column, cell);
  }
  // A combining mark joins the character of a cell: where Unicode has the two as one character,
  // that takes the cell; otherwise the mark is struck over it.
  void join(int row, int column, char32_t mark);
  // Notes that a row was reached, so that blank rows at the end still count.
  void reach(int row) {
    touched_ = true;
    if (row >= rowCount_ && row < limits_.rows) rowAt(row);
  }
  // Empties the page for the next one, keeping its memory.
  void clear();

  int rowCount() const { return rowCount_; }
  const PageRow& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
  // The cell at a position; a blank one where nothing was printed.
  Cell cell(int row, int column) const;
  // Whether anything was printed or any line was fed since the page began.
  bool touched() const { return touched_; }
  PageLimits limits() const { return limits_; }

 private:
  PageRow& rowAt(int index);
  void strike(int row, int column, const Cell& cell);

  PageLimits limits_;
  std::vector<PageRow> rows_;  // rows past rowCount_ are kept empty for reuse
  int rowCount_ = 0;
  std::size_t overstrikeCount_ = 0;
  bool touched_ = false;
};

}  // namespace vellip

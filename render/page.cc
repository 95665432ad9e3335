// The page of cells.
#include "render/page.h"

#include "text/utf8.h"

namespace vellip {

// Grows the row count, and the vector only when it is too short, so rows emptied by clear() are
// used again. The index must not be negative, and a later growth may invalidate the returned
// reference.
PageRow& Page::rowAt(int index) {
  if (index >= rowCount_) {
    rowCount_ = index + 1;
    if (rows_.size() < static_cast<std::size_t>(rowCount_)) rows_.resize(static_cast<std::size_t>(rowCount_));
  }
  return rows_[static_cast<std::size_t>(index)];
}

void Page::strike(int row, int column, const Cell& cell) {
  // Checked before rowAt, so a stray position can neither index below zero nor grow the page past
  // its limits.
  if (row < 0 || row >= limits_.rows || column < 0 || column >= limits_.columns) return;
  PageRow& r = rowAt(row);
  if (r.cells.size() <= static_cast<std::size_t>(column))
    r.cells.resize(static_cast<std::size_t>(column) + 1);
  Cell& held = r.cells[static_cast<std::size_t>(column)];
  if (isBlankCharacter(cell.character)) {
    held.underline |= cell.underline;
  } else if (isBlankCharacter(held.character) || held.character == U'_') {
    // The held underscore must be read before the next line overwrites it: "_" then "a" leaves an
    // underlined "a".
    held.underline |= cell.underline || held.character == U'_';
    held.character = cell.character;
    held.bold = cell.bold;
    held.wide = cell.wide;
    held.italic = cell.italic;
    held.colour = cell.colour;
  } else if (cell.character == U'_') {
    held.underline = true;
  } else if (cell.character == held.character) {
    held.bold = true;
    held.underline |= cell.underline;
  } else if (overstrikeCount_ <
             static_cast<std::size_t>(limits_.columns) * static_cast<std::size_t>(limits_.rows)) {
    // At most one overstrike per cell of the page on average: memory stays bounded whatever comes.
    r.overstrikes.push_back({column, cell});
    // The count runs over the whole page, so on 132 by 66 cells one crowded row may use much of
    // the 8712 allowed.
    ++overstrikeCount_;
    held.underline |= cell.underline;
  }
}

void Page::join(int row, int column, char32_t mark) {
  // A copy, blank where nothing is stored, so the mark printed below can carry the cell's own
  // attributes.
  Cell held = cell(row, column);
  char32_t joined = combine(held.character, mark);
  bool stored =
      row < rowCount_ && static_cast<std::size_t>(column) < rows_[static_cast<std::size_t>(row)].cells.size();
  if (joined != 0 && stored) {
    rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)].character = joined;
  } else {
    // Over a visible character the differing mark becomes an overstrike; on a blank cell it takes
    // the cell.
    print(row, column, Cell{mark, held.underline, held.bold, held.wide, held.italic, held.colour});
  }
}

Cell Page::cell(int row, int column) const {
  if (row < 0 || row >= rowCount_ || column < 0) return {};
  const PageRow& r = rows_[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < r.cells.size() ? r.cells[static_cast<std::size_t>(column)]
                                                           : Cell{};
}

void Page::clear() {
  // Only rows below the count can hold anything, so it is reset after this loop.
  for (int i = 0; i < rowCount_; ++i) {
    rows_[static_cast<std::size_t>(i)].cells.clear();
    rows_[static_cast<std::size_t>(i)].overstrikes.clear();
  }
  rowCount_ = 0;
  overstrikeCount_ = 0;
  touched_ = false;
}

}  // namespace vellip

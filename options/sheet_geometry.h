// The sheet geometry: the number of columns, the lines of a column, the characters of a column
// line and the characters of a sheet, computed from the current printing option, with the checks
// that keep an unusable sheet format from being printed.
#pragma once

#include <cstdint>

namespace vellip {

struct SheetGeometry {
  std::int16_t columns;         // 2, 3, or 4 (two double columns, one pair above the other)
  std::int16_t linesPerColumn;  // with 4 columns: lines of a column of one half
  std::int16_t columnWidth;
  std::int32_t capacity;  // columns x linesPerColumn x columnWidth ("MaxChars")
};

extern SheetGeometry sheetGeometry;

// Room of the message buffers the checks write into: 81 characters and the terminator.
constexpr int MessageLength = 81;

// Computes sheetGeometry from the current option. Each failing check puts its message into
// `message` (at least MessageLength + 1 bytes), replacing the one before; the buffer is left
// untouched when every check passes. The values are stored whether or not a check failed.
void computeSheetGeometry(char* message);
// The same, then the layout diagram drawn for the result.
void updateSheetGeometry(char* message);

}  // namespace vellip

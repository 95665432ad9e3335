// The miniature of a sheet.
#include "preview/miniature.h"

#include <algorithm>

namespace vellip {
namespace {

constexpr const char *Blank = " ", *UpperHalf = "▀", *LowerHalf = "▄", *FullBlock = "█";
constexpr const char* Shades[] = {"░", "▒", "▓"};  // light, medium, dark

// Rounds up, for a from 0 and b from 1: 66 over 50 is (66 + 49) / 50 = 2.
int ceilDiv(int a, int b) {
  return (a + b - 1) / b;
}

// An underlined blank leaves a mark on the paper, so it counts as ink.
bool inked(const Page& page, int row, int column) {
  Cell cell = page.cell(row, column);
  return cell.underline || !isBlankCharacter(cell.character);
}

// The share of inked cells in a block of the sheet, 0 to 1.
double inkIn(const Page& page, int top, int left, int height, int width) {
  // Only cells on the sheet are counted, so a block cut by the edge is not made paler; one wholly
  // outside gives 0.
  int count = 0, ink = 0;
  for (int r = top; r < std::min(top + height, page.limits().rows); ++r) {
    for (int c = left; c < std::min(left + width, page.limits().columns); ++c) {
      ++count;
      if (inked(page, r, c)) ++ink;
    }
  }
  return count == 0 ? 0 : static_cast<double>(ink) / count;
}

const char* glyphFor(double upper, double lower) {
  if (upper == 0 && lower == 0) return Blank;
  if (lower == 0) return UpperHalf;
  if (upper == 0) return LowerHalf;
  // With ink in both halves the mean decides: 0.5 and 0.1 give 0.3, times 4 is 1.2, so Shades[1].
  double ink = (upper + lower) / 2;
  if (ink >= 0.75) return FullBlock;
  return Shades[std::min(static_cast<int>(ink * 4), 2)];
}

}  // namespace

// Blocks round up so that the sheet fits the size asked for, which must be at least 1 by 1. 66
// rows in 25 lines: halfHeight 2, height 17, and the last line's lower half lies past the sheet.
std::vector<std::string> miniature(const Page& page, int columns, int rows) {
  const PageLimits sheet = page.limits();
  const int blockWidth = std::max(ceilDiv(sheet.columns, columns), 1);
  const int halfHeight = std::max(ceilDiv(sheet.rows, 2 * rows), 1);
  const int width = ceilDiv(sheet.columns, blockWidth);
  const int height = ceilDiv(sheet.rows, 2 * halfHeight);
  std::vector<std::string> lines;
  for (int y = 0; y < height; ++y) {
    std::string line;
    const int top = 2 * y * halfHeight;
    for (int x = 0; x < width; ++x) {
      const int left = x * blockWidth;
      line += glyphFor(inkIn(page, top, left, halfHeight, blockWidth),
                       inkIn(page, top + halfHeight, left, halfHeight, blockWidth));
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vellip

// The layout diagram: a small picture of the sheet at the right of the screen, with the printer's
// name, the column height and width, the gutter, the vertical gap and the sheet's capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellip {

struct PrintOption;

// One text of the diagram (UTF-8) at its place on the screen, written in white on black.
struct DiagramPiece {
  int row, column;
  std::string text;
};

struct DiagramValues {
  int columns, linesPerColumn, columnWidth;
  std::int32_t capacity;
};

// The diagram's texts in drawing order, for the geometry, the option and the divider choice.
std::vector<DiagramPiece> layoutDiagramPieces(const DiagramValues& values, const PrintOption& option,
                                              int columnDivider);

// Draws the diagram of the sheet geometry as last computed, the current option and divider.
void drawLayoutDiagram();

}  // namespace vellip

// The whole sheet in miniature: each screen cell stands for a block of the sheet, split into an
// upper and a lower half, and shows with a code page 437 block or shade glyph where text stands,
// so that the columns, the heading and the empty space of a sheet are seen at a glance.
#pragma once

#include <string>
#include <vector>

#include "render/page.h"

namespace vellip {

// The sheet fitted into at most `columns` by `rows` screen cells: one text of code page 437
// glyphs per screen row, as many rows and as wide as the sheet's shape needs.
std::vector<std::string> miniature(const Page& page, int columns, int rows);

}  // namespace vellip

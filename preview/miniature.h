// The whole sheet in miniature: each screen cell stands for a block of the sheet, split into an
// upper and a lower half, and shows with a block or shade character where text stands,
// so that the columns, the heading and the empty space of a sheet are seen at a glance.
#pragma once

#include <string>
#include <vector>

#include "render/page.h"

namespace vellip {

// The sheet fitted into at most `columns` by `rows` screen cells: one UTF-8 text of block and
// shade characters per screen row, as many rows and as wide as the sheet's shape needs.
std::vector<std::string> miniature(const Page& page, int columns, int rows);

}  // namespace vellip

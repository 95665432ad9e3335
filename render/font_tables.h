// What both page writers read of a font with HarfBuzz: a number of one of its tables, its
// PostScript name, the measures the pages are laid out by, and a glyph's outline as path
// operators.
#pragma once

#include <harfbuzz/hb.h>

#include <string>

#include "render/document.h"

namespace vellip {

// A signed 16-bit number of a font table, 0 where the table is too short.
int tableShort(hb_face_t* face, hb_tag_t tag, unsigned offset);

// The face's PostScript name without the characters a name may not hold; "Font" when none is left.
std::string postScriptName(hb_face_t* face);

// The measures of a face of `upem` units an em, in ems: those of its horizontal header, and the
// underline of its PostScript table.
FontMetrics faceMetrics(hb_face_t* face, double upem);

// The glyph's outline as the path operators m, l, c and h, which PDF's content and the PostScript
// pages both take: its origin at x, y, scaled, the font's y upwards turned down the page.
void appendOutline(std::string& ops, hb_font_t* font, unsigned glyph, double x, double y, double scaleX,
                   double scaleY);

}  // namespace vellip

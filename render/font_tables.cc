/*
 * Turns what HarfBuzz knows of a face into numbers and text for a page. Metrics are read straight
 * from the table bytes through one bounds-checked reader and divided by the units per em. Outlines
 * go the other way round: HarfBuzz is given a pen and a shared set of callbacks, and calls them
 * back segment by segment while they append to the caller's string. Missing table data yields
 * zeros rather than an error.
 */
#include "render/font_tables.h"

#include <harfbuzz/hb-ot.h>

#include <cstdint>
#include <cstring>

#include "render/pdf_objects.h"

namespace vellip {
namespace {

// Draws a glyph's outline into the operators, placed and scaled.
struct OutlinePen {
  std::string* ops;
  double x, y, scaleX, scaleY;
  // Subtracting turns the y axis over: with y 100 and scaleY 0.01, a point 700 units up lands at
  // 93. The trailing space lets the operator letter follow directly.
  void point(float px, float py) {
    appendNumber(*ops, x + px * scaleX);
    *ops += ' ';
    appendNumber(*ops, y - py * scaleY);
    *ops += ' ';
  }
};

void moveTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* pen = static_cast<OutlinePen*>(data);
  pen->point(x, y);
  *pen->ops += "m\n";
}
void lineTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  auto* pen = static_cast<OutlinePen*>(data);
  pen->point(x, y);
  *pen->ops += "l\n";
}
void cubicTo(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x,
             float y, void*) {
  auto* pen = static_cast<OutlinePen*>(data);
  pen->point(x1, y1);
  pen->point(x2, y2);
  pen->point(x, y);
  *pen->ops += "c\n";
}
// The operators have no quadratic curve, so it is raised to the equal cubic, whose controls lie
// two thirds of the way from each end to the single control. From 0 by 30 to 60, they fall at 20
// and 40.
void quadraticTo(hb_draw_funcs_t* funcs, void* data, hb_draw_state_t* st, float cx, float cy, float x,
                 float y, void* user) {
  float x0 = st->current_x, y0 = st->current_y;
  cubicTo(funcs, data, st, x0 + 2.f / 3 * (cx - x0), y0 + 2.f / 3 * (cy - y0), x + 2.f / 3 * (cx - x),
          y + 2.f / 3 * (cy - y), x, y, user);
}
void closePath(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) {
  *static_cast<OutlinePen*>(data)->ops += "h\n";
}

// Built on the first call and shared by all later ones; it is made immutable and kept for the life
// of the process.
hb_draw_funcs_t* outlineFuncs() {
  static hb_draw_funcs_t* funcs = [] {
    hb_draw_funcs_t* f = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(f, moveTo, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(f, lineTo, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(f, quadraticTo, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(f, cubicTo, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(f, closePath, nullptr, nullptr);
    hb_draw_funcs_make_immutable(f);
    return f;
  }();
  return funcs;
}

}  // namespace

int tableShort(hb_face_t* face, hb_tag_t tag, unsigned offset) {
  hb_blob_t* blob = hb_face_reference_table(face, tag);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  int value = 0;
  // A missing table comes as an empty blob and fails this test too. Font tables are big-endian:
  // bytes FF 38 give -200.
  if (offset + 2 <= length)
    value = static_cast<std::int16_t>(static_cast<unsigned char>(data[offset]) << 8 |
                                      static_cast<unsigned char>(data[offset + 1]));
  hb_blob_destroy(blob);
  return value;
}

std::string postScriptName(hb_face_t* face) {
  char name[128];
  unsigned length = sizeof name;
  // The length goes in as the buffer's size and comes back as the bytes written, which bounds the
  // loop below.
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name);
  std::string clean;
  for (unsigned i = 0; i < length && name[i] != 0; ++i) {
    char c = name[i];
    // Keeps printable ASCII other than PDF's delimiters and the number sign, so "Ab (c)" becomes
    // "Abc".
    if (c > 32 && c < 127 && std::strchr("()<>[]{}/%#", c) == nullptr) clean.push_back(c);
  }
  return clean.empty() ? "Font" : clean;
}

FontMetrics faceMetrics(hb_face_t* face, double upem) {
  const hb_tag_t hhea = HB_TAG('h', 'h', 'e', 'a'), post = HB_TAG('p', 'o', 's', 't');
  // The widest advance is unsigned in the table, so the cast undoes the sign: 40000 is read as
  // -25536 and restored. Descender and underline position are negative below the baseline and are
  // negated into distances downwards.
  return {static_cast<std::uint16_t>(tableShort(face, hhea, 10)) / upem, tableShort(face, hhea, 4) / upem,
          -tableShort(face, hhea, 6) / upem, -tableShort(face, post, 8) / upem,
          tableShort(face, post, 10) / upem};
}

void appendOutline(std::string& ops, hb_font_t* font, unsigned glyph, double x, double y, double scaleX,
                   double scaleY) {
  // The pen lives on the stack, which is enough because HarfBuzz makes its callbacks before the
  // call returns.
  OutlinePen pen{&ops, x, y, scaleX, scaleY};
  hb_font_get_glyph_shape(font, glyph, outlineFuncs(), &pen);
}

}  // namespace vellip

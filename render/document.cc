// The document on cairo, with the font found through fontconfig.
#include "render/document.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace vellip {
namespace {

constexpr const char* FontFamily = "DejaVu Sans Mono";
constexpr const char* FontPackage = "fonts-dejavu-core";

// Where cairo's bytes go. A PostScript header carries the time of creation in a comment that
// cairo always fills with the clock: with a document time given, that line is written anew.
struct Sink {
  std::FILE* output;
  std::string creationDate;  // the replacement line's text, or empty
  std::string head;          // the start of the document, held until the date line has passed
  bool failed = false;
  int error = 0;  // errno of the failed write

  bool write(const char* bytes, std::size_t count) {
    if (failed) return false;
    failed = std::fwrite(bytes, 1, count, output) != count || std::ferror(output);
    if (failed) error = errno;
    return !failed;
  }
  bool take(const char* bytes, std::size_t count) {
    if (creationDate.empty()) return write(bytes, count);
    head.append(bytes, count);
    constexpr std::string_view Key = "%%CreationDate: ";
    std::size_t at = head.find(Key);
    std::size_t end = at == std::string::npos ? std::string::npos : head.find('\n', at);
    if (end == std::string::npos && head.size() < 4096) return true;
    if (end != std::string::npos) head.replace(at + Key.size(), end - at - Key.size(), creationDate);
    creationDate.clear();
    return write(head.data(), head.size());
  }
  // Whatever is still held when the document ends.
  bool flush() {
    creationDate.clear();
    return head.empty() || write(head.data(), head.size());
  }
};

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<Sink*>(closure)->take(reinterpret_cast<const char*>(data), length)
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

std::tm universalTime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return tm;
}

std::string formatTime(std::int64_t seconds, const char* format) {
  std::tm tm = universalTime(seconds);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, length);
}

// The font of the family in this weight, or nothing when fontconfig can only offer another.
FcPattern* matchFont(int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(FontFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  FcChar8* family = nullptr;
  int matchedWeight = 0;
  bool right = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
               std::strcmp(reinterpret_cast<const char*>(family), FontFamily) == 0 &&
               FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight) == FcResultMatch &&
               (weight < FC_WEIGHT_BOLD) == (matchedWeight < FC_WEIGHT_BOLD);
  if (right) return match;
  FcPatternDestroy(match);
  return nullptr;
}

std::string fontMissing() {
  return std::string("The font ") + FontFamily + " cannot be found: install the package " + FontPackage + ".";
}

cairo_font_face_t* fontFace(int weight) {
  FcPattern* match = matchFont(weight);
  if (match == nullptr) return nullptr;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return face;
}

}  // namespace

struct Document::Parts {
  Sink sink;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_font_face_t* faces[2] = {};
  cairo_scaled_font_t* scaled[2] = {};
  // Glyph indexes of the characters below U+10000, -1 before the first look.
  std::vector<std::int32_t> glyphs[2];
  std::vector<cairo_glyph_t> buffer;

  ~Parts() {
    for (cairo_scaled_font_t* s : scaled) cairo_scaled_font_destroy(s);
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
    for (cairo_font_face_t* f : faces) cairo_font_face_destroy(f);
  }

  void useFace(int weight, double size) {
    cairo_scaled_font_destroy(scaled[weight]);
    cairo_matrix_t matrix, identity;
    cairo_matrix_init_scale(&matrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    scaled[weight] = cairo_scaled_font_create(faces[weight], &matrix, &identity, options);
    cairo_font_options_destroy(options);
  }

  unsigned lookUp(int weight, char32_t c) {
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled[weight]);
    unsigned index = face == nullptr ? 0 : FT_Get_Char_Index(face, c);
    cairo_ft_scaled_font_unlock_face(scaled[weight]);
    return index;
  }

  FontMetrics measure() {
    useFace(0, 1000);
    useFace(1, 1000);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaled[0], &extents);
    FontMetrics m{extents.max_x_advance / 1000, extents.ascent / 1000, extents.descent / 1000, 0.1, 0.05};
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled[0]);
    if (face != nullptr && face->units_per_EM > 0) {
      m.underlinePosition = -static_cast<double>(face->underline_position) / face->units_per_EM;
      m.underlineThickness = static_cast<double>(face->underline_thickness) / face->units_per_EM;
    }
    cairo_ft_scaled_font_unlock_face(scaled[0]);
    return m;
  }
};

bool Document::fontAvailable(std::string& error) {
  for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
    FcPattern* match = matchFont(weight);
    if (match == nullptr) {
      error = fontMissing();
      return false;
    }
    FcPatternDestroy(match);
  }
  return true;
}

std::unique_ptr<Document> Document::create(std::FILE* output, DocumentFormat format, double width,
                                           double height, std::optional<std::int64_t> documentTime,
                                           std::string& error) {
  auto parts = std::make_unique<Parts>();
  parts->faces[0] = fontFace(FC_WEIGHT_REGULAR);
  parts->faces[1] = fontFace(FC_WEIGHT_BOLD);
  if (parts->faces[0] == nullptr || parts->faces[1] == nullptr) {
    error = fontMissing();
    return nullptr;
  }
  parts->sink.output = output;
  if (format == DocumentFormat::Pdf) {
    parts->surface = cairo_pdf_surface_create_for_stream(writeToSink, &parts->sink, width, height);
    if (documentTime) {
      std::string date = formatTime(*documentTime, "%Y-%m-%dT%H:%M:%SZ");
      cairo_pdf_surface_set_metadata(parts->surface, CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
      cairo_pdf_surface_set_metadata(parts->surface, CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
    }
  } else {
    if (documentTime) parts->sink.creationDate = formatTime(*documentTime, "%a %b %e %H:%M:%S %Y");
    parts->surface = cairo_ps_surface_create_for_stream(writeToSink, &parts->sink, width, height);
  }
  parts->cr = cairo_create(parts->surface);
  if (cairo_status(parts->cr) != CAIRO_STATUS_SUCCESS) {
    error = std::string("Cannot start the document: ") + cairo_status_to_string(cairo_status(parts->cr));
    return nullptr;
  }
  for (auto& table : parts->glyphs) table.assign(0x10000, -1);
  FontMetrics metrics = parts->measure();
  return std::unique_ptr<Document>(new Document(std::move(parts), metrics));
}

Document::Document(std::unique_ptr<Parts> parts, const FontMetrics& metrics)
    : parts_(std::move(parts)), metrics_(metrics) {}

Document::~Document() = default;

void Document::setFontSize(double points) {
  parts_->useFace(0, points);
  parts_->useFace(1, points);
}

unsigned Document::glyphIndex(FontWeight weight, char32_t c) {
  int w = weight == FontWeight::Bold ? 1 : 0;
  if (c >= 0x10000) return parts_->lookUp(w, c);
  std::int32_t& known = parts_->glyphs[w][c];
  if (known < 0) known = static_cast<std::int32_t>(parts_->lookUp(w, c));
  return static_cast<unsigned>(known);
}

void Document::showGlyphs(FontWeight weight, const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  std::vector<cairo_glyph_t>& buffer = parts_->buffer;
  buffer.resize(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) buffer[i] = {glyphs[i].index, glyphs[i].x, glyphs[i].y};
  cairo_set_scaled_font(parts_->cr, parts_->scaled[weight == FontWeight::Bold ? 1 : 0]);
  cairo_show_glyphs(parts_->cr, buffer.data(), static_cast<int>(buffer.size()));
}

void Document::fillRectangle(double x, double y, double width, double height) {
  cairo_rectangle(parts_->cr, x, y, width, height);
  cairo_fill(parts_->cr);
}

void Document::setPageSize(double width, double height) {
  if (cairo_surface_get_type(parts_->surface) == CAIRO_SURFACE_TYPE_PDF) {
    cairo_pdf_surface_set_size(parts_->surface, width, height);
  } else {
    cairo_ps_surface_set_size(parts_->surface, width, height);
  }
}

void Document::endPage() {
  cairo_show_page(parts_->cr);
}

bool Document::failed() const {
  return parts_->sink.failed || cairo_status(parts_->cr) != CAIRO_STATUS_SUCCESS;
}

bool Document::finish(std::string& error) {
  cairo_surface_finish(parts_->surface);
  cairo_status_t status = cairo_surface_status(parts_->surface);
  bool flushed = parts_->sink.flush();
  if (status == CAIRO_STATUS_SUCCESS && flushed && !parts_->sink.failed) return true;
  error = parts_->sink.failed ? std::string("Error writing the output: ") + std::strerror(parts_->sink.error)
                              : std::string("Cannot draw the pages: ") + cairo_status_to_string(status);
  return false;
}

}  // namespace vellip

// The document on cairo, with the font found through fontconfig.
#include "render/document.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace vellip {
namespace {

constexpr const char* FontFamily = "DejaVu Sans Mono";
constexpr const char* FontPackage = "fonts-dejavu-core";

// Where cairo's bytes go. A PostScript header carries the time of creation in a comment that
// cairo always fills with the clock: with a document time given, that line is written anew. The
// start of the document is held until the first page has ended, so that a document given up
// before then writes nothing.
struct Sink {
  std::FILE* output;
  std::string creationDate;  // the replacement line's text, or empty
  std::string head;          // the start of the document, held until the date line has passed
  bool pageEnded = false;
  bool failed = false;
  bool abandoned = false;
  int error = 0;  // errno of the failed write

  bool write(const char* bytes, std::size_t count) {
    if (failed) return false;
    failed = std::fwrite(bytes, 1, count, output) != count || std::ferror(output);
    if (failed) error = errno;
    return !failed;
  }
  bool take(const char* bytes, std::size_t count) {
    if (abandoned) return true;
    if (pageEnded && creationDate.empty() && head.empty()) return write(bytes, count);
    head.append(bytes, count);
    return release();
  }
  // Writes what is held once nothing keeps it back: the first page has ended, and the date line
  // to be written anew has passed (or the header ended without one).
  bool release() {
    if (!pageEnded) return true;
    if (!creationDate.empty()) {
      constexpr std::string_view Key = "%%CreationDate: ";
      std::size_t at = head.find(Key);
      std::size_t end = at == std::string::npos ? std::string::npos : head.find('\n', at);
      if (end == std::string::npos && head.size() < 4096) return true;
      if (end != std::string::npos) head.replace(at + Key.size(), end - at - Key.size(), creationDate);
      creationDate.clear();
    }
    std::string held = std::exchange(head, {});
    return held.empty() || write(held.data(), held.size());
  }
  // Whatever is still held when the document ends.
  bool flush() {
    pageEnded = true;
    if (!release()) return false;
    creationDate.clear();  // a header without the date line is written as it is
    return release();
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

// A font fontconfig offers for a character that DejaVu Sans Mono lacks, in the weight asked for;
// nothing when no font has it.
FcPattern* matchFallback(int weight, char32_t c) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcCharSet* characters = FcCharSetCreate();
  FcCharSetAddChar(characters, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, characters);
  FcCharSetDestroy(characters);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcCharSet* offered = nullptr;
  if (match != nullptr && FcPatternGetCharSet(match, FC_CHARSET, 0, &offered) == FcResultMatch &&
      FcCharSetHasChar(offered, c)) {
    return match;
  }
  if (match != nullptr) FcPatternDestroy(match);
  return nullptr;
}

std::string fontKey(FcPattern* font) {
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return std::string(file == nullptr ? "" : reinterpret_cast<const char*>(file)) + ":" +
         std::to_string(index);
}

// The most fallback fonts one document takes; characters past them show the missing-glyph box.
constexpr std::size_t FallbackLimit = 32;

}  // namespace

struct Document::Parts {
  Sink sink;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Font 0 is the regular face, 1 the bold one, the others fallbacks.
  std::vector<cairo_font_face_t*> faces;
  std::vector<cairo_scaled_font_t*> scaled;
  std::vector<std::string> keys;  // of the fallbacks, to find them again
  double size = 1000;
  // Per weight, the glyph of each character below U+10000 (font << 16 | index), -1 before the
  // first look; those above in a map.
  std::vector<std::int32_t> glyphs[2];
  std::unordered_map<char32_t, std::int32_t> farGlyphs[2];
  std::vector<cairo_glyph_t> buffer;

  ~Parts() {
    for (cairo_scaled_font_t* s : scaled) cairo_scaled_font_destroy(s);
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
    for (cairo_font_face_t* f : faces) cairo_font_face_destroy(f);
  }

  cairo_scaled_font_t* scaledFont(cairo_font_face_t* face) const {
    cairo_matrix_t matrix, identity;
    cairo_matrix_init_scale(&matrix, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &matrix, &identity, options);
    cairo_font_options_destroy(options);
    return font;
  }

  void addFont(cairo_font_face_t* face) {
    faces.push_back(face);
    scaled.push_back(scaledFont(face));
  }

  void resize(double points) {
    size = points;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      cairo_scaled_font_destroy(scaled[i]);
      scaled[i] = scaledFont(faces[i]);
    }
  }

  unsigned indexIn(std::size_t font, char32_t c) {
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled[font]);
    unsigned index = face == nullptr ? 0 : FT_Get_Char_Index(face, c);
    cairo_ft_scaled_font_unlock_face(scaled[font]);
    return index;
  }

  // The font of a fallback for the character, added at its first use; -1 when there is none.
  int fallbackFor(int weight, char32_t c) {
    FcPattern* match = matchFallback(weight == 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, c);
    if (match == nullptr) return -1;
    std::string key = fontKey(match);
    auto known = std::find(keys.begin(), keys.end(), key);
    int font = static_cast<int>(known - keys.begin()) + 2;
    if (known == keys.end()) {
      if (keys.size() == FallbackLimit) font = -1;
      if (keys.size() < FallbackLimit) {
        keys.push_back(key);
        addFont(cairo_ft_font_face_create_for_pattern(match));
      }
    }
    FcPatternDestroy(match);
    return font;
  }

  std::int32_t lookUp(int weight, char32_t c) {
    unsigned index = indexIn(static_cast<std::size_t>(weight), c);
    if (index != 0 || c < 32) return static_cast<std::int32_t>(weight << 16 | index);
    int font = fallbackFor(weight, c);
    if (font < 0) return static_cast<std::int32_t>(weight << 16);  // the missing-glyph box
    return static_cast<std::int32_t>(font << 16 | indexIn(static_cast<std::size_t>(font), c));
  }

  FontMetrics measure() {
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(scaled[0], &extents);
    FontMetrics m{extents.max_x_advance / size, extents.ascent / size, extents.descent / size, 0.1, 0.05};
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
  for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
    cairo_font_face_t* face = fontFace(weight);
    if (face == nullptr) {
      error = fontMissing();
      return nullptr;
    }
    parts->addFont(face);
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
  parts_->resize(points);
}

GlyphRef Document::glyph(FontWeight weight, char32_t c) {
  int w = weight == FontWeight::Bold ? 1 : 0;
  std::int32_t* known = nullptr;
  if (c < 0x10000) {
    known = &parts_->glyphs[w][c];
  } else {
    auto [at, added] = parts_->farGlyphs[w].try_emplace(c, -1);
    known = &at->second;
  }
  if (*known < 0) *known = parts_->lookUp(w, c);
  return {*known >> 16, static_cast<unsigned>(*known & 0xFFFF)};
}

double Document::advance(GlyphRef glyph) const {
  cairo_glyph_t one{glyph.index, 0, 0};
  cairo_text_extents_t extents;
  cairo_scaled_font_glyph_extents(parts_->scaled[static_cast<std::size_t>(glyph.font)], &one, 1, &extents);
  return extents.x_advance;
}

void Document::showGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  std::vector<cairo_glyph_t>& buffer = parts_->buffer;
  buffer.resize(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) buffer[i] = {glyphs[i].index, glyphs[i].x, glyphs[i].y};
  cairo_set_scaled_font(parts_->cr, parts_->scaled[static_cast<std::size_t>(font)]);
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
  parts_->sink.pageEnded = true;
  parts_->sink.release();
}

void Document::abandon() {
  parts_->sink.abandoned = true;
  cairo_surface_finish(parts_->surface);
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

// The PostScript document on cairo, with the font found through fontconfig.
#include "render/document.h"

#include <cairo-ft.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "render/font_match.h"

namespace vellip {
namespace {

// Where cairo's bytes go. A PostScript header carries the time of creation in a comment that
// cairo always fills with the clock: with a document time given, that line is written anew. The
// start of the document is held until the first page has ended, so that a document given up
// before then writes nothing.
struct Sink {
  ByteSink* output;
  std::string creationDate;  // the replacement line's text, or empty
  std::string head;          // the start of the document, held until the date line has passed
  bool pageEnded = false;
  bool failed = false;
  bool abandoned = false;

  bool write(const char* bytes, std::size_t count) {
    failed = failed || !output->write({bytes, count});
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

cairo_font_face_t* fontFace(int weight) {
  FcPattern* match = matchFont(weight);
  if (match == nullptr) return nullptr;
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return face;
}

// A box glyph, one cell wide for an even index and two for an odd one. Every character that no font
// has gets one of its own (twice its code, and one more when it is wide), so that the text of the
// document reads each as itself.
constexpr double BoxAdvance = 0.6;
cairo_status_t drawBox(cairo_scaled_font_t*, unsigned long glyph, cairo_t* cr,
                       cairo_text_extents_t* extents) {
  double width = BoxAdvance * (glyph % 2 == 0 ? 1 : 2), line = 0.06;
  cairo_set_line_width(cr, line);
  cairo_rectangle(cr, 0.08 + line / 2, -0.72 + line / 2, width - 0.16 - line, 0.72 - line);
  cairo_stroke(cr);
  extents->x_advance = width;
  return CAIRO_STATUS_SUCCESS;
}

// The most fallback fonts one document takes; characters past them show a box.
// A glyph narrower than its cells is widened up to this much to fill them.
constexpr double MostWidening = 1.25;
constexpr std::size_t FallbackLimit = 32;

struct Impl {
  Sink sink;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Font 0 is the regular face, 1 the bold one, the others fallbacks, the box font and faces
  // widened or narrowed to fill their cells.
  std::vector<cairo_font_face_t*> faces;
  std::vector<cairo_scaled_font_t*> scaled;
  std::vector<double> widths;                    // how much wider than the others each font is drawn
  std::vector<std::string> keys;                 // of the fallbacks, to find them again; empty for the others
  std::vector<int> weights;                      // of the fallbacks; -1 for the others
  std::map<std::pair<int, long>, int> refitted;  // a font and its width in 1/256 to that font
  double size = 1000, horizontalScale = 1;
  bool landscape = false;  // a PostScript page turned onto upright paper

  // The DSC comments of the page to come.
  void beginPage() {
    if (!landscape) return;
    cairo_ps_surface_dsc_begin_page_setup(surface);
    cairo_ps_surface_dsc_comment(surface, "%%PageOrientation: Landscape");
  }
  // Per weight, the glyph of each character below U+10000 (font << 16 | index, or NoGlyph), -1
  // before the first look; those above in a map.
  std::vector<std::int32_t> glyphs[2];
  std::unordered_map<char32_t, std::int32_t> farGlyphs[2];
  std::vector<cairo_glyph_t> buffer;
  Rgb colour = {0, 0, 0};  // the source's, black as cairo starts
  std::vector<cairo_text_cluster_t> clusters;

  ~Impl() {
    for (cairo_scaled_font_t* s : scaled) cairo_scaled_font_destroy(s);
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
    for (cairo_font_face_t* f : faces) cairo_font_face_destroy(f);
  }

  cairo_scaled_font_t* scaledFont(std::size_t font) const {
    cairo_matrix_t matrix, identity;
    cairo_matrix_init_scale(&matrix, size * horizontalScale * widths[font], size);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_scaled_font_t* scaledFont = cairo_scaled_font_create(faces[font], &matrix, &identity, options);
    cairo_font_options_destroy(options);
    return scaledFont;
  }

  int addFont(cairo_font_face_t* face, double width = 1, const std::string& key = {}, int weight = -1) {
    faces.push_back(face);
    widths.push_back(width);
    keys.push_back(key);
    weights.push_back(weight);
    scaled.push_back(scaledFont(faces.size() - 1));
    return static_cast<int>(faces.size()) - 1;
  }

  // The font drawn `width` times as wide, made at its first use.
  int widened(int font, double width) {
    auto key = std::pair{font, std::lround(width * 256)};
    auto [at, added] = refitted.try_emplace(key, 0);
    if (added)
      at->second =
          addFont(cairo_font_face_reference(faces[static_cast<std::size_t>(font)]), key.second / 256.0);
    return at->second;
  }

  void resize(double points, double scale) {
    size = points;
    horizontalScale = scale;
    for (std::size_t i = 0; i < faces.size(); ++i) {
      cairo_scaled_font_destroy(scaled[i]);
      scaled[i] = scaledFont(i);
    }
  }

  unsigned indexIn(std::size_t font, char32_t c) {
    FT_Face face = cairo_ft_scaled_font_lock_face(scaled[font]);
    unsigned index = face == nullptr ? 0 : FT_Get_Char_Index(face, c);
    cairo_ft_scaled_font_unlock_face(scaled[font]);
    return index;
  }

  // The font of a fallback for the character, added at its first use; -1 when there is none. A
  // fallback of this weight already in the document that has the character is taken first: one
  // font per script keeps the document small and spares fontconfig a search per character.
  int fallbackFor(int weight, char32_t c) {
    for (std::size_t i = 2; i < weights.size(); ++i) {
      if (weights[i] == weight && indexIn(i, c) != 0) return static_cast<int>(i);
    }
    FcPattern* match = matchFallback(weight == 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, c);
    if (match == nullptr) return -1;
    std::string key = fontKey(match);
    auto known = std::find(keys.begin(), keys.end(), key);
    int font = static_cast<int>(known - keys.begin());
    if (known == keys.end()) {
      // A colour font is not offered again for other characters: an outline one may have them.
      font = ++fallbacks > FallbackLimit ? -1
                                         : addFont(cairo_ft_font_face_create_for_pattern(match), 1, key,
                                                   isColourOrBitmap(match) ? -1 : weight);
    }
    FcPatternDestroy(match);
    return font;
  }

  static constexpr std::int32_t NoGlyph = -2;

  // The glyph of a character as font << 16 | index, or NoGlyph.
  std::int32_t lookUp(int weight, char32_t c) {
    if (c < 32) return NoGlyph;
    unsigned index = indexIn(static_cast<std::size_t>(weight), c);
    if (index != 0) return static_cast<std::int32_t>(weight << 16 | index);
    int font = fallbackFor(weight, c);
    if (font < 0) return NoGlyph;
    return static_cast<std::int32_t>(font << 16 | indexIn(static_cast<std::size_t>(font), c));
  }

  // The font of boxes for the characters no font has, added at its first use.
  int boxFont() {
    if (boxes < 0) {
      cairo_font_face_t* face = cairo_user_font_face_create();
      cairo_user_font_face_set_render_glyph_func(face, drawBox);
      boxes = addFont(face);
    }
    return boxes;
  }
  int boxes = -1;
  std::size_t fallbacks = 0;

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

class PostScriptDocument final : public Document {
 public:
  PostScriptDocument(std::unique_ptr<Impl> impl, const FontMetrics& metrics)
      : Document(metrics), impl_(std::move(impl)) {}
  void setPageSize(double width, double height) override;
  void setFontSize(double points, double horizontalScale) override;
  GlyphRef glyph(FontWeight weight, char32_t c) override;
  GlyphRef fitted(GlyphRef glyph, double width) override;
  double advance(GlyphRef glyph) const override;
  void showText(const TextRun& run) override;
  void fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) override;
  void fillRectangle(double x, double y, double width, double height) override;
  void setColour(const Rgb& colour) override;
  void addOutlineEntry(const std::string&, int) override {}
  void setTitle(const std::string&) override {}
  void endPage() override;
  bool finish(std::string& error) override;
  void abandon() override;
  bool failed() const override;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace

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

std::unique_ptr<Document> Document::create(ByteSink& output, DocumentFormat format, double width,
                                           double height, std::optional<std::int64_t> documentTime,
                                           const std::string& creator, std::string& error) {
  if (format == DocumentFormat::Pdf)
    return createPdfDocument(output, width, height, documentTime, creator, error);
  return createPostScriptDocument(output, width, height, documentTime, error);
}

std::unique_ptr<Document> createPostScriptDocument(ByteSink& output, double width, double height,
                                                   std::optional<std::int64_t> documentTime,
                                                   std::string& error) {
  // cairo builds every page anew and frees it at the page's end, zlib's state for its stream with
  // it: that memory is kept for the next page rather than given back to the system, which would
  // hand it over as fresh pages to be faulted in again.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  auto impl = std::make_unique<Impl>();
  for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
    cairo_font_face_t* face = fontFace(weight);
    if (face == nullptr) {
      error = fontMissing();
      return nullptr;
    }
    impl->addFont(face);
  }
  impl->sink.output = &output;
  if (documentTime) impl->sink.creationDate = formatTime(*documentTime, "%a %b %e %H:%M:%S %Y");
  impl->surface = cairo_ps_surface_create_for_stream(writeToSink, &impl->sink, width, height);
  // cairo's box of the document keeps the right and top edges of its first page, narrower than
  // the pages after it: the document's box is the paper, upright, which holds every page's.
  const std::string box = "%%BoundingBox: 0 0 " + std::to_string(std::lround(std::min(width, height))) + " " +
                          std::to_string(std::lround(std::max(width, height)));
  cairo_ps_surface_dsc_comment(impl->surface, box.c_str());
  impl->cr = cairo_create(impl->surface);
  if (cairo_status(impl->cr) != CAIRO_STATUS_SUCCESS) {
    error = std::string("Cannot start the document: ") + cairo_status_to_string(cairo_status(impl->cr));
    return nullptr;
  }
  for (auto& table : impl->glyphs) table.assign(0x10000, -1);
  FontMetrics metrics = impl->measure();
  return std::make_unique<PostScriptDocument>(std::move(impl), metrics);
}

void PostScriptDocument::setFontSize(double points, double horizontalScale) {
  impl_->resize(points, horizontalScale);
}

GlyphRef PostScriptDocument::glyph(FontWeight weight, char32_t c) {
  int w = weight == FontWeight::Bold ? 1 : 0;
  std::int32_t* known = nullptr;
  if (c < 0x10000) {
    known = &impl_->glyphs[w][c];
  } else {
    auto [at, added] = impl_->farGlyphs[w].try_emplace(c, -1);
    known = &at->second;
  }
  if (*known == -1) *known = impl_->lookUp(w, c);
  if (*known == Impl::NoGlyph) return {impl_->boxFont(), static_cast<unsigned>(c) * 2, true};
  return {*known >> 16, static_cast<unsigned>(*known & 0xFFFF)};
}

GlyphRef PostScriptDocument::fitted(GlyphRef glyph, double width) {
  double ratio = width / advance(glyph);
  if (std::abs(ratio - 1) < 0.01 || ratio > MostWidening) return glyph;
  glyph.font = impl_->widened(glyph.font, ratio * impl_->widths[static_cast<std::size_t>(glyph.font)]);
  return glyph;
}

double PostScriptDocument::advance(GlyphRef glyph) const {
  cairo_glyph_t one{glyph.index, 0, 0};
  cairo_text_extents_t extents;
  cairo_scaled_font_glyph_extents(impl_->scaled[static_cast<std::size_t>(glyph.font)], &one, 1, &extents);
  return extents.x_advance;
}

void PostScriptDocument::showText(const TextRun& run) {
  if (run.empty()) return;
  std::vector<cairo_glyph_t>& buffer = impl_->buffer;
  buffer.resize(run.glyphs.size());
  for (std::size_t i = 0; i < run.glyphs.size(); ++i)
    buffer[i] = {run.glyphs[i].index, run.glyphs[i].x, run.glyphs[i].y};
  cairo_set_scaled_font(impl_->cr, impl_->scaled[static_cast<std::size_t>(run.font)]);
  setColour(run.colour);
  // A slant shears the drawing: x moves by -Slant * y, which the glyphs' positions make up for.
  constexpr double Slant = 0.2;
  if (run.slanted) {
    for (cairo_glyph_t& g : buffer) g.x += Slant * g.y;
    cairo_save(impl_->cr);
    cairo_matrix_t shear;
    cairo_matrix_init(&shear, 1, 0, -Slant, 1, 0, 0);
    cairo_transform(impl_->cr, &shear);
  }
  // ASCII in DejaVu Sans Mono, a glyph a character, reads back from the font itself: no glyph of
  // an ASCII character stands for another character below it.
  if (run.font <= 1 && run.clusters.empty()) {
    cairo_show_glyphs(impl_->cr, buffer.data(), static_cast<int>(buffer.size()));
  } else {
    std::vector<cairo_text_cluster_t>& clusters = impl_->clusters;
    if (run.clusters.empty()) {
      clusters.assign(run.glyphs.size(), {1, 1});
    } else {
      clusters.resize(run.clusters.size());
      for (std::size_t i = 0; i < run.clusters.size(); ++i)
        clusters[i] = {run.clusters[i].bytes, run.clusters[i].glyphs};
    }
    cairo_show_text_glyphs(impl_->cr, run.text.data(), static_cast<int>(run.text.size()), buffer.data(),
                           static_cast<int>(buffer.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t{});
  }
  if (run.slanted) cairo_restore(impl_->cr);
  setColour({0, 0, 0});
}

void PostScriptDocument::setColour(const Rgb& colour) {
  if (colour == impl_->colour) return;
  cairo_set_source_rgb(impl_->cr, colour.red, colour.green, colour.blue);
  impl_->colour = colour;
}

void PostScriptDocument::fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  std::vector<cairo_glyph_t>& buffer = impl_->buffer;
  buffer.resize(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) buffer[i] = {glyphs[i].index, glyphs[i].x, glyphs[i].y};
  cairo_set_scaled_font(impl_->cr, impl_->scaled[static_cast<std::size_t>(font)]);
  cairo_glyph_path(impl_->cr, buffer.data(), static_cast<int>(buffer.size()));
  cairo_fill(impl_->cr);
}

void PostScriptDocument::fillRectangle(double x, double y, double width, double height) {
  cairo_rectangle(impl_->cr, x, y, width, height);
  cairo_fill(impl_->cr);
}

// A PostScript page wider than high asks no landscape paper, which a printer with fixed portrait
// paper would clip: the page lies on the paper upright, turned a quarter to the left, and its DSC
// comments say so, as enscript's landscape pages do.
void PostScriptDocument::setPageSize(double width, double height) {
  impl_->landscape = width > height;
  cairo_ps_surface_set_size(impl_->surface, std::min(width, height), std::max(width, height));
  cairo_identity_matrix(impl_->cr);
  if (impl_->landscape) {
    cairo_ps_surface_dsc_comment(impl_->surface, "%%Orientation: Landscape");
    cairo_translate(impl_->cr, 0, width);
    cairo_rotate(impl_->cr, -M_PI / 2);
  }
  impl_->beginPage();
}

void PostScriptDocument::endPage() {
  cairo_show_page(impl_->cr);
  impl_->sink.pageEnded = true;
  impl_->sink.release();
  impl_->beginPage();
}

void PostScriptDocument::abandon() {
  impl_->sink.abandoned = true;
  cairo_surface_finish(impl_->surface);
}

bool PostScriptDocument::failed() const {
  return impl_->sink.failed || cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS;
}

bool PostScriptDocument::finish(std::string& error) {
  cairo_surface_finish(impl_->surface);
  cairo_status_t status = cairo_surface_status(impl_->surface);
  bool flushed = impl_->sink.flush();
  if (status == CAIRO_STATUS_SUCCESS && flushed && !impl_->sink.failed) return true;
  // The output tells why its write failed when it closes.
  error = impl_->sink.failed ? std::string("Error writing the output.")
                             : std::string("Cannot draw the pages: ") + cairo_status_to_string(status);
  return false;
}

}  // namespace vellip

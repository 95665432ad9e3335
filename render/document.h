// A PDF or PostScript document in DejaVu Sans Mono, behind a short interface of our own: runs of
// glyphs placed where the caller says with the text they stand for, glyphs as bare shapes,
// rectangles, one page after another, written to a byte sink as they are finished; an outline and
// a title. Only the glyphs used are embedded, and the text is searchable as it was written. A PDF
// is written by our own writer (pdf_document.cc), PostScript by another (ps_document.cc); nothing
// outside them sees HarfBuzz or fontconfig.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_sink.h"

namespace vellip {

class Page;

enum class DocumentFormat { Pdf, PostScript };
enum class FontWeight { Regular, Bold };

// A glyph of one of the document's fonts: DejaVu Sans Mono in its weight (fonts 0 and 1), or a
// font that fontconfig offers for a character DejaVu Sans Mono lacks. For a character that no
// font draws it is a box of the document's own, one cell wide; the next index is its box of two.
struct GlyphRef {
  int font;
  unsigned index;
  bool box = false;
  bool fromFallback() const { return font > 1; }
  bool operator==(const GlyphRef&) const = default;
};

// One glyph of the font at a position in points from the page's top left (x at its left edge,
// y on its baseline).
struct PlacedGlyph {
  unsigned index;
  double x, y;
};

// Glyphs of one font and the text they show: each cluster ties the next `bytes` of the UTF-8 text
// to the next `glyphs` of the run (either may be 0, not both). A run without clusters has one
// ASCII character for each glyph.
struct TextCluster {
  int bytes, glyphs;
};
// A colour, each part from 0 to 1.
struct Rgb {
  double red, green, blue;
  bool operator==(const Rgb&) const = default;
};

struct TextRun {
  int font = 0;
  Rgb colour = {0, 0, 0};
  bool slanted = false;  // leaning forward about the baseline, as an oblique face does
  std::vector<PlacedGlyph> glyphs;
  std::string text;
  std::vector<TextCluster> clusters;
  bool empty() const { return glyphs.empty() && text.empty(); }
  void clear() {
    glyphs.clear();
    text.clear();
    clusters.clear();
  }
};

// The font's measures for a size of 1 point.
struct FontMetrics {
  double advance;            // every glyph's width
  double ascent, descent;    // above and below the baseline
  double underlinePosition;  // below the baseline
  double underlineThickness;
};

// What a part of a page is to a reader that follows the document's structure: a heading, a
// column's text, an entry of the contents, or an artifact (dividers, rules) that is no text of it.
enum class ContentRole { Heading, Code, ContentsEntry, Artifact };

// The language tag of the locale the environment names (LC_ALL, then LC_MESSAGES, then LANG):
// "de-DE" for de_DE.UTF-8; "en" for none, C and POSIX.
std::string localeLanguage(const char* lcAll, const char* lcMessages, const char* lang);

class Document {
 public:
  // Starts a document of pages width x height points on the output, which stays the caller's to
  // close; nothing when the font cannot be found or the document cannot start, with `error`
  // telling why. With `documentTime` (seconds since 1970), that stands for the time of creation in
  // the document.
  static std::unique_ptr<Document> create(ByteSink& output, DocumentFormat format, double width,
                                          double height, std::optional<std::int64_t> documentTime,
                                          const std::string& creator, std::string& error);
  // Whether the font can be found; when not, `error` names the package to install.
  static bool fontAvailable(std::string& error);
  virtual ~Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const FontMetrics& metrics() const { return metrics_; }
  // The size of the pages from the next one on.
  virtual void setPageSize(double width, double height) = 0;
  // The size of every font from now on; glyphs are narrowed by `horizontalScale` (at most 1).
  virtual void setFontSize(double points, double horizontalScale = 1) = 0;
  // The glyph for a character: from a fallback font when DejaVu Sans Mono lacks it, preferring an
  // outline font to a colour one; a box when no font has it.
  virtual GlyphRef glyph(FontWeight weight, char32_t c) = 0;
  // The glyph for a character in DejaVu Sans Mono's oblique face of the weight; font -1 when that
  // face cannot be found or lacks it (the upright glyph is slanted then).
  virtual GlyphRef obliqueGlyph(FontWeight weight, char32_t c) = 0;
  // The glyph drawn as wide as `width` points: narrowed when it is wider, widened when it is a
  // little narrower, so that it fills its cells and reads as one word with its neighbours;
  // centred as it is when it is much narrower.
  virtual GlyphRef fitted(GlyphRef glyph, double width) = 0;
  // How far the glyph moves on at the current size, in points.
  virtual double advance(GlyphRef glyph) const = 0;
  // Glyphs that carry their text, searchable and copied as the text says.
  virtual void showText(const TextRun& run) = 0;
  // Glyphs as filled shapes, which read as no text.
  virtual void fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) = 0;
  virtual void fillRectangle(double x, double y, double width, double height) = 0;
  // The colour of what is drawn from now on; black at the start.
  virtual void setColour(const Rgb& colour) = 0;
  // An outline entry that leads to a page (1 for the first); PDF only.
  virtual void addOutlineEntry(const std::string& title, int page) = 0;
  // The document's title; PDF only.
  virtual void setTitle(const std::string& title) = 0;
  // The structure a reader follows; PDF only. What is shown from beginMarked to endMarked is one
  // element of the role, in the part of the document that outline entry `section` (0 for the
  // first) leads to, or in none (-1).
  virtual void beginMarked(ContentRole /*role*/, int /*section*/) {}
  virtual void endMarked() {}
  // A link over a rectangle of the page (points from its top left) to a page (1 for the first),
  // for the contents entry being marked, described by `description` (UTF-8); PDF only.
  virtual void addLink(double /*x*/, double /*y*/, double /*width*/, double /*height*/, int /*page*/,
                       const std::string& /*description*/) {}
  // The document's language as a tag ("en", "de-DE"); PDF only.
  virtual void setLanguage(const std::string& /*tag*/) {}
  virtual void endPage() = 0;
  // Whether pages are handed over (handOver) to be drawn on other threads.
  virtual bool drawsAside() const { return false; }
  // A glyph that a page handed over will show, fitted: what it takes of the document is decided
  // now, in the order of the pages.
  virtual void willShow(GlyphRef /*glyph*/) {}
  // Copies a finished page of cells and draws it with `draw` on another thread, into a document
  // that stands for one page of this one, whose glyphs and fitted glyphs are only those looked up
  // here before; the page is ended there and written in its turn. Only where drawsAside.
  virtual void handOver(const Page& /*cells*/, std::function<void(const Page&, Document&)> /*draw*/) {}
  // Ends the document; false with `error` set when anything could not be written. Nothing is
  // written before the first page has ended.
  virtual bool finish(std::string& error) = 0;
  // Ends without writing what is still held: before the first page has ended, nothing at all.
  virtual void abandon() = 0;
  // Whether a write has failed: nothing more can be drawn.
  virtual bool failed() const = 0;

 protected:
  explicit Document(const FontMetrics& metrics) : metrics_(metrics) {}

 private:
  FontMetrics metrics_;
};

// The two kinds, which Document::create chooses between.
std::unique_ptr<Document> createPdfDocument(ByteSink& output, double width, double height,
                                            std::optional<std::int64_t> documentTime,
                                            const std::string& creator, std::string& error);
std::unique_ptr<Document> createPostScriptDocument(ByteSink& output, double width, double height,
                                                   std::optional<std::int64_t> documentTime,
                                                   std::string& error);

}  // namespace vellip

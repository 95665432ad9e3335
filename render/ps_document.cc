// The PostScript document, written by our own code from the same fonts as the PDF: each face
// embedded as a Type 42 font of the glyphs used (hb-subset), shown by glyph name through an
// encoding of up to 256 codes per instance of the font, the names telling the text they stand for.
// The pages are held until the end (past 4 MB in a temporary file), since the fonts that come
// before them are known only then. Pages are drawn on a pool of threads and written in order.
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "render/document.h"
#include "render/font_faces.h"
#include "render/font_match.h"
#include "render/font_tables.h"
#include "render/page.h"
#include "render/page_queue.h"
#include "render/pdf_objects.h"
#include "text/utf8.h"

namespace vellip {
namespace {

constexpr double Slant = 0.2;
// A string of the sfnts array holds at most this many bytes.
constexpr std::size_t MostStringBytes = 65534;

std::uint32_t bigEndian(const char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<unsigned char>(at[i]);
  return value;
}

// A font file of the document and the names its glyphs are shown by.
struct Face {
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  double upem = 1000;
  std::string key;
  int weight = -1;
  bool outlinesOnly = false;              // CFF outlines, which a Type 42 font cannot hold: drawn as shapes
  std::map<std::string, unsigned> names;  // a glyph name and its glyph
  std::map<std::pair<unsigned, std::string>, unsigned> codes;  // a glyph and its text: instance << 8 | code
  std::vector<std::vector<std::string>> encodings;  // by instance, the names of its codes (empty: free)
  unsigned next = 0;                                // where the search for a free code goes on
};

std::string glyphName(unsigned glyph, std::string_view text) {
  std::string name;
  std::vector<char32_t> characters;
  for (std::size_t at = 0; at < text.size();) {
    Utf8Char c = decodeUtf8(text.substr(at));
    if (c.length == 0) return "g" + std::to_string(glyph);
    characters.push_back(c.code);
    at += static_cast<std::size_t>(c.length);
  }
  bool bmp = std::all_of(characters.begin(), characters.end(), [](char32_t c) { return c < 0x10000; });
  if (characters.empty() || (!bmp && characters.size() > 1)) return "g" + std::to_string(glyph);
  static constexpr char Hex[] = "0123456789ABCDEF";
  name = bmp ? "uni" : "u";
  for (char32_t c : characters) {
    int digits = c < 0x10000 ? 4 : (c < 0x100000 ? 5 : 6);
    for (int d = digits - 1; d >= 0; --d) name.push_back(Hex[(c >> (4 * d)) & 15]);
  }
  return name;
}

bool openFace(FcPattern* pattern, Face& face) {
  hb_blob_t* blob = hb_blob_create_from_file_or_fail(fontFile(pattern).c_str());
  if (blob == nullptr) return false;
  face.face = hb_face_create(blob, static_cast<unsigned>(fontIndex(pattern)));
  hb_blob_destroy(blob);
  face.upem = hb_face_get_upem(face.face);
  face.font = hb_font_create(face.face);
  hb_font_set_scale(face.font, static_cast<int>(face.upem), static_cast<int>(face.upem));
  face.key = fontKey(pattern);
  hb_blob_t* cff = hb_face_reference_table(face.face, HB_TAG('C', 'F', 'F', ' '));
  face.outlinesOnly = hb_blob_get_length(cff) > 0;
  hb_blob_destroy(cff);
  return true;
}

// The paper's name in the DSC comments, by its size upright.
std::string mediaName(long width, long height) {
  struct Known {
    long width, height;
    const char* name;
  } known[] = {
      {595, 842, "A4"}, {420, 595, "A5"}, {842, 1191, "A3"}, {612, 792, "Letter"}, {612, 1008, "Legal"}};
  for (const Known& k : known)
    if (k.width == width && k.height == height) return k.name;
  return std::to_string(width) + "x" + std::to_string(height);
}

// The prolog's short names.
constexpr const char* Prolog =
    "/m { moveto } bind def\n/l { lineto } bind def\n/c { curveto } bind def\n/h { closepath } bind def\n"
    "/f { fill } bind def\n/f* { eofill } bind def\n/rg { setrgbcolor } bind def\n"
    "/re { 4 2 roll moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath fill } bind def\n"
    "/sf { exch findfont exch makefont setfont } bind def\n"
    "/t { moveto xshow } bind def\n/a { moveto 0 exch ashow } bind def\n"
    "/ve { exch findfont dup length dict begin { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
    "  /Encoding exch def currentdict end definefont pop } bind def\n";

class PostScriptDocument;

// One page as it is drawn, on the composing thread or on a thread of the pool: its PostScript
// text in its own coordinates. Drawn aside, it reads the document's tables of glyphs and codes
// under their shared lock and adds nothing to them: a glyph without a code yet marks the page
// missed, to be drawn again on the composing thread in its turn, so that codes are given in the
// pages' order.
class PsPage final : public Document {
 public:
  PsPage(PostScriptDocument& document, bool aside);
  void setPageSize(double width, double height) override {
    width_ = width;
    height_ = height;
  }
  void setFontSize(double points, double horizontalScale) override {
    size_ = points;
    horizontalScale_ = horizontalScale;
  }
  GlyphRef glyph(FontWeight weight, char32_t c) override;
  GlyphRef obliqueGlyph(FontWeight weight, char32_t c) override;
  GlyphRef fitted(GlyphRef glyph, double width) override;
  double advance(GlyphRef glyph) const override;
  void showText(const TextRun& run) override;
  void fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) override;
  void fillRectangle(double x, double y, double width, double height) override;
  void setColour(const Rgb& colour) override { colour_ = colour; }
  void addOutlineEntry(const std::string&, int) override {}
  void setTitle(const std::string&) override {}
  void endPage() override {}
  bool finish(std::string&) override { return true; }
  void abandon() override {}
  bool failed() const override { return false; }

  // Starts the page anew, drawn aside or not.
  void clear(bool aside);
  bool missed() const { return missed_; }
  const std::string& ops() const { return ops_; }
  double width() const { return width_; }
  double height() const { return height_; }

 private:
  void useColour(const Rgb& colour);
  void useFont(const std::string& name, double scaleX, double shear);
  unsigned code(Face& face, unsigned glyph, std::string_view text);
  void showGlyphs(Face& face, const TextRun& run, double scaleX, double shear);
  void appendOutlines(int font, const std::vector<PlacedGlyph>& glyphs, double shear);

  PostScriptDocument& document_;
  bool aside_;
  bool missed_ = false;
  std::string ops_;
  double width_ = 0, height_ = 0, size_ = 10, horizontalScale_ = 1;
  Rgb colour_{0, 0, 0}, pageColour_{0, 0, 0};
  std::string pageFont_;  // the font the page last set, with its matrix
  // The codes of glyphs shown as one ASCII character, most of the text, by face and character:
  // its glyph plus 1 (0 before its first) and the code. Kept from page to page: a code once given
  // stays.
  std::vector<std::array<std::pair<unsigned, unsigned>, 128>> asciiCodes_;
};

// A page handed to the pool: the copy of its cells, what draws them, and its drawing.
struct PsSheet {
  explicit PsSheet(PostScriptDocument& document) : page(document, true), cells(PageLimits{0, 0}) {}
  PsPage page;
  Page cells;
  std::function<void(const Page&, Document&)> draw;
};

class PostScriptDocument final : public Document, private FontFaces<Face> {
 public:
  friend class PsPage;
  PostScriptDocument(ByteSink& output, const FontMetrics& metrics, std::vector<Face> faces, double width,
                     double height, std::string date)
      : Document(metrics), FontFaces<Face>(std::move(faces)), output_(output), date_(std::move(date)) {
    paperWidth_ = std::lround(std::min(width, height));
    paperHeight_ = std::lround(std::max(width, height));
    setPageSize(width, height);
  }
  void setPageSize(double width, double height) override {
    pageWidth_ = width;
    pageHeight_ = height;
    here_.setPageSize(width, height);
  }
  void setFontSize(double points, double horizontalScale) override {
    std::unique_lock lock(tables_);
    size_ = points;
    horizontalScale_ = horizontalScale;
    here_.setFontSize(points, horizontalScale);
  }
  // Looked up on the composing thread: the tables change under their lock alone.
  GlyphRef glyph(FontWeight weight, char32_t c) override {
    if (auto known = knownGlyph(weight, c)) return *known;
    std::unique_lock lock(tables_);
    return glyphOf(weight, c);
  }
  GlyphRef obliqueGlyph(FontWeight weight, char32_t c) override {
    if (auto known = knownOblique(weight, c)) return *known;
    std::unique_lock lock(tables_);
    return obliqueOf(weight, c);
  }
  GlyphRef fitted(GlyphRef glyph, double width) override {
    if (auto known = knownFit(glyph, width)) return *known;
    std::unique_lock lock(tables_);
    return fittedTo(glyph, width);
  }
  double advance(GlyphRef glyph) const override { return advanceOf(glyph); }
  bool drawsAside() const override { return true; }
  void handOver(const Page& cells, std::function<void(const Page&, Document&)> draw) override;
  // A page drawn here gives codes at once: the pages before it are written first.
  void showText(const TextRun& run) override {
    if (sheets_.holding()) writeSheets(0);
    here_.showText(run);
  }
  void fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) override {
    if (sheets_.holding()) writeSheets(0);
    here_.fillGlyphs(font, glyphs);
  }
  void fillRectangle(double x, double y, double width, double height) override {
    if (sheets_.holding()) writeSheets(0);
    here_.fillRectangle(x, y, width, height);
  }
  void setColour(const Rgb& colour) override { here_.setColour(colour); }
  void addOutlineEntry(const std::string&, int) override {}
  void setTitle(const std::string&) override {}
  void endPage() override;
  bool finish(std::string& error) override;
  void abandon() override { abandoned_ = true; }
  bool failed() const override { return failed_; }

 private:
  // The glyph's code, given now when it has none; on the composing thread.
  unsigned code(Face& face, unsigned glyph, std::string_view text);
  // The code given before; nothing when there is none yet.
  std::optional<unsigned> knownCode(const Face& face, unsigned glyph, std::string_view text) const;
  void writeSheets(std::size_t kept);
  void writePage(const PsPage& page);
  std::string fontResource(Face& face, std::size_t number);

  ByteSink& output_;
  std::string pages_;  // the pages ended since the last spill
  // The pages ended before, held in a file of their own until the fonts have been written.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> spilled_{nullptr, std::fclose};
  PsPage here_{*this, false};  // the page drawn on the composing thread, not handed over
  double pageWidth_ = 0, pageHeight_ = 0;
  long paperWidth_ = 0, paperHeight_ = 0;
  int pageCount_ = 0;
  std::string date_;
  bool abandoned_ = false, failed_ = false;
  // The tables of glyphs, fonts and codes: written on the composing thread under the lock, read
  // there freely and on the pool under it, shared.
  mutable std::shared_mutex tables_;
  PageQueue<PsSheet> sheets_;
};

PsPage::PsPage(PostScriptDocument& document, bool aside)
    : Document(document.metrics()), document_(document), aside_(aside) {}

void PsPage::clear(bool aside) {
  aside_ = aside;
  missed_ = false;
  ops_.clear();
  colour_ = pageColour_ = {0, 0, 0};
  pageFont_.clear();
}

GlyphRef PsPage::glyph(FontWeight weight, char32_t c) {
  if (!aside_) return document_.glyph(weight, c);
  std::shared_lock lock(document_.tables_);
  return document_.knownGlyph(weight, c).value_or(GlyphRef{0, 0});
}

GlyphRef PsPage::obliqueGlyph(FontWeight weight, char32_t c) {
  if (!aside_) return document_.obliqueGlyph(weight, c);
  std::shared_lock lock(document_.tables_);
  return document_.knownOblique(weight, c).value_or(GlyphRef{-1, 0});
}

GlyphRef PsPage::fitted(GlyphRef glyph, double width) {
  if (!aside_) return document_.fitted(glyph, width);
  std::shared_lock lock(document_.tables_);
  return document_.knownFit(glyph, width).value_or(glyph);
}

double PsPage::advance(GlyphRef glyph) const {
  std::shared_lock lock(document_.tables_, std::defer_lock);
  if (aside_) lock.lock();
  return document_.advanceOf(glyph);
}

void PsPage::useColour(const Rgb& colour) {
  if (colour == pageColour_) return;
  for (double part : {colour.red, colour.green, colour.blue}) {
    appendNumber(ops_, part);
    ops_ += ' ';
  }
  ops_ += "rg\n";
  pageColour_ = colour;
}

// The font instance at the size, narrowed by `scaleX` and leaning by `shear`, upright in the
// page's coordinates (y down).
void PsPage::useFont(const std::string& name, double scaleX, double shear) {
  std::string font = "/" + name + " [";
  appendNumber(font, scaleX);
  font += " 0 ";
  appendNumber(font, shear * size_);
  font += ' ';
  appendNumber(font, -size_);
  font += " 0 0] sf\n";
  if (font == pageFont_) return;
  ops_ += font;
  pageFont_ = std::move(font);
}

unsigned PsPage::code(Face& face, unsigned glyph, std::string_view text) {
  std::pair<unsigned, unsigned>* ascii = nullptr;
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 128) {
    std::size_t faceNumber = static_cast<std::size_t>(&face - document_.faces_.data());
    if (asciiCodes_.size() <= faceNumber) asciiCodes_.resize(faceNumber + 1);
    ascii = &asciiCodes_[faceNumber][static_cast<unsigned char>(text[0])];
    if (ascii->first == glyph + 1) return ascii->second;
  }
  std::optional<unsigned> known =
      aside_ ? document_.knownCode(face, glyph, text) : document_.code(face, glyph, text);
  if (!known) {
    missed_ = true;
    return 0;
  }
  if (ascii != nullptr) *ascii = {glyph + 1, *known};
  return *known;
}

unsigned slot(Face& face, std::string_view text);

std::optional<unsigned> PostScriptDocument::knownCode(const Face& face, unsigned glyph,
                                                      std::string_view text) const {
  auto at = face.codes.find({glyph, std::string(text)});
  if (at == face.codes.end()) return std::nullopt;
  return at->second;
}

// The glyph's code in one of the face's instances, by a name that tells its text.
unsigned PostScriptDocument::code(Face& face, unsigned glyph, std::string_view text) {
  if (std::optional<unsigned> known = knownCode(face, glyph, text)) return *known;
  std::unique_lock lock(tables_);
  auto [at, added] = face.codes.try_emplace({glyph, std::string(text)}, 0);
  if (added) {
    std::string name = glyphName(glyph, text);
    auto [named, fresh] = face.names.try_emplace(name, glyph);
    if (!fresh && named->second != glyph) {
      name += "." + std::to_string(glyph);  // the same text from another glyph
      face.names.try_emplace(name, glyph);
    }
    at->second = slot(face, text);
    face.encodings[at->second >> 8][at->second & 0xFF] = name;
  }
  return at->second;
}

// A free code for a glyph: a printable ASCII character's own in the first instance, so that the
// strings of most text read as it does; the others in order.
unsigned slot(Face& face, std::string_view text) {
  if (face.encodings.empty()) face.encodings.emplace_back(256);
  auto reserved = [](std::size_t code) { return code >= 32 && code < 127; };
  if (text.size() == 1 && reserved(static_cast<unsigned char>(text[0])) &&
      face.encodings[0][static_cast<unsigned char>(text[0])].empty())
    return static_cast<unsigned char>(text[0]);
  for (;; ++face.next) {
    std::size_t instance = face.next >> 8, code = face.next & 0xFFu;
    if (instance >= face.encodings.size()) face.encodings.emplace_back(256);
    if ((instance > 0 || !reserved(code)) && face.encodings[instance][code].empty()) return face.next++;
  }
}

std::string fontName(std::size_t face, unsigned instance) {
  return "F" + std::to_string(face) + "_" + std::to_string(instance);
}

void appendString(std::string& out, const std::string& bytes) {
  out += '(';
  for (unsigned char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c >= 127) {
      out += '\\';
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
    } else {
      out += static_cast<char>(c);
    }
  }
  out += ')';
}

// The run's glyphs in strings of one instance and one baseline, each glyph moved on to the next
// one's place.
void PsPage::showGlyphs(Face& face, const TextRun& run, double scaleX, double shear) {
  std::size_t faceNumber = static_cast<std::size_t>(&face - document_.faces_.data());
  std::vector<std::string_view> texts(run.glyphs.size());
  if (run.clusters.empty()) {
    for (std::size_t i = 0; i < run.glyphs.size() && i < run.text.size(); ++i)
      texts[i] = std::string_view(run.text).substr(i, 1);
  } else {
    std::size_t byte = 0, glyph = 0;
    for (const TextCluster& cluster : run.clusters) {
      if (glyph < texts.size() && cluster.glyphs > 0)
        texts[glyph] = std::string_view(run.text).substr(std::min(byte, run.text.size()),
                                                         static_cast<std::size_t>(cluster.bytes));
      byte += static_cast<std::size_t>(cluster.bytes);
      glyph += static_cast<std::size_t>(cluster.glyphs);
    }
  }
  std::size_t from = 0;
  while (from < run.glyphs.size()) {
    unsigned first = code(face, run.glyphs[from].index, texts[from]);
    std::string bytes(1, static_cast<char>(first & 0xFF));
    std::size_t to = from + 1;
    for (; to < run.glyphs.size() && run.glyphs[to].y == run.glyphs[from].y; ++to) {
      unsigned next = code(face, run.glyphs[to].index, texts[to]);
      if (next >> 8 != first >> 8) break;
      bytes.push_back(static_cast<char>(next & 0xFF));
    }
    useFont(fontName(faceNumber, first >> 8), scaleX, shear);
    // Glyphs a step apart that is their advance and the same spacing over: one number for all.
    auto advanceOf = [&](std::size_t i) {
      return hb_font_get_glyph_h_advance(face.font, run.glyphs[i].index) / face.upem * scaleX;
    };
    double spacing = to > from + 1 ? run.glyphs[from + 1].x - run.glyphs[from].x - advanceOf(from) : 0;
    bool even = true;
    for (std::size_t i = from + 1; i + 1 < to && even; ++i)
      even = std::abs(run.glyphs[i + 1].x - run.glyphs[i].x - advanceOf(i) - spacing) < 0.0005;
    if (even) {
      appendNumber(ops_, spacing);
      ops_ += ' ';
      appendString(ops_, bytes);
    } else {
      appendString(ops_, bytes);
      ops_ += " [";
      for (std::size_t i = from; i < to; ++i) {
        appendNumber(ops_, i + 1 < to ? run.glyphs[i + 1].x - run.glyphs[i].x : advanceOf(i));
        ops_ += ' ';
      }
      ops_ += ']';
    }
    ops_ += ' ';
    appendNumber(ops_, run.glyphs[from].x);
    ops_ += ' ';
    appendNumber(ops_, run.glyphs[from].y);
    ops_ += even ? " a\n" : " t\n";
    from = to;
  }
}

void PsPage::showText(const TextRun& run) {
  if (run.empty() || run.glyphs.empty()) return;
  std::shared_lock lock(document_.tables_, std::defer_lock);
  if (aside_) lock.lock();
  const DrawnFont& drawn = document_.fonts_[static_cast<std::size_t>(run.font)];
  double shear = run.slanted ? Slant : 0;
  useColour(run.colour);
  if (drawn.face < 0 || document_.faces_[static_cast<std::size_t>(drawn.face)].outlinesOnly) {
    appendOutlines(run.font, run.glyphs, shear);
    return;
  }
  showGlyphs(document_.faces_[static_cast<std::size_t>(drawn.face)], run,
             size_ * horizontalScale_ * drawn.width, shear);
}

// Glyphs as filled shapes: boxes as frames, the others by their outlines.
void PsPage::appendOutlines(int font, const std::vector<PlacedGlyph>& glyphs, double shear) {
  const DrawnFont& drawn = document_.fonts_[static_cast<std::size_t>(font)];
  double scaleX = size_ * horizontalScale_ * drawn.width;
  for (const PlacedGlyph& g : glyphs) {
    if (drawn.face < 0) {
      double width = BoxAdvance * (g.index % 2 == 0 ? 1 : 2);
      auto point = [&](double px, double py) {
        appendNumber(ops_, g.x + px * scaleX + shear * py * size_);
        ops_ += ' ';
        appendNumber(ops_, g.y - py * size_);
        ops_ += ' ';
      };
      for (auto [left, bottom, right, top] :
           {std::array{0.08, 0.0, width - 0.08, 0.72}, std::array{0.14, 0.06, width - 0.14, 0.66}}) {
        point(left, bottom);
        ops_ += "m\n";
        point(right, bottom);
        ops_ += "l\n";
        point(right, top);
        ops_ += "l\n";
        point(left, top);
        ops_ += "l\nh\n";
      }
      continue;
    }
    const Face& face = document_.faces_[static_cast<std::size_t>(drawn.face)];
    appendOutline(ops_, face.font, g.index, g.x, g.y, scaleX / face.upem, size_ / face.upem);
  }
  ops_ += "f*\n";
}

void PsPage::fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  std::shared_lock lock(document_.tables_, std::defer_lock);
  if (aside_) lock.lock();
  useColour(colour_);
  appendOutlines(font, glyphs, 0);
}

void PsPage::fillRectangle(double x, double y, double width, double height) {
  useColour(colour_);
  for (double n : {x, y, width, height}) {
    appendNumber(ops_, n);
    ops_ += ' ';
  }
  ops_ += "re\n";
}

// The page goes to the pool to be drawn there; the pages done are written.
void PostScriptDocument::handOver(const Page& cells, std::function<void(const Page&, Document&)> draw) {
  if (abandoned_ || failed_) return;
  if (sheets_.threads() == 1) {
    // No thread to draw it: drawn here at once, from the interpreter's own page.
    draw(cells, here_);
    endPage();
    return;
  }
  PsSheet& sheet = sheets_.next([this] { return std::make_unique<PsSheet>(*this); });
  sheet.page.clear(true);
  sheet.page.setPageSize(pageWidth_, pageHeight_);
  sheet.page.setFontSize(size_, horizontalScale_);
  sheet.cells = cells;
  sheet.draw = std::move(draw);
  sheets_.give([&sheet] { sheet.draw(sheet.cells, sheet.page); });
  writeSheets(sheets_.mostHeld());
}

// The pages drawn aside, in order, until no more than `kept` are in hand; a page that missed a
// code is drawn again here, giving the codes it needs after those of the pages before it.
void PostScriptDocument::writeSheets(std::size_t kept) {
  sheets_.take(kept, [this](PsSheet& sheet) {
    if (sheet.page.missed()) {
      sheet.page.clear(false);
      sheet.draw(sheet.cells, sheet.page);
    }
    writePage(sheet.page);
  });
}

void PostScriptDocument::endPage() {
  if (abandoned_) return;
  if (sheets_.holding()) writeSheets(0);
  writePage(here_);
  here_.clear(false);
}

// A page wider than high lies on the paper upright, turned a quarter to the left, and its DSC
// comments say so, so that a printer with fixed portrait paper prints the whole of it.
void PostScriptDocument::writePage(const PsPage& page) {
  ++pageCount_;
  bool landscape = page.width() > page.height();
  long width = std::lround(std::min(page.width(), page.height())),
       height = std::lround(std::max(page.width(), page.height()));
  std::string n = std::to_string(pageCount_);
  pages_ += "%%Page: " + n + " " + n + "\n%%BeginPageSetup\n";
  if (landscape) pages_ += "%%PageOrientation: Landscape\n";
  pages_ += "%%PageMedia: " + mediaName(width, height) + "\n%%PageBoundingBox: 0 0 " + std::to_string(width) +
            " " + std::to_string(height) + "\n";
  if (width != paperWidth_ || height != paperHeight_)
    pages_ +=
        "<< /PageSize [" + std::to_string(width) + " " + std::to_string(height) + "] >> setpagedevice\n";
  pages_ += "%%EndPageSetup\nsave\n";
  if (landscape) {
    pages_ += "[0 1 1 0 0 0] concat\n";
  } else {
    pages_ += "[1 0 0 -1 0 ";
    appendNumber(pages_, page.height());
    pages_ += "] concat\n";
  }
  pages_ += page.ops();
  pages_ += "restore showpage\n";
  constexpr std::size_t MostHeld = 4 << 20;
  if (pages_.size() > MostHeld) {
    if (!spilled_) spilled_.reset(std::tmpfile());
    failed_ =
        failed_ || !spilled_ || std::fwrite(pages_.data(), 1, pages_.size(), spilled_.get()) != pages_.size();
    pages_.clear();
  }
}

// The face as a Type 42 font of the glyphs shown, numbered anew so that a large font's tables
// shrink with its glyphs, and an instance for each 256 codes.
std::string PostScriptDocument::fontResource(Face& face, std::size_t number) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  for (const auto& [name, glyph] : face.names) hb_set_add(glyphs, glyph);
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('k', 'e', 'r', 'n'), HB_TAG('n', 'a', 'm', 'e')})
    hb_set_add(dropped, tag);
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face.face, input);
  hb_subset_input_destroy(input);
  hb_face_t* subset = plan == nullptr ? nullptr : hb_subset_plan_execute_or_fail(plan);
  // Each glyph's id in the subset; as in the file when there is none.
  std::map<unsigned, unsigned> ids;
  for (const auto& [glyphName, glyph] : face.names)
    ids[glyph] = subset == nullptr ? glyph : hb_map_get(hb_subset_plan_old_to_new_glyph_mapping(plan), glyph);
  hb_subset_plan_destroy(plan);
  hb_blob_t* blob = subset == nullptr ? hb_face_reference_blob(face.face) : hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::string file(data, length);
  hb_blob_destroy(blob);
  bool longOffsets = tableShort(subset == nullptr ? face.face : subset, HB_TAG('h', 'e', 'a', 'd'), 50) != 0;
  if (subset != nullptr) hb_face_destroy(subset);

  // Where the strings of the sfnts array may break: at each table, and in the glyph table at its
  // glyphs.
  std::vector<std::size_t> breaks{0, file.size()};
  std::size_t tables = file.size() >= 12 ? bigEndian(file.data() + 4, 2) : 0;
  std::size_t glyfStart = 0, glyfLength = 0, locaStart = 0, locaLength = 0;
  for (std::size_t i = 0; i < tables && 12 + 16 * (i + 1) <= file.size(); ++i) {
    const char* record = file.data() + 12 + 16 * i;
    std::size_t offset = bigEndian(record + 8, 4), size = bigEndian(record + 12, 4);
    if (offset > file.size()) continue;
    breaks.push_back(offset);
    if (std::memcmp(record, "glyf", 4) == 0) glyfStart = offset, glyfLength = size;
    if (std::memcmp(record, "loca", 4) == 0) locaStart = offset, locaLength = size;
  }
  if (glyfLength > MostStringBytes && locaStart + locaLength <= file.size()) {
    int step = longOffsets ? 4 : 2;
    for (std::size_t at = locaStart; at + step <= locaStart + locaLength; at += step) {
      std::size_t offset = bigEndian(file.data() + at, step) * (longOffsets ? 1 : 2);
      if (offset <= glyfLength && offset % 2 == 0) breaks.push_back(glyfStart + offset);
    }
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
  std::string sfnts = "/sfnts [\n";
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::size_t start = 0;
  for (std::size_t b = 1; b < breaks.size(); ++b) {
    bool last = b + 1 == breaks.size();
    if (!last && breaks[b + 1] - start <= MostStringBytes) continue;
    std::size_t end = breaks[b];
    sfnts += '<';
    for (std::size_t i = start; i < end; ++i) {
      if ((i - start) % 40 == 0 && i > start) sfnts += '\n';
      unsigned char c = static_cast<unsigned char>(file[i]);
      sfnts += Hex[c >> 4];
      sfnts += Hex[c & 15];
    }
    sfnts += "00>\n";  // the byte past each string's end, which Type 42 ignores
    start = end;
  }
  sfnts += "] def\n";

  std::string name = fontName(number, 0) + "+" + postScriptName(face.face);
  auto em = [&](int value) {
    std::string out;
    appendNumber(out, value / face.upem);
    return out;
  };
  hb_tag_t head = HB_TAG('h', 'e', 'a', 'd');
  std::string font =
      "%%BeginResource: font " + name + "\n12 dict begin\n/FontName /" + name +
      " def\n/FontType 42 def\n/PaintType 0 def\n/FontMatrix [1 0 0 1 0 0] def\n/FontBBox [" +
      em(tableShort(face.face, head, 36)) + " " + em(tableShort(face.face, head, 38)) + " " +
      em(tableShort(face.face, head, 40)) + " " + em(tableShort(face.face, head, 42)) +
      "] def\n/Encoding 256 array def\n0 1 255 { Encoding exch /.notdef put } for\n/CharStrings " +
      std::to_string(face.names.size() + 1) + " dict dup begin\n/.notdef 0 def\n";
  for (const auto& [glyphName, glyph] : face.names)
    font += "/" + glyphName + " " + std::to_string(ids[glyph]) + " def\n";
  font += "end def\n" + sfnts + "FontName currentdict end definefont pop\n%%EndResource\n";
  for (std::size_t i = 0; i < face.encodings.size(); ++i) {
    font += "/" + fontName(number, static_cast<unsigned>(i)) + " /" + name + " [\n";
    for (const std::string& code : face.encodings[i]) font += "/" + (code.empty() ? ".notdef" : code) + "\n";
    font += "] ve\n";
  }
  return font;
}

bool PostScriptDocument::finish(std::string& error) {
  if (abandoned_) return true;
  writeSheets(0);
  if (pageCount_ == 0) endPage();
  std::string head = "%!PS-Adobe-3.0\n%%Creator: vellip\n%%CreationDate: " + date_ +
                     "\n%%Pages: " + std::to_string(pageCount_) +
                     "\n%%LanguageLevel: 2\n%%DocumentMedia: " + mediaName(paperWidth_, paperHeight_) + " " +
                     std::to_string(paperWidth_) + " " + std::to_string(paperHeight_) +
                     " 0 () ()\n%%BoundingBox: 0 0 " + std::to_string(paperWidth_) + " " +
                     std::to_string(paperHeight_) + "\n";
  if (pageWidth_ > pageHeight_) head += "%%Orientation: Landscape\n";
  head += "%%EndComments\n%%BeginProlog\n";
  head += Prolog;
  head += "%%EndProlog\n%%BeginSetup\n<< /PageSize [" + std::to_string(paperWidth_) + " " +
          std::to_string(paperHeight_) + "] >> setpagedevice\n";
  for (std::size_t i = 0; i < faces_.size(); ++i)
    if (!faces_[i].names.empty()) head += fontResource(faces_[i], i);
  head += "%%EndSetup\n";
  failed_ = failed_ || !output_.write(head);
  if (spilled_ && !failed_) {
    std::rewind(spilled_.get());
    std::string chunk(1 << 16, '\0');
    while (!failed_) {
      std::size_t read = std::fread(chunk.data(), 1, chunk.size(), spilled_.get());
      if (read == 0) break;
      failed_ = !output_.write(std::string_view(chunk).substr(0, read));
    }
    failed_ = failed_ || std::ferror(spilled_.get()) != 0;
  }
  failed_ = failed_ || !output_.write(pages_) || !output_.write("%%Trailer\n%%EOF\n");
  if (!failed_) return true;
  error = "Error writing the output.";
  return false;
}

std::string creationDate(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
  return std::string(text, length);
}

}  // namespace

std::unique_ptr<Document> createPostScriptDocument(ByteSink& output, double width, double height,
                                                   std::optional<std::int64_t> documentTime,
                                                   std::string& error) {
  std::optional<std::vector<Face>> faces = openMonospaceFaces<Face>(error);
  if (!faces) return nullptr;
  const FontMetrics metrics = faceMetrics((*faces)[0].face, (*faces)[0].upem);
  std::int64_t now = documentTime ? *documentTime : static_cast<std::int64_t>(std::time(nullptr));
  return std::make_unique<PostScriptDocument>(output, metrics, std::move(*faces), width, height,
                                              creationDate(now));
}

}  // namespace vellip

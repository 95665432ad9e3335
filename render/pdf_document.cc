// The PDF document, written by our own code: fonts found by fontconfig, their glyphs and advances
// from HarfBuzz, each embedded as a CID-keyed TrueType font of the glyphs used (hb-subset) with
// the map back to the text; content streams of one text object per run of columns, each page's
// drawn from its cells, built and deflated on a pool of threads and written in order once it is.
#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "platform/work_pool.h"
#include "render/document.h"
#include "render/font_faces.h"
#include "render/font_match.h"
#include "render/font_tables.h"
#include "render/page.h"
#include "render/page_queue.h"
#include "render/pdf_content.h"
#include "render/pdf_objects.h"
#include "render/pdf_structure.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

// A slanted run leans forward by this much of its height.
constexpr double Slant = 0.2;

// A glyph id that a string of the content would escape as its byte of code.
constexpr bool escapedCode(unsigned glyph) {
  return glyph == '\n' || glyph == '\r' || glyph == '(' || glyph == ')' || glyph == '\\';
}

// A font file of the document, with the glyphs its pages have shown and the text each stands for.
// Its CIDs are its glyph ids, so that a glyph's code is known wherever a page is drawn.
struct Face {
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  double upem = 1000;
  std::string key;                   // of a fallback, to find it again
  int weight = -1;                   // of a fallback offered for more characters; -1 for the others
  int object = 0;                    // its font dictionary, numbered at the end
  bool identity = false;             // CFF outlines
  bool wideCodes = false;            // more glyphs than short codes reach: two bytes of code for every glyph
  std::vector<double> widths;        // by glyph, in thousandths of the size
  std::vector<char32_t> characters;  // by glyph: the first character the font's map gives it, or 0
  std::vector<std::uint64_t> used;   // a bit for each glyph the pages written have shown
  std::unordered_map<unsigned, std::string> texts;  // of glyphs without a character, first shown

  // The glyph's code: a byte below 0x80 but for those a string escapes, else two bytes from
  // 0x8000; 0 for a glyph past the codes.
  std::pair<unsigned, int> code(unsigned glyph) const {
    if (wideCodes) return {glyph, 2};
    if (glyph < 0x80 && !escapedCode(glyph)) return {glyph, 1};
    if (glyph < 0x8000) return {glyph | 0x8000, 2};
    return {0, 1};
  }
  double width(unsigned glyph) const { return glyph < widths.size() ? widths[glyph] : 0; }
  bool shows(unsigned glyph) const {
    return glyph / 64 < used.size() && (used[glyph / 64] >> (glyph % 64) & 1) != 0;
  }
  bool shown() const {
    return std::any_of(used.begin(), used.end(), [](std::uint64_t word) { return word != 0; });
  }
};

// A box of `cells` cells as a filled frame, in thousandths of the size from its baseline's left
// (y up), transformed by the caller's numbers.
template <typename Point>
void appendBox(std::string& ops, int cells, Point point) {
  double width = BoxAdvance * 1000 * cells;
  auto rectangle = [&](double left, double bottom, double right, double top) {
    point(left, bottom);
    ops += "m\n";
    point(right, bottom);
    ops += "l\n";
    point(right, top);
    ops += "l\n";
    point(left, top);
    ops += "l\nh\n";
  };
  rectangle(80, 0, width - 80, 720);
  rectangle(140, 60, width - 140, 660);
}

std::string pdfDate(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::size_t length = std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &tm);
  return std::string(text, length);
}

std::uint64_t fnv(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull) {
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string hex(std::uint64_t value, int digits) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = Hex[value & 15];
  return out;
}

// The codes of the CID fonts: a byte below 0x80, its own CID; two from 0x8000, whose CID is the code
// (the font's CIDToGIDMap leads it to its glyph).
constexpr const char* CodeSpace = "2 begincodespacerange\n<00> <7F>\n<8000> <FFFF>\nendcodespacerange\n";
constexpr const char* ByteSpace = "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
constexpr const char* TwoByteSpace = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";

// The CMap of the CID fonts' codes.
std::string cidEncoding() {
  return std::string(
             "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
             "/CMapName /Vellip-Identity-Short def\n/CMapType 1 def\n") +
         CodeSpace +
         "2 begincidrange\n<00> <7F> 0\n<8000> <FFFF> 32768\nendcidrange\n"
         "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The map from a font's codes back to its text, in the code space given: of a byte, of two, or a
// byte below 0x80 and two from 0x8000.
std::string toUnicode(const std::vector<std::pair<unsigned, std::string>>& entries, const char* space) {
  const int digits = space == ByteSpace ? 2 : 4;
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
  cmap += space;
  for (std::size_t from = 0; from < entries.size(); from += 100) {
    std::size_t to = std::min(entries.size(), from + 100);
    appendInteger(cmap, static_cast<long long>(to - from));
    cmap += " beginbfchar\n";
    for (std::size_t i = from; i < to; ++i) {
      cmap += '<';
      cmap += hex(entries[i].first, space == CodeSpace && entries[i].first < 0x80 ? 2 : digits);
      cmap += "> <";
      appendUtf16Hex(cmap, entries[i].second);
      cmap += ">\n";
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

class PdfDocument;

// One page as it is drawn, on the composing thread or on a thread of the pool: its content, its
// marked content and links, the glyphs it shows and the texts of those without a character of
// their own, which the document takes in the pages' order. Drawn aside, it reads the document's
// tables of glyphs under their shared lock, and only what was looked up before it was handed over.
class PdfPage final : public Document {
 public:
  PdfPage(PdfDocument& document, bool aside);
  void setPageSize(double width, double height) override {
    width_ = rounded(width);
    height_ = rounded(height);
  }
  void setFontSize(double, double) override {}
  GlyphRef glyph(FontWeight weight, char32_t c) override;
  GlyphRef fitted(GlyphRef glyph, double width) override;
  GlyphRef obliqueGlyph(FontWeight weight, char32_t c) override;
  double advance(GlyphRef glyph) const override;
  void showText(const TextRun& run) override;
  void fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) override;
  void fillRectangle(double x, double y, double width, double height) override;
  void setColour(const Rgb& colour) override { colour_ = colour; }
  void addOutlineEntry(const std::string&, int) override {}
  void setTitle(const std::string&) override {}
  void beginMarked(ContentRole role, int section) override { content_.ops() += marks_.begin(role, section); }
  void endMarked() override { content_.ops() += PdfPageMarks::End; }
  void addLink(double x, double y, double width, double height, int page,
               const std::string& description) override {
    marks_.link({rounded(x), rounded(height_ - y - height), rounded(x + width), rounded(height_ - y), page,
                 visibleText(description)});
  }
  void endPage() override {}
  bool finish(std::string&) override { return true; }
  void abandon() override {}
  bool failed() const override { return false; }

  // The stream of the page as drawn, in its own coordinates (from its top left), deflated with
  // the thread's own compressor.
  void deflate(std::string& stream);
  // Takes what `other` has drawn, leaving it emptied.
  void takeFrom(PdfPage& other);
  void clear();
  double width() const { return width_; }
  double height() const { return height_; }
  const PdfPageMarks& marks() const { return marks_; }

 private:
  friend class PdfDocument;
  struct NotedText {
    int face;
    unsigned glyph;
    std::string text;
  };
  bool plain(int faceIndex, const Face& face, std::vector<std::uint64_t>& used, unsigned glyph,
             std::string_view text);
  std::vector<std::uint64_t>& usedOf(int faceIndex, const Face& face);
  static void use(std::vector<std::uint64_t>& used, unsigned glyph) {
    if (glyph / 64 < used.size()) used[glyph / 64] |= std::uint64_t{1} << (glyph % 64);
  }
  void showBoxes(const TextRun& run, double shear);

  PdfDocument& document_;
  bool aside_;
  PageContent content_;
  PdfPageMarks marks_;
  Rgb colour_{0, 0, 0};
  double width_ = 0, height_ = 0;
  std::vector<std::vector<std::uint64_t>> used_;  // by face, a bit a glyph
  std::vector<NotedText> texts_;
  std::string resource_;
};

// A page handed to the pool: the copy of its cells and what draws them there (for a page drawn
// already, neither), its drawing, and its stream once deflated.
struct Sheet {
  explicit Sheet(PdfDocument& document) : page(document, true), cells(PageLimits{0, 0}) {}
  PdfPage page;
  Page cells;
  std::function<void(const Page&, Document&)> draw;
  std::string stream;
};

class PdfDocument final : public Document, private FontFaces<Face> {
 public:
  friend class PdfPage;
  PdfDocument(ByteSink& output, const FontMetrics& metrics, std::vector<Face> faces, double width,
              double height, std::string date, const std::string& creator)
      : Document(metrics),
        FontFaces<Face>(std::move(faces)),
        file_(output),
        date_(std::move(date)),
        creator_(creator) {
    catalog_ = file_.reserve();
    pages_ = file_.reserve();
    resources_ = file_.reserve();
    info_ = file_.reserve();
    setPageSize(width, height);
  }

  void setPageSize(double width, double height) override {
    pageWidth_ = rounded(width);
    pageHeight_ = rounded(height);
    here_.setPageSize(width, height);
  }
  void setFontSize(double points, double horizontalScale) override {
    std::unique_lock lock(tables_);
    size_ = points;
    horizontalScale_ = horizontalScale;
  }
  // Looked up on the composing thread: the tables change under their lock alone.
  GlyphRef glyph(FontWeight weight, char32_t c) override {
    if (auto known = knownGlyph(weight, c)) return *known;
    std::unique_lock lock(tables_);
    return glyphOf(weight, c);
  }
  GlyphRef fitted(GlyphRef glyph, double width) override {
    if (auto known = knownFit(glyph, width)) return *known;
    std::unique_lock lock(tables_);
    return fittedTo(glyph, width);
  }
  GlyphRef obliqueGlyph(FontWeight weight, char32_t c) override {
    if (auto known = knownOblique(weight, c)) return *known;
    std::unique_lock lock(tables_);
    return obliqueOf(weight, c);
  }
  double advance(GlyphRef glyph) const override { return advanceOf(glyph); }
  void willShow(GlyphRef glyph) override {
    if (glyph.box) boxCode(glyph.index);
  }
  bool drawsAside() const override { return true; }
  void handOver(const Page& cells, std::function<void(const Page&, Document&)> draw) override;
  void showText(const TextRun& run) override { here_.showText(run); }
  void fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) override {
    here_.fillGlyphs(font, glyphs);
  }
  void fillRectangle(double x, double y, double width, double height) override {
    here_.fillRectangle(x, y, width, height);
  }
  void setColour(const Rgb& colour) override { here_.setColour(colour); }
  void addOutlineEntry(const std::string& title, int page) override {
    outline_.push_back({visibleText(title), page});
  }
  void setTitle(const std::string& title) override { title_ = visibleText(title); }
  // The structure's hooks: marked content goes into the page's content as it is drawn.
  void beginMarked(ContentRole role, int section) override { here_.beginMarked(role, section); }
  void endMarked() override { here_.endMarked(); }
  void addLink(double x, double y, double width, double height, int page,
               const std::string& description) override {
    here_.addLink(x, y, width, height, page, description);
  }
  void setLanguage(const std::string& tag) override { language_ = tag; }
  void endPage() override;
  bool finish(std::string& error) override;
  void abandon() override { abandoned_ = true; }
  bool failed() const override { return file_.failed(); }

 private:
  unsigned boxCode(unsigned index);
  // A box glyph's code, given before; 0 when it was not.
  unsigned knownBoxCode(unsigned index) const {
    auto at = boxCodes_.find(index);
    return at == boxCodes_.end() ? 0 : at->second;
  }
  Sheet& newSheet();
  void takeUsed(PdfPage& page);
  void writeFont(Face& face);
  void writeBoxFonts();
  std::uint64_t writePageList();
  int writeOutline();
  void writeSheets(std::size_t kept);
  // The page object of a page (1 for the first).
  int pageObject(int page) const { return pageObjects_[static_cast<std::size_t>(page - 1)]; }

  // The pages whose dictionaries, elements and links share an object stream.
  static constexpr int PagesPerObjectStream = 32;

  PdfFile file_;
  PdfPage here_{*this, false};  // the page drawn on the composing thread, not handed over
  Compressor compressor_;
  std::string compressed_;
  std::map<unsigned, unsigned> boxCodes_;  // a box glyph's code in the box fonts
  std::vector<unsigned> boxGlyphs_;        // by code
  std::vector<int> boxObjects_;            // a box font of 256 codes each, numbered at the end
  double pageWidth_ = 0, pageHeight_ = 0;
  // The tables of glyphs and fonts (FontFaces's, the box codes): written on the composing thread
  // under the lock, read there freely and on the pool under it, shared.
  mutable std::shared_mutex tables_;
  int catalog_, pages_, resources_, info_;  // reserved at the start, written at the end
  int encoding_ = 0;                        // the CID fonts' codes, written with the first of them
  // The pages' objects and heights, which the structure's links and the end of the file need.
  std::vector<int> pageObjects_;
  std::vector<double> pageHeights_;
  int pageCount_ = 0;
  struct OutlineEntry {
    std::string title;
    int page;
    double top = 0;  // of its page, once the page has ended
  };
  std::vector<OutlineEntry> outline_;
  std::size_t outlineTopped_ = 0;  // the entries whose page has been written
  std::string title_, date_, creator_;
  bool abandoned_ = false;
  PdfStructure structure_;
  std::string language_ = "en";
  PageQueue<Sheet> sheets_;
};

// The face of a font file; nothing when it cannot be read.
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
  face.identity = hb_blob_get_length(cff) > 0;
  hb_blob_destroy(cff);
  const unsigned glyphs = hb_face_get_glyph_count(face.face);
  face.wideCodes = face.identity || glyphs > 0x8000;
  face.widths.resize(glyphs);
  for (unsigned g = 0; g < glyphs; ++g)
    face.widths[g] = std::round(hb_font_get_glyph_h_advance(face.font, g) * 1000.0 * 1000 / face.upem) / 1000;
  face.characters.assign(glyphs, 0);
  hb_set_t* characters = hb_set_create();
  hb_face_collect_unicodes(face.face, characters);
  for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(characters, &c);) {
    unsigned g = nominalGlyph(face, c);
    if (g != 0 && g < glyphs && face.characters[g] == 0) face.characters[g] = c;
  }
  hb_set_destroy(characters);
  return true;
}

unsigned PdfDocument::boxCode(unsigned index) {
  if (auto at = boxCodes_.find(index); at != boxCodes_.end()) return at->second;
  std::unique_lock lock(tables_);
  boxCodes_.emplace(index, static_cast<unsigned>(boxGlyphs_.size()));
  boxGlyphs_.push_back(index);
  return static_cast<unsigned>(boxGlyphs_.size()) - 1;
}

PdfPage::PdfPage(PdfDocument& document, bool aside)
    : Document(document.metrics()), document_(document), aside_(aside) {}

GlyphRef PdfPage::glyph(FontWeight weight, char32_t c) {
  if (!aside_) return document_.glyph(weight, c);
  std::shared_lock lock(document_.tables_);
  return document_.knownGlyph(weight, c).value_or(GlyphRef{0, 0});
}

GlyphRef PdfPage::fitted(GlyphRef glyph, double width) {
  if (!aside_) return document_.fitted(glyph, width);
  std::shared_lock lock(document_.tables_);
  return document_.knownFit(glyph, width).value_or(glyph);
}

GlyphRef PdfPage::obliqueGlyph(FontWeight weight, char32_t c) {
  if (!aside_) return document_.obliqueGlyph(weight, c);
  std::shared_lock lock(document_.tables_);
  return document_.knownOblique(weight, c).value_or(GlyphRef{-1, 0});
}

double PdfPage::advance(GlyphRef glyph) const {
  if (!aside_) return document_.advanceOf(glyph);
  std::shared_lock lock(document_.tables_);
  return document_.advanceOf(glyph);
}

// The page's bits of the glyphs of a face that it shows, one for each of the face's glyphs.
std::vector<std::uint64_t>& PdfPage::usedOf(int faceIndex, const Face& face) {
  if (used_.size() <= static_cast<std::size_t>(faceIndex))
    used_.resize(static_cast<std::size_t>(faceIndex) + 1);
  std::vector<std::uint64_t>& bits = used_[static_cast<std::size_t>(faceIndex)];
  if (bits.size() * 64 < face.widths.size()) bits.resize(face.widths.size() / 64 + 1, 0);
  return bits;
}

// Whether the glyph reads as `text` through the font's own map (the first character it gives the
// glyph); one that has no character notes its text for the map. False too for a glyph without
// text (struck over another), which is shown in an empty span.
bool PdfPage::plain(int faceIndex, const Face& face, std::vector<std::uint64_t>& used, unsigned glyph,
                    std::string_view text) {
  use(used, glyph);
  const char32_t c = glyph < face.characters.size() ? face.characters[glyph] : 0;
  if (c == 0) {
    if (!text.empty()) texts_.push_back({faceIndex, glyph, std::string(text)});
    return false;
  }
  if (text.size() == 1) return static_cast<unsigned char>(text[0]) == c;
  if (text.empty() || c < 0x80) return false;
  std::string own;
  appendUtf8(own, c);
  return own == text;
}

// Boxes in the box fonts, each code standing for the character the box is of.
void PdfPage::showBoxes(const TextRun& run, double shear) {
  const double size = document_.size_;
  double scale =
      rounded(document_.horizontalScale_ * document_.fonts_[static_cast<std::size_t>(run.font)].width * 100);
  for (const PlacedGlyph& g : run.glyphs) {
    unsigned code = document_.knownBoxCode(g.index);
    content_.font("/B" + std::to_string(code / 256), rounded(size), scale);
    content_.colour(run.colour);
    content_.moveTo(g.x, g.y, shear);
    content_.glyph(code % 256, 1, BoxAdvance * 1000 * (g.index % 2 == 0 ? 1 : 2));
  }
}

void PdfPage::showText(const TextRun& run) {
  if (run.empty()) return;
  std::shared_lock<std::shared_mutex> lock;
  if (aside_) lock = std::shared_lock(document_.tables_);
  double shear = run.slanted ? Slant : 0;
  const DrawnFont& drawn = document_.fonts_[static_cast<std::size_t>(run.font)];
  if (drawn.face < 0) {
    showBoxes(run, shear);
    return;
  }
  const Face& face = document_.faces_[static_cast<std::size_t>(drawn.face)];
  std::vector<std::uint64_t>& used = usedOf(drawn.face, face);
  resource_ = "/F";
  appendInteger(resource_, drawn.face);
  content_.font(resource_, rounded(document_.size_), rounded(document_.horizontalScale_ * drawn.width * 100));
  content_.colour(run.colour);
  auto show = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < run.glyphs.size(); ++i) {
      const PlacedGlyph& g = run.glyphs[i];
      content_.moveTo(g.x, g.y, shear);
      auto [code, bytes] = face.code(g.index);
      content_.glyph(code, bytes, face.width(g.index));
    }
  };
  if (run.clusters.empty()) {
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
      std::string_view text =
          i < run.text.size() ? std::string_view(run.text).substr(i, 1) : std::string_view();
      if (plain(drawn.face, face, used, run.glyphs[i].index, text)) {
        show(i, i + 1);
      } else {
        content_.beginActualText(text);
        show(i, i + 1);
        content_.endActualText();
      }
    }
    return;
  }
  std::size_t byte = 0, glyph = 0;
  for (const TextCluster& cluster : run.clusters) {
    std::string_view text = std::string_view(run.text).substr(std::min(byte, run.text.size()),
                                                              static_cast<std::size_t>(cluster.bytes));
    std::size_t end = glyph + static_cast<std::size_t>(cluster.glyphs);
    if (cluster.glyphs == 1 && glyph < run.glyphs.size() &&
        plain(drawn.face, face, used, run.glyphs[glyph].index, text)) {
      show(glyph, end);
    } else {
      for (std::size_t i = glyph; i < end && i < run.glyphs.size(); ++i) use(used, run.glyphs[i].index);
      content_.beginActualText(text);
      show(glyph, end);
      content_.endActualText();
    }
    byte += static_cast<std::size_t>(cluster.bytes);
    glyph = end;
  }
}

void PdfPage::fillGlyphs(int font, const std::vector<PlacedGlyph>& glyphs) {
  if (glyphs.empty()) return;
  std::shared_lock<std::shared_mutex> lock;
  if (aside_) lock = std::shared_lock(document_.tables_);
  std::string& ops = content_.ops();
  content_.colour(colour_);
  const DrawnFont& drawn = document_.fonts_[static_cast<std::size_t>(font)];
  const double size = document_.size_;
  double scaleX = size * document_.horizontalScale_ * drawn.width;
  for (const PlacedGlyph& g : glyphs) {
    if (drawn.face < 0) {
      appendBox(ops, g.index % 2 == 0 ? 1 : 2, [&](double px, double py) {
        appendNumber(ops, g.x + px / 1000 * scaleX);
        ops += ' ';
        appendNumber(ops, g.y - py / 1000 * size);
        ops += ' ';
      });
      continue;
    }
    const Face& face = document_.faces_[static_cast<std::size_t>(drawn.face)];
    appendOutline(ops, face.font, g.index, g.x, g.y, scaleX / face.upem, size / face.upem);
  }
  ops += "f\n";
}

void PdfPage::fillRectangle(double x, double y, double width, double height) {
  std::string& ops = content_.ops();
  content_.colour(colour_);
  for (double n : {x, y, width, height}) {
    appendNumber(ops, n);
    ops += ' ';
  }
  ops += "re f\n";
}

void PdfPage::deflate(std::string& stream) {
  thread_local Compressor compressor;
  std::string flip = "1 0 0 -1 0 ";
  appendNumber(flip, height_);
  flip += " cm\n";
  std::string& ops = content_.ops();
  ops.insert(0, flip);
  compressor.compress(ops, stream);
}

void PdfPage::takeFrom(PdfPage& other) {
  std::swap(content_, other.content_);
  std::swap(marks_, other.marks_);
  std::swap(used_, other.used_);
  std::swap(texts_, other.texts_);
  width_ = other.width_;
  height_ = other.height_;
  colour_ = other.colour_;
  other.clear();
}

void PdfPage::clear() {
  content_.clear();
  marks_.clear();
  for (auto& bits : used_) std::fill(bits.begin(), bits.end(), 0);
  texts_.clear();
  colour_ = {0, 0, 0};
}

// A sheet for the next page, one written before where there is one.
Sheet& PdfDocument::newSheet() {
  Sheet& sheet = sheets_.next([this] { return std::make_unique<Sheet>(*this); });
  sheet.page.setPageSize(pageWidth_, pageHeight_);
  return sheet;
}

// The page goes to the pool to be drawn there; the sheets done are written.
void PdfDocument::handOver(const Page& cells, std::function<void(const Page&, Document&)> draw) {
  if (abandoned_ || file_.failed()) return;
  Sheet& sheet = newSheet();
  if (sheets_.threads() == 1) {
    // No thread to draw it: drawn here at once, from the interpreter's own page.
    draw(cells, sheet.page);
    sheets_.give([&sheet] { sheet.page.deflate(sheet.stream); });
    writeSheets(0);
    return;
  }
  // A copy: the interpreter's own page stays in its core's cache, where it writes it at random;
  // the copy is written row by row.
  sheet.cells = cells;
  sheet.draw = std::move(draw);
  sheets_.give([&sheet] {
    sheet.draw(sheet.cells, sheet.page);
    sheet.page.deflate(sheet.stream);
  });
  writeSheets(sheets_.mostHeld());
}

// The page drawn here goes to the pool to be deflated; the sheets done are written.
void PdfDocument::endPage() {
  if (abandoned_ || file_.failed()) return;
  Sheet& sheet = newSheet();
  sheet.page.takeFrom(here_);
  sheets_.give([&sheet] { sheet.page.deflate(sheet.stream); });
  writeSheets(sheets_.mostHeld());
}

// The glyphs a written page has shown, and the texts it noted, in the pages' order.
void PdfDocument::takeUsed(PdfPage& page) {
  for (std::size_t f = 0; f < page.used_.size(); ++f) {
    std::vector<std::uint64_t>& bits = page.used_[f];
    std::vector<std::uint64_t>& used = faces_[f].used;
    if (used.size() < bits.size()) used.resize(bits.size(), 0);
    for (std::size_t w = 0; w < bits.size(); ++w) used[w] |= bits[w];
  }
  for (PdfPage::NotedText& noted : page.texts_)
    faces_[static_cast<std::size_t>(noted.face)].texts.try_emplace(noted.glyph, std::move(noted.text));
}

// The sheets whose streams are done, in order, and then the oldest as they are done until no more
// than `kept` are in hand. Each takes its object numbers as it is written, in the pages' order.
void PdfDocument::writeSheets(std::size_t kept) {
  sheets_.take(kept, [this](Sheet& sheet) {
    PdfPage& page = sheet.page;
    if (pageCount_ % PagesPerObjectStream == 0) file_.openObjects(file_.reserve());
    int contents = file_.reserve(), object = file_.reserve();
    PdfPageStructure structure = structure_.endPage(file_, object, pageObjects_, pageHeights_, page.marks());
    pageObjects_.push_back(object);
    pageHeights_.push_back(page.height());
    ++pageCount_;
    for (; outlineTopped_ < outline_.size() && outline_[outlineTopped_].page <= pageCount_; ++outlineTopped_)
      if (outline_[outlineTopped_].page == pageCount_) outline_[outlineTopped_].top = page.height();
    takeUsed(page);
    file_.writeStream(contents, "/Filter /FlateDecode", sheet.stream);
    std::string dictionary = "<< /Type /Page /Parent ";
    appendInteger(dictionary, pages_);
    dictionary += " 0 R /MediaBox [0 0 ";
    appendNumber(dictionary, page.width());
    dictionary += ' ';
    appendNumber(dictionary, page.height());
    dictionary += "] /Contents ";
    appendInteger(dictionary, contents);
    dictionary += " 0 R /Resources ";
    appendInteger(dictionary, resources_);
    dictionary += " 0 R";
    dictionary += structure.entries;
    dictionary += " >>";
    file_.write(object, dictionary);
    for (const auto& [number, body] : structure.objects) file_.write(number, body);
    if (pageCount_ % PagesPerObjectStream == 0) file_.closeObjects();
    page.clear();
  });
}

// The face's glyphs, the only ones kept of the font file; glyph ids stay those of the file, so
// that the codes of the pages are the glyphs' ids.
void PdfDocument::writeFont(Face& face) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  // Glyphs shown only without a text of their own map to the character the font gives them, which
  // readers that take the map over an empty span show.
  std::vector<std::pair<unsigned, std::string>> texts;
  for (unsigned g = 0; g < face.used.size() * 64; ++g) {
    if (!face.shows(g)) continue;
    hb_set_add(glyphs, g);
    auto [code, bytes] = face.code(g);
    std::string text;
    if (g < face.characters.size() && face.characters[g] != 0) {
      appendUtf8(text, face.characters[g]);
    } else if (auto noted = face.texts.find(g); noted != face.texts.end()) {
      text = noted->second;
    }
    if (!text.empty() && (code != 0 || g == 0)) texts.emplace_back(code, std::move(text));
  }
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
  hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                       HB_TAG('k', 'e', 'r', 'n'), HB_TAG('n', 'a', 'm', 'e')})
    hb_set_add(dropped, tag);
  hb_face_t* subset = hb_subset_or_fail(face.face, input);
  hb_subset_input_destroy(input);
  hb_blob_t* blob = subset == nullptr ? hb_face_reference_blob(face.face) : hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  bool cff = face.identity;
  compressor_.compress({data, length}, compressed_);
  hb_blob_destroy(blob);
  if (subset != nullptr) hb_face_destroy(subset);

  // The subset's tag: six capitals from its glyphs.
  std::uint64_t hash = fnv(face.key);
  for (unsigned g = 0; g < face.used.size() * 64; ++g)
    if (face.shows(g)) hash = fnv(std::to_string(g), hash);
  std::string name;
  for (int i = 0; i < 6; ++i, hash /= 26) name.push_back(static_cast<char>('A' + hash % 26));
  name += '+' + postScriptName(face.face);

  int fontFile = file_.reserve(), descriptor = file_.reserve(), cidFont = file_.reserve(),
      map = file_.reserve();
  file_.writeStream(fontFile,
                    std::string(cff ? "/Subtype /OpenType " : "") + "/Filter /FlateDecode /Length1 " +
                        std::to_string(length),
                    compressed_);
  auto units = [&](int value) { return std::to_string(static_cast<long>(value * 1000 / face.upem)); };
  hb_tag_t head = HB_TAG('h', 'e', 'a', 'd'), hhea = HB_TAG('h', 'h', 'e', 'a');
  std::string d =
      "<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox [" +
      units(tableShort(face.face, head, 36)) + " " + units(tableShort(face.face, head, 38)) + " " +
      units(tableShort(face.face, head, 40)) + " " + units(tableShort(face.face, head, 42)) +
      "] /ItalicAngle 0 /Ascent " + units(tableShort(face.face, hhea, 4)) + " /Descent " +
      units(tableShort(face.face, hhea, 6)) + " /CapHeight " + units(tableShort(face.face, hhea, 4)) +
      " /StemV 80 " + (cff ? "/FontFile3 " : "/FontFile2 ") + std::to_string(fontFile) + " 0 R >>";
  file_.write(descriptor, d);
  // The widths by CID, which is each glyph's code, and the glyph of each CID.
  std::vector<std::pair<unsigned, double>> cids;
  for (unsigned g = 0; g < face.used.size() * 64; ++g)
    if (face.shows(g) && face.code(g).first != 0) cids.emplace_back(face.code(g).first, face.width(g));
  std::sort(cids.begin(), cids.end());
  std::string widths = "[";
  for (std::size_t i = 0; i < cids.size();) {
    appendInteger(widths, cids[i].first);
    widths += " [";
    for (unsigned next = cids[i].first; i < cids.size() && cids[i].first == next; ++i, ++next) {
      appendNumber(widths, cids[i].second);
      widths += ' ';
    }
    widths.back() = ']';
    widths += '\n';
  }
  widths += ']';
  std::string glyphMap = " /CIDToGIDMap /Identity";
  if (cff) {
    glyphMap.clear();
  } else if (!face.wideCodes) {
    std::string cidToGid(2 * (cids.empty() ? 1 : cids.back().first + 1), '\0');
    for (const auto& [cid, width] : cids) {
      const unsigned g = cid & 0x7FFF;
      cidToGid[2 * cid] = static_cast<char>(g >> 8);
      cidToGid[2 * cid + 1] = static_cast<char>(g & 0xFF);
    }
    const int stream = file_.reserve();
    compressor_.compress(cidToGid, compressed_);
    file_.writeStream(stream, "/Filter /FlateDecode", compressed_);
    glyphMap = " /CIDToGIDMap " + std::to_string(stream) + " 0 R";
  }
  file_.write(cidFont, std::string("<< /Type /Font /Subtype ") + (cff ? "/CIDFontType0" : "/CIDFontType2") +
                           " /BaseFont /" + name +
                           " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                           " /FontDescriptor " +
                           std::to_string(descriptor) + " 0 R" + glyphMap + " /W " + widths + " >>");
  if (encoding_ == 0 && !face.wideCodes) {
    encoding_ = file_.reserve();
    compressor_.compress(cidEncoding(), compressed_);
    file_.writeStream(encoding_,
                      "/Type /CMap /CMapName /Vellip-Identity-Short /CIDSystemInfo << /Registry (Adobe) "
                      "/Ordering (Identity) /Supplement 0 >> /Filter /FlateDecode",
                      compressed_);
  }
  compressor_.compress(toUnicode(texts, face.wideCodes ? TwoByteSpace : CodeSpace), compressed_);
  file_.writeStream(map, "/Filter /FlateDecode", compressed_);
  file_.write(face.object, "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding " +
                               (face.wideCodes ? "/Identity-H" : std::to_string(encoding_) + " 0 R") +
                               " /DescendantFonts [" + std::to_string(cidFont) + " 0 R] /ToUnicode " +
                               std::to_string(map) + " 0 R >>");
}

// The boxes, 256 to a Type 3 font: a frame of one cell or two, each code mapped to its character.
void PdfDocument::writeBoxFonts() {
  for (std::size_t first = 0; first < boxGlyphs_.size(); first += 256) boxObjects_.push_back(file_.reserve());
  for (std::size_t k = 0; k < boxObjects_.size(); ++k) {
    std::size_t first = k * 256, last = std::min(boxGlyphs_.size(), first + 256);
    std::string procs, differences, widths;
    std::vector<std::pair<unsigned, std::string>> texts;
    for (std::size_t code = first; code < last; ++code) {
      unsigned index = boxGlyphs_[code];
      int cells = index % 2 == 0 ? 1 : 2;
      std::string ops = std::to_string(cells * 600) + " 0 0 0 " + std::to_string(cells * 600) + " 720 d1\n";
      appendBox(ops, cells, [&](double px, double py) {
        appendNumber(ops, px);
        ops += ' ';
        appendNumber(ops, py);
        ops += ' ';
      });
      ops += "f*\n";
      int proc = file_.reserve();
      file_.writeStream(proc, "", ops);
      std::string glyphName = "b" + std::to_string(code - first);
      procs += "/" + glyphName + " " + std::to_string(proc) + " 0 R ";
      differences += "/" + glyphName + " ";
      widths += std::to_string(cells * 600) + " ";
      std::string text;
      appendUtf8(text, static_cast<char32_t>(index / 2));
      texts.emplace_back(static_cast<unsigned>(code - first), text);
    }
    int map = file_.reserve();
    compressor_.compress(toUnicode(texts, ByteSpace), compressed_);
    file_.writeStream(map, "/Filter /FlateDecode", compressed_);
    file_.write(boxObjects_[k],
                "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1200 720]"
                " /FontMatrix [.001 0 0 .001 0 0] /CharProcs << " +
                    procs + ">> /Encoding << /Type /Encoding /Differences [0 " + differences +
                    "] >> /FirstChar 0 /LastChar " + std::to_string(last - first - 1) + " /Widths [" +
                    widths + "] /ToUnicode " + std::to_string(map) + " 0 R /Resources << >> >>");
  }
}

// The outline's entries in a row under its root; 0 when there are none.
// The pages' list, a piece at a time: a document of many sheets never holds it whole. Answers the
// hash of its references, which goes into the document's ID.
std::uint64_t PdfDocument::writePageList() {
  constexpr std::size_t PieceSize = 1 << 16;
  file_.begin(pages_);
  std::string piece = "<< /Type /Pages /Kids [";
  std::uint64_t hash = fnv({});
  for (int page = 0; page < pageCount_; ++page) {
    const std::size_t from = piece.size();
    appendInteger(piece, pageObject(page + 1));
    piece += " 0 R ";
    hash = fnv(std::string_view(piece).substr(from), hash);
    if (piece.size() >= PieceSize) file_.append(std::exchange(piece, {}));
  }
  piece += "] /Count ";
  appendInteger(piece, pageCount_);
  piece += " >>";
  file_.append(piece);
  file_.end();
  return hash;
}

int PdfDocument::writeOutline() {
  std::vector<OutlineEntry> entries;
  for (const OutlineEntry& entry : outline_) {
    if (entry.page >= 1 && entry.page <= pageCount_) entries.push_back(entry);
  }
  if (entries.empty()) return 0;
  int root = file_.reserve();
  std::vector<int> numbers;
  for (std::size_t i = 0; i < entries.size(); ++i) numbers.push_back(file_.reserve());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string item = "<< /Title ";
    appendTextString(item, entries[i].title);
    item += " /Parent " + std::to_string(root) + " 0 R";
    if (i > 0) item += " /Prev " + std::to_string(numbers[i - 1]) + " 0 R";
    if (i + 1 < entries.size()) item += " /Next " + std::to_string(numbers[i + 1]) + " 0 R";
    item += " /Dest [" + std::to_string(pageObject(entries[i].page)) + " 0 R /XYZ 0 ";
    appendNumber(item, entries[i].top);
    item += " 0] >>";
    file_.write(numbers[i], item);
  }
  file_.write(root, "<< /Type /Outlines /First " + std::to_string(numbers.front()) + " 0 R /Last " +
                        std::to_string(numbers.back()) + " 0 R /Count " + std::to_string(numbers.size()) +
                        " >>");
  return root;
}

bool PdfDocument::finish(std::string& error) {
  if (abandoned_) return true;
  if (pageCount_ == 0 && !sheets_.holding()) endPage();
  writeSheets(0);
  file_.closeObjects();
  std::string fonts;
  for (std::size_t f = 0; f < faces_.size(); ++f) {
    Face& face = faces_[f];
    if (!face.shown()) continue;
    face.object = file_.reserve();
    writeFont(face);
    fonts += "/F" + std::to_string(f) + " " + std::to_string(face.object) + " 0 R ";
  }
  writeBoxFonts();
  for (std::size_t k = 0; k < boxObjects_.size(); ++k)
    fonts += "/B" + std::to_string(k) + " " + std::to_string(boxObjects_[k]) + " 0 R ";
  file_.write(resources_, "<< /Font << " + fonts + ">> >>");
  const std::uint64_t pages = writePageList();
  int outline = writeOutline();
  std::vector<std::string> sections;
  for (const OutlineEntry& entry : outline_) sections.push_back(entry.title);
  const std::string structure = structure_.finish(file_, sections, language_);
  file_.write(catalog_,
              "<< /Type /Catalog /Pages " + std::to_string(pages_) + " 0 R" +
                  (outline == 0 ? std::string()
                                : " /Outlines " + std::to_string(outline) + " 0 R /PageMode /UseOutlines") +
                  structure + " >>");
  std::string info = "<< /Creator ";
  appendTextString(info, creator_);
  info += " /Producer ";
  appendTextString(info, creator_);
  if (!title_.empty()) {
    info += " /Title ";
    appendTextString(info, title_);
  }
  info += " /CreationDate (" + date_ + ") /ModDate (" + date_ + ") >>";
  file_.write(info_, info);
  std::uint64_t hash = fnv(info, pages);
  if (file_.finish(catalog_, info_, hex(hash, 16) + hex(fnv(fonts, hash), 16))) return true;
  error = "Error writing the output.";
  return false;
}

}  // namespace

std::unique_ptr<Document> createPdfDocument(ByteSink& output, double width, double height,
                                            std::optional<std::int64_t> documentTime,
                                            const std::string& creator, std::string& error) {
  std::optional<std::vector<Face>> faces = openMonospaceFaces<Face>(error);
  if (!faces) return nullptr;
  const FontMetrics metrics = faceMetrics((*faces)[0].face, (*faces)[0].upem);
  std::int64_t now = documentTime ? *documentTime : static_cast<std::int64_t>(std::time(nullptr));
  return std::make_unique<PdfDocument>(output, metrics, std::move(*faces), width, height, pdfDate(now),
                                       creator);
}

}  // namespace vellip

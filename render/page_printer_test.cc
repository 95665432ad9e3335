#include "render/page_printer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "text/cp437.h"

namespace vellip {
namespace {

constexpr PaperSize A4Paper{72 / 25.4 * 210, 72 / 25.4 * 297}, LetterPaper{612, 792};

// The font grows until one direction is full; the row spacing (1.15 to 1.3) and the narrowing of
// the glyphs (to 0.85) then fill the other as far as they go.
TEST(SheetLayout, TheSheetFillsThePrintableAreaWithinTheLimitsOfItsRowsAndGlyphs) {
  struct Case {
    PaperSize paper;
    PageLimits sheet;
    double pageWidth, fontSize, rowHeight, horizontalScale;
  } cases[] = {
      {A4Paper, {160, 67}, 841.89, 6.990, 1.15, 1},      // two columns of 80 and a heading: on its side
      {LetterPaper, {160, 67}, 792, 7.207, 1.15, 1},     // the side margins stay
      {A4Paper, {80, 200}, 595.28, 3.414, 1.15, 1},      // a long narrow sheet stands upright
      {A4Paper, {200, 60}, 841.89, 7.672, 1.170, 0.85},  // narrowed and spaced: full both ways
      {A4Paper, {250, 40}, 841.89, 6.138, 1.3, 0.85},    // both at their limits: room above and below
      {A4Paper, {1, 1}, 595.28, 682.780, 1.15, 1},       // one cell
  };
  for (const Case& c : cases) {
    SheetLayout layout = layOutSheet(c.paper, c.sheet, 0.602);
    SCOPED_TRACE(c.sheet.columns);
    EXPECT_NEAR(layout.pageWidth, c.pageWidth, 0.01);
    EXPECT_NEAR(layout.fontSize, c.fontSize, 0.001);
    EXPECT_NEAR(layout.rowHeight / layout.fontSize, c.rowHeight, 0.001);
    EXPECT_NEAR(layout.horizontalScale, c.horizontalScale, 0.001);
    EXPECT_NEAR(layout.cellWidth, layout.fontSize * 0.602 * layout.horizontalScale, 1e-9);
    // Inside the margins, touching them on one side at least, centred.
    double right = layout.left + c.sheet.columns * layout.cellWidth;
    double bottom = layout.top + c.sheet.rows * layout.rowHeight;
    EXPECT_GE(layout.left, MarginPoints - 1e-6);
    EXPECT_GE(layout.top, MarginPoints - 1e-6);
    EXPECT_NEAR(layout.left, layout.pageWidth - right, 1e-6);
    EXPECT_NEAR(layout.top, layout.pageHeight - bottom, 1e-6);
    EXPECT_NEAR(std::min(layout.left, layout.top), MarginPoints, 1e-6);
  }
}

PagePrinterSetup smallSetup(DocumentFormat format) {
  return {format, A4Paper, PrinterLanguage::Escp, TextEncoding::Cp437, {20, 3}, 1700000000};
}

// An output whose every write fails, as a full disk's does.
class FullOutput final : public ByteSink {
 public:
  bool write(std::string_view) override { return false; }
  bool close(std::string&) override { return true; }
};

TEST(PagePrinter, AFailedWriteFailsTheWritesAndTheClose) {
  FullOutput full;
  std::string error;
  auto printer = PagePrinter::open(full, smallSetup(DocumentFormat::Pdf), error);
  ASSERT_TRUE(printer) << error;
  std::string sheet = "text\r\n\f";
  bool failed = false;
  for (int i = 0; i < 2000 && !failed; ++i) failed = !printer->write(sheet);  // until the document writes
  EXPECT_TRUE(failed);
  EXPECT_FALSE(printer->close(error));
  EXPECT_EQ(error, "Error writing the output.");
}

TEST(PagePrinter, PostScriptTakesTheDocumentTime) {
  StringSink out;
  std::string error;
  auto printer = PagePrinter::open(out, smallSetup(DocumentFormat::PostScript), error);
  ASSERT_TRUE(printer) << error;
  printer->write("ab\r\n\f");
  EXPECT_TRUE(printer->close(error)) << error;
  const std::string& ps = out.bytes;
  EXPECT_TRUE(ps.starts_with("%!PS-Adobe-3.0\n")) << ps.substr(0, 40);
  EXPECT_NE(ps.find("\n%%CreationDate: Tue Nov 14 22:13:20 2023\n"), std::string::npos) << ps.substr(0, 200);
  EXPECT_NE(ps.find("%%Pages: 1\n"), std::string::npos);
}

// The document's title is the setup's, as the run named it: the files that start mark the outline
// alone.
TEST(PagePrinter, TheTitleIsTheSetups) {
  testing::TempDir dir;
  for (const std::string title : {"notes.txt and 1 more", ""}) {
    StringSink out;
    std::string error;
    PagePrinterSetup setup = smallSetup(DocumentFormat::Pdf);
    setup.title = title;
    auto printer = PagePrinter::open(out, setup, error);
    ASSERT_TRUE(printer) << error;
    for (const char* name : {"a.txt", "b.txt"}) {
      printer->fileStarts(name);
      printer->write("ab\r\n\f");
    }
    EXPECT_TRUE(printer->close(error)) << error;
    auto info = testing::runProgram("/usr/bin/pdfinfo", {.args = {dir.write("out.pdf", out.bytes)}});
    const std::size_t at = info.out.find("Title:");
    if (title.empty()) {
      EXPECT_EQ(at, std::string::npos) << info.out;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << info.out;
    EXPECT_EQ(info.out.substr(at, info.out.find('\n', at) - at), "Title:           " + title);
  }
}

TEST(Document, DejaVuSansMonoHoldsEveryCodePage437Glyph) {
  StringSink nowhere;
  std::string error;
  auto document = Document::create(nowhere, DocumentFormat::Pdf, 100, 100, {}, "", error);
  ASSERT_TRUE(document) << error;
  EXPECT_NEAR(document->metrics().advance, 0.602, 0.001);
  for (int b = 1; b < 256; ++b) {
    for (FontWeight weight : {FontWeight::Regular, FontWeight::Bold}) {
      GlyphRef glyph = document->glyph(weight, cp437ToUnicode(static_cast<std::uint8_t>(b)));
      EXPECT_EQ(glyph.font, weight == FontWeight::Bold ? 1 : 0) << b;
      EXPECT_NE(glyph.index, 0u) << b;
    }
  }
  std::string ignored;
  document->finish(ignored);
}

TEST(PagePrinter, CharactersTheFontLacksComeFromAFallbackFont) {
  testing::TempDir dir;
  StringSink out;
  std::string error;
  PagePrinterSetup setup = smallSetup(DocumentFormat::Pdf);
  setup.encoding = TextEncoding::Utf8;
  auto printer = PagePrinter::open(out, setup, error);
  ASSERT_TRUE(printer) << error;
  // A smiling face is in DejaVu Sans, not in the monospaced face; a crab only in Symbola, which
  // outlines it in black: fontconfig would rather offer a colour emoji font where one is installed.
  printer->write("a \xf0\x9f\x98\x80 b \xf0\x9f\xa6\x80\r\n\f");
  EXPECT_TRUE(printer->close(error)) << error;
  std::string path = dir.write("out.pdf", out.bytes);
  auto fonts = testing::runProgram("/usr/bin/pdffonts", {.args = {path}});
  EXPECT_NE(fonts.out.find("+DejaVuSans "), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("+DejaVuSansMono "), std::string::npos) << fonts.out;
  EXPECT_NE(fonts.out.find("+Symbola "), std::string::npos) << fonts.out;
  auto text = testing::runProgram("/usr/bin/pdftotext", {.args = {"-layout", path, "-"}});
  EXPECT_NE(text.out.find("\xf0\x9f\x98\x80 b \xf0\x9f\xa6\x80"), std::string::npos)
      << text.out;  // searchable, drawn over its cells
  // The face is wide: it covers two cells, so that b stands five cells after a.
  auto boxes = testing::runProgram("/usr/bin/pdftotext", {.args = {"-bbox", path, "-"}});
  auto left = [&](const std::string& word) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(boxes.out, m,
                                  std::regex("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>" + word + "<")))
        << boxes.out;
    return m.empty() ? std::pair{0.0, 0.0} : std::pair{std::stod(m[1]), std::stod(m[2])};
  };
  auto [aLeft, aRight] = left("a");
  EXPECT_NEAR(left("b").first - aLeft, 5 * (aRight - aLeft), 0.05) << boxes.out;
}

}  // namespace
}  // namespace vellip

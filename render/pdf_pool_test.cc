// Sheets drawn and deflated on a pool: the same bytes for any number of
// threads, the sheets in their order, and no thread for a run of one sheet.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/work_pool.h"
#include "render/page_printer.h"
#include "testing/pdf_tools.h"
#include "testing/run_program.h"
#include "testing/saved_variables.h"
#include "testing/temp_dir.h"
#include "text/utf8.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::tool;

// Seventy sheets of every kind of cell (wide, from a fallback font, a box, bold, underlined,
// slanted, coloured, overstruck), every other sheet with characters of its own, two columns a
// sheet, all of them and a range of them, as PDF and as PostScript (also with the contents, drawn
// on the composing thread after the sheets handed over): the same file for one thread and for
// many, which qpdf or ghostscript takes.
TEST(SheetsOnAPool, TheBytesAreTheSameForAnyNumberOfThreads) {
  testing::TempDir dir;
  const std::string cells = readFile(std::string(VELLIP_SOURCE_DIR) + "/render/testdata/every_cell.txt");
  std::string text;
  for (int column = 1; column <= 140; ++column) {
    text += "column " + std::to_string(column) + " ";
    // Characters first shown on this sheet: a glyph of the font, a fallback's, one no font has.
    // A sheet without any shows only glyphs whose codes earlier sheets have given.
    if (column % 4 == 1)
      for (char32_t c : {U'\u0100', U'\u4e00', U'\U000FFF00'})
        appendUtf8(text, c + static_cast<char32_t>(column));
    text += "\n" + cells + "\f";
  }
  dir.write("every.txt", text);
  struct Case {
    std::string format;
    std::vector<std::string> range;
    std::string pages;
  } cases[] = {{"pdf", {}, "70"},
               {"pdf", {"--first=5", "--last=61"}, "57"},
               {"ps", {}, "70"},
               {"ps", {"--contents"}, "71"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + " " + c.pages);
    const std::string name = "every." + c.format;
    std::string alone;
    for (const std::string threads : {"1", "2", "3", "8"}) {
      std::vector<std::string> args{"--print", "--sgr", "--overwrite", "-o", name, "every.txt"};
      args.insert(args.end() - 1, c.range.begin(), c.range.end());
      auto run = testing::runVellip(
          {.args = args,
           .env = {"PAPERSIZE=a4", "SOURCE_DATE_EPOCH=1700000000", "VELLIP_THREADS=" + threads},
           .directory = dir.path()});
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string document = readFile(dir / name);
      if (threads == "1") {
        alone = document;
        if (c.format == "ps") {
          tool("ps2pdf", {dir / name, dir / "every.pdf"});
        } else {
          tool("qpdf", {"--check", dir / name});
        }
        EXPECT_EQ(testing::rowWith(tool("pdfinfo", {dir / "every.pdf"}), "Pages:"),
                  "Pages:           " + c.pages);
        continue;
      }
      EXPECT_TRUE(document == alone) << threads << " threads";
    }
  }
}

// The pages' dictionaries and elements are gathered 32 pages to an object stream: 70 pages (of
// two columns each) in three, each page's dictionary among them, found through the cross-reference
// stream.
TEST(SheetsOnAPool, ThePagesSmallObjectsShareObjectStreams) {
  testing::TempDir dir;
  std::string text;
  for (int column = 1; column <= 140; ++column) text += "column " + std::to_string(column) + "\f";
  dir.write("pages.txt", text);
  auto run = testing::runVellip({.args = {"--print", "-o", "pages.pdf", "pages.txt"},
                                 .env = {"PAPERSIZE=a4", "SOURCE_DATE_EPOCH=1700000000"},
                                 .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  tool("qpdf", {"--check", dir / "pages.pdf"});
  std::set<std::string> streams;
  std::map<int, std::string> places;
  std::istringstream xref(tool("qpdf", {"--show-xref", dir / "pages.pdf"}));
  for (std::string line; std::getline(xref, line);) {
    const std::size_t in = line.find("compressed; stream = ");
    places[std::stoi(line)] =
        in == std::string::npos ? "" : line.substr(in + 21, line.find(',', in) - in - 21);
    if (in != std::string::npos) streams.insert(places[std::stoi(line)]);
  }
  EXPECT_EQ(streams.size(), 3u);
  std::istringstream pages(tool("qpdf", {"--show-pages", dir / "pages.pdf"}));
  int count = 0;
  for (std::string line; std::getline(pages, line);) {
    if (line.rfind("page ", 0) != 0) continue;
    ++count;
    const int object = std::stoi(line.substr(line.find(':') + 2));
    EXPECT_NE(places[object], "") << line;
  }
  EXPECT_EQ(count, 70);
}

std::string pdfOfPages(int pages) {
  StringSink out;
  std::string error;
  PagePrinterSetup setup{DocumentFormat::Pdf, {595.28, 841.89}, PrinterLanguage::Escp,
                         TextEncoding::Cp437, {20, 3},          1700000000};
  auto printer = PagePrinter::open(out, setup, error);
  EXPECT_TRUE(printer) << error;
  if (!printer) return {};
  for (int page = 1; page <= pages; ++page) printer->write("sheet " + std::to_string(page) + "\r\n\f");
  EXPECT_TRUE(printer->close(error)) << error;
  return out.bytes;
}

// Two thousand sheets of a line each, far more than the pool holds at once, come out in their
// order; a document of one sheet starts no thread, one of two starts the pool's.
TEST(SheetsOnAPool, ManyTinySheetsKeepTheirOrderAndOneSheetStartsNoThread) {
  testing::SavedVariables saved{"VELLIP_THREADS"};
  setenv("VELLIP_THREADS", "8", 1);
  testing::TempDir dir;
  const std::string path = dir.write("tiny.pdf", pdfOfPages(2000));
  tool("qpdf", {"--check", path});
  std::string expected;
  for (int page = 1; page <= 2000; ++page) expected += "sheet " + std::to_string(page) + "\n\n\f";
  const std::string got = tool("pdftotext", {path, "-"});
  EXPECT_TRUE(got == expected) << got.substr(0, 80);

  const unsigned started = WorkPool::threadsStarted();
  pdfOfPages(1);
  EXPECT_EQ(WorkPool::threadsStarted(), started);
  pdfOfPages(2);
  EXPECT_EQ(WorkPool::threadsStarted(), started + 8);
}

}  // namespace
}  // namespace vellip

// End-to-end runs of "vellip --print" into PDF and PostScript, checked with the tools people check
// such files with: qpdf, pdfinfo, pdffonts, pdftotext.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "testing/pdf_tools.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"
#include "text/utf8.h"

namespace vellip {
namespace {

using testing::numberedLines;
using testing::readFile;
using testing::runProgram;
using testing::runVellip;
using testing::TempDir;
using testing::tool;

class PageOutput : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("a.txt", numberedLines(150)); }
  // A run of a.txt on A4 paper, unless `env` says otherwise ("NAME" alone unsets it).
  testing::ProgramResult print(std::vector<std::string> options, std::vector<std::string> env = {}) {
    env.insert(env.begin(), "PAPERSIZE=a4");
    std::vector<std::string> args{"--print", "--divider=10"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("a.txt");
    return runVellip({.args = args, .env = env, .directory = dir.path()});
  }
  TempDir dir;
};

TEST_F(PageOutput, APdfOfTheSheetsPassesTheFieldsTools) {
  auto run = print({"-o", "out.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string pdf = dir / "out.pdf";
  tool("qpdf", {"--check", pdf});
  std::string info = tool("pdfinfo", {pdf});
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;  // 150 lines, 132 a sheet
  EXPECT_NE(info.find("Page size:       841.89 x 595.276 pts (A4)"), std::string::npos) << info;
  std::string fonts = tool("pdffonts", {pdf});
  EXPECT_NE(fonts.find("+DejaVuSansMono "), std::string::npos) << fonts;  // a subset: a tag before its name
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;              // embedded, subset, with Unicode
  // Both columns of a row on one line, the heading above them with the file's name and sheet; the
  // divider is drawn, not text.
  std::string text = tool("pdftotext", {"-layout", "-f", "1", "-l", "1", pdf, "-"});
  EXPECT_NE(text.find("a.txt"), std::string::npos) << text;
  EXPECT_NE(text.find("sheet 1"), std::string::npos) << text;
  EXPECT_EQ(text.find('|'), std::string::npos) << text;
  for (const char* row : {"line 1 ", "line 66 "}) {
    std::size_t at = text.find(std::string("\n") + row);
    ASSERT_NE(at, std::string::npos) << row << text;
    std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(row == std::string("line 1 ") ? " line 67" : " line 132"), std::string::npos) << line;
  }
  // The second sheet holds the rest.
  EXPECT_NE(tool("pdftotext", {"-layout", "-f", "2", "-l", "2", pdf, "-"}).find("line 150"),
            std::string::npos);
}

// A UTF-8 file reaches the page printer as its characters: accents and box drawing come back from
// the PDF's text in their columns, and the heading names the file as it is.
TEST_F(PageOutput, Utf8TextShowsItsCharactersInTheirColumns) {
  std::string text;
  for (int i = 1; i <= 66; ++i)
    text += i == 1 ? "caf\u00e9 \u250c\u2500\u2510 na\u00efve\n" : "plain " + std::to_string(i) + "\n";
  text += "r\u00e9sum\u00e9 \u2514\u2500\u2518\nright\n";
  dir.write("r\u00e9sum\u00e9.txt", text);
  auto run = runVellip(
      {.args = {"--print", "--divider=10", "-o", "u.pdf", "r\u00e9sum\u00e9.txt"}, .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string layout = tool("pdftotext", {"-layout", dir / "u.pdf", "-"});
  EXPECT_NE(layout.find("r\u00e9sum\u00e9.txt, filed "), std::string::npos) << layout;
  auto line = [&](const std::string& start) {
    std::size_t at = layout.find(start);
    EXPECT_NE(at, std::string::npos) << start << layout;
    if (at == std::string::npos) return std::string();
    std::size_t begin = layout.rfind('\n', at) + 1;
    return layout.substr(begin, layout.find('\n', at) - begin);
  };
  // Where the right column starts on a row, counted in characters.
  auto start = [](const std::string& row, const std::string& word) {
    std::size_t at = row.find(word);
    return at == std::string::npos ? -1 : textWidth(row.substr(0, at));
  };
  std::string accents = line("caf\u00e9 \u250c\u2500\u2510 na\u00efve"), plain = line("plain 2");
  EXPECT_EQ(start(accents, "r\u00e9sum\u00e9 \u2514\u2500\u2518"), start(plain, "right")) << accents << "\n"
                                                                                          << plain;
  EXPECT_GT(start(plain, "right"), 7) << plain;
}

// The x where a word starts on the page, from pdftotext's boxes; -1 when it is not there.
double wordLeft(const std::string& boxes, const std::string& word) {
  std::smatch m;
  if (!std::regex_search(boxes, m, std::regex("xMin=\"([0-9.]+)\"[^>]*>" + word + "<"))) return -1;
  return std::stod(m[1]);
}

// With DejaVu alone, Thai and CJK have no glyph: each character is a box of its cells, the rest of
// its row stays where it belongs, and the text still reads as the characters.
TEST_F(PageOutput, ACharacterNoFontDrawsIsABoxOfItsCells) {
  dir.write("fonts.conf",
            "<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
            "<cachedir>" +
                dir / "cache" + "</cachedir></fontconfig>\n");
  dir.write("a.txt",
            "Thai |\u0e01\u0e02\u0e03\u0e04| one\nThai |abcd| two\n\u4e2d\u6587 |\u4e2d\u6587| three\n"
            "abcd |abcd| four\n");
  ASSERT_EQ(print({"-o", "box.pdf"}, {"FONTCONFIG_FILE=" + dir / "fonts.conf"}).status, 0);
  std::string fonts = tool("pdffonts", {dir / "box.pdf"});
  EXPECT_EQ(fonts.find("WenQuanYi"), std::string::npos) << fonts;
  std::string boxes = tool("pdftotext", {"-bbox", dir / "box.pdf", "-"});
  EXPECT_GT(wordLeft(boxes, "one"), 0) << boxes;
  EXPECT_NEAR(wordLeft(boxes, "one"), wordLeft(boxes, "two"), 0.05) << boxes;
  EXPECT_GT(wordLeft(boxes, "three"), 0) << boxes;
  EXPECT_NEAR(wordLeft(boxes, "three"), wordLeft(boxes, "four"), 0.05) << boxes;
  for (const std::string& text : {tool("pdftotext", {"-layout", dir / "box.pdf", "-"}),
                                  tool("mutool", {"draw", "-F", "txt", dir / "box.pdf"})}) {
    EXPECT_NE(text.find("Thai |\u0e01\u0e02\u0e03\u0e04| one"), std::string::npos) << text;
    EXPECT_NE(text.find("\u4e2d\u6587 |\u4e2d\u6587| three"), std::string::npos) << text;
  }
}

// The text of a sheet reads as it was written: the heading, then down the first column, then the
// next, with each line's leading blanks; CJK and accented words are found as typed.
TEST_F(PageOutput, TheTextReadsDownEachColumnInTurn) {
  std::string text;
  for (int i = 1; i <= 132; ++i) text += (i % 2 == 0 ? "    line " : "line ") + std::to_string(i) + "\n";
  // Ideographs that share their glyph with a Kangxi radical, and accents.
  dir.write("a.txt", "\u4e00\u4eba\u5927\u5c71\u65e5\u6587 caf\u00e9 na\u00efve \u00c9t\u00e9\n" + text);
  ASSERT_EQ(print({"-o", "cols.pdf"}).status, 0);
  std::string mupdf = tool("mutool", {"draw", "-F", "txt", dir / "cols.pdf", "1"});
  std::string poppler = tool("pdftotext", {"-f", "1", "-l", "1", dir / "cols.pdf", "-"});
  std::string layout = tool("pdftotext", {"-layout", "-f", "1", "-l", "1", dir / "cols.pdf", "-"});
  auto at = [](const std::string& in, const std::string& line) {
    std::size_t found = in.find("\n" + line + "\n");
    EXPECT_NE(found, std::string::npos) << line << "\n" << in;
    return found;
  };
  EXPECT_LT(mupdf.find("a.txt, filed "),
            at(mupdf, "\u4e00\u4eba\u5927\u5c71\u65e5\u6587 caf\u00e9 na\u00efve \u00c9t\u00e9"));
  EXPECT_LT(at(mupdf, "line 1"), at(mupdf, "    line 2"));
  EXPECT_LT(at(mupdf, "    line 64"), at(mupdf, "line 65"));  // the last line of the first column
  EXPECT_LT(at(mupdf, "line 65"), at(mupdf, "    line 66"));  // the first of the second
  EXPECT_LT(at(mupdf, "    line 66"), at(mupdf, "line 67"));
  EXPECT_LT(at(poppler, "line 65"), at(poppler, "line 66"));
  EXPECT_LT(at(poppler, "line 1"), at(poppler, "line 2"));
  EXPECT_NE(layout.find("\n    line 2 "), std::string::npos) << layout;
  for (const std::string* in : {&mupdf, &poppler, &layout}) {
    EXPECT_NE(in->find("\u4e00\u4eba\u5927\u5c71\u65e5\u6587"), std::string::npos) << *in;
    EXPECT_NE(in->find("caf\u00e9 na\u00efve \u00c9t\u00e9"), std::string::npos) << *in;
  }
}

// Hundreds of glyphs of one font, far past the codes of a byte, each read back as its character by
// both readers, whichever page shows it first.
TEST_F(PageOutput, EveryGlyphOfAFontReadsAsItsCharacter) {
  std::vector<std::string> lines;
  std::string text;
  for (char32_t first : {U'\u00c0', U'\u0100', U'\u0128', U'\u0150', U'\u0391', U'\u0410', U'\u0438'}) {
    std::string line;
    for (char32_t c = first; c < first + 40; ++c)
      if (c != U'\u03a2') appendUtf8(line, c);
    lines.push_back(line);
  }
  for (std::size_t i = lines.size(); i-- > 0;) text += lines[i] + "\n\f";
  dir.write("a.txt", text);
  ASSERT_EQ(print({"-o", "glyphs.pdf"}).status, 0);
  for (const std::string& read : {tool("pdftotext", {dir / "glyphs.pdf", "-"}),
                                  tool("mutool", {"draw", "-F", "txt", dir / "glyphs.pdf"})}) {
    for (const std::string& line : lines)
      EXPECT_NE(read.find(line), std::string::npos) << line << "\n" << read;
  }
}

// The outline leads to the first sheet of each file; the title names the files, the creator
// the program.
TEST_F(PageOutput, TheOutlineAndTheTitleNameTheFiles) {
  dir.write("b.txt", "short\n");
  dir.write("c.txt", "short\n");
  auto run =
      runVellip({.args = {"--print", "-o", "files.pdf", "a.txt", "b.txt", "c.txt"}, .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string outline = tool("mutool", {"show", dir / "files.pdf", "outline"});
  EXPECT_NE(outline.find("\"a.txt\"\t#page=1&"), std::string::npos) << outline;
  // a.txt takes two sheets, and the files after it follow on its second.
  EXPECT_NE(outline.find("\"b.txt\"\t#page=2&"), std::string::npos) << outline;
  EXPECT_NE(outline.find("\"c.txt\"\t#page=2&"), std::string::npos) << outline;
  std::string info = tool("pdfinfo", {dir / "files.pdf"});
  EXPECT_NE(info.find("Title:           a.txt and 2 more\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         VELLIP 3.1\n"), std::string::npos) << info;
  ASSERT_EQ(print({"-o", "one.pdf"}).status, 0);
  EXPECT_NE(tool("pdfinfo", {dir / "one.pdf"}).find("Title:           a.txt\n"), std::string::npos);
  // The first file as the outline names it, with its directory.
  dir.write("sub/d.txt", "short\n");
  ASSERT_EQ(
      runVellip({.args = {"--print", "-o", "sub.pdf", "sub/d.txt", "b.txt"}, .directory = dir.path()}).status,
      0);
  EXPECT_NE(tool("pdfinfo", {dir / "sub.pdf"}).find("Title:           sub/d.txt and 1 more\n"),
            std::string::npos);

  // A title given is the document's, and standard input's name in the outline too.
  auto titled = runVellip({.args = {"--print", "-o", "titled.pdf", "--title=Build log", "b.txt", "-"},
                           .input = "from a pipe\n",
                           .directory = dir.path()});
  ASSERT_EQ(titled.status, 0) << titled.err;
  EXPECT_NE(tool("pdfinfo", {dir / "titled.pdf"}).find("Title:           Build log\n"), std::string::npos);
  outline = tool("mutool", {"show", dir / "titled.pdf", "outline"});
  EXPECT_NE(outline.find("\"b.txt\"\t#page=1&"), std::string::npos) << outline;
  EXPECT_NE(outline.find("\"Build log\"\t#page=1&"), std::string::npos) << outline;
}

// A title's control bytes would reach the terminal of whoever lists the document (pdfinfo, an
// outline): the title and the outline show them as the headings do.
TEST_F(PageOutput, TheTitleAndTheOutlineShowControlBytesVisibly) {
  const std::string name = "n\033[2Jame.txt";
  dir.write(name, "short\n");
  auto run = runVellip({.args = {"--print", "-o", "named.pdf", name}, .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(tool("pdfinfo", {dir / "named.pdf"}).find("Title:           n^[[2Jame.txt\n"), std::string::npos);
  std::string outline = tool("mutool", {"show", dir / "named.pdf", "outline"});
  EXPECT_NE(outline.find("\"n^[[2Jame.txt\"\t#page=1&"), std::string::npos) << outline;
  ASSERT_EQ(print({"-o", "titled.pdf", "--title=x\033]0;owned\a\033[2Jy", "-"}).status, 0);
  std::string info = tool("pdfinfo", {dir / "titled.pdf"});
  EXPECT_NE(info.find("Title:           x^[]0;owned^G^[[2Jy\n"), std::string::npos) << info;
  outline = tool("mutool", {"show", dir / "titled.pdf", "outline"});
  EXPECT_NE(outline.find("\"x^[]0;owned^G^[[2Jy\"\t#page=1&"), std::string::npos) << outline;
  for (const std::string& shown : {info, outline})
    EXPECT_EQ(shown.find_first_of("\033\a"), std::string::npos);
}

// The document's box holds every page's, and lies on the paper: a first page of a short line
// is narrower than the full pages after it.
TEST_F(PageOutput, ThePostScriptDocumentsBoxHoldsEveryPage) {
  dir.write("short.txt", "a\n");
  for (const char* option : {"--option=0", "--option=4"}) {  // landscape, and upright
    SCOPED_TRACE(option);
    auto run = runVellip({.args = {"--print", "--overwrite", option, "--start-files=sheet", "-o", "boxes.ps",
                                   "short.txt", "a.txt"},
                          .env = {"PAPERSIZE=a4"},
                          .directory = dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string ps = readFile(dir / "boxes.ps");
    auto box = [](const std::smatch& m) {
      return std::vector<int>{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    };
    const std::regex document("\n%%BoundingBox: (\\d+) (\\d+) (\\d+) (\\d+)\n"),
        page("\n%%PageBoundingBox: (\\d+) (\\d+) (\\d+) (\\d+)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ps, m, document)) << ps.substr(0, 600);
    const std::vector<int> whole = box(m);
    EXPECT_NE(ps.find("\n%%DocumentMedia: A4 595 842 "), std::string::npos);
    EXPECT_TRUE(whole[0] >= 0 && whole[1] >= 0 && whole[2] <= 595 && whole[3] <= 842) << ps.substr(0, 600);
    int pages = 0;
    for (auto it = std::sregex_iterator(ps.begin(), ps.end(), page); it != std::sregex_iterator();
         ++it, ++pages) {
      const std::vector<int> one = box(*it);
      EXPECT_TRUE(whole[0] <= one[0] && whole[1] <= one[1] && whole[2] >= one[2] && whole[3] >= one[3])
          << it->str();
    }
    EXPECT_GE(pages, 2);
  }
}

// The divider stands in the middle of its gutter: as far from the end of a full row of the left
// column as from the start of the right one.
TEST_F(PageOutput, TheDividerIsCentredInItsGutter) {
  dir.write("a.txt", std::string(200, 'x') + "\n" + numberedLines(140));
  ASSERT_EQ(print({"-o", "divider.pdf"}).status, 0);
  std::string trace = tool("mutool", {"draw", "-F", "trace", dir / "divider.pdf", "1"});
  std::smatch m;
  // The first stroke of the divider, a path of four corners.
  ASSERT_TRUE(
      std::regex_search(trace, m,
                        std::regex("<fill_path [^>]*transform=\"1 0 0 1 0 0\">\\s*"
                                   "<moveto x=\"([0-9.]+)\"[^>]*>\\s*<lineto x=\"([0-9.]+)\"[^>]*>\\s*"
                                   "<lineto x=\"([0-9.]+)\"")))
      << trace.substr(0, 2000);
  double centre = (std::stod(m[1]) + std::stod(m[3])) / 2;
  std::string boxes = tool("pdftotext", {"-bbox", "-f", "1", "-l", "1", dir / "divider.pdf", "-"});
  ASSERT_TRUE(std::regex_search(boxes, m, std::regex("xMax=\"([0-9.]+)\"[^>]*>xxxxxxxxxx")));
  double leftEnd = std::stod(m[1]), rightStart = -1;
  // The right column's rows start with "line", as the left column's do after the x's.
  const std::regex line("xMin=\"([0-9.]+)\"[^>]*>line<");
  for (auto word = std::sregex_iterator(boxes.begin(), boxes.end(), line); word != std::sregex_iterator();
       ++word) {
    if (std::stod((*word)[1]) > centre) {
      rightStart = std::stod((*word)[1]);
      break;
    }
  }
  ASSERT_GT(rightStart, 0) << boxes;
  EXPECT_GT(centre, leftEnd) << boxes;
  EXPECT_NEAR(centre - leftEnd, rightStart - centre, 0.1) << leftEnd << " " << centre << " " << rightStart;
}

// A heading wider than the sheet loses the left of its path on pages, whole characters of it, never
// its name, dates or sheet number; a printer gets it whole. Paths of several lengths, so that the
// cut falls at every byte of a character somewhere.
TEST_F(PageOutput, ALongPathsHeadingFitsItsPage) {
  std::string path = "tree/", made = dir / "tree";
  ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
  for (int depth = 1; depth <= 17; ++depth) {
    std::string folder = "\u6587\u4ef6r\u00e9" + std::to_string(depth);
    path += folder + "/";
    made += "/" + folder;
    ASSERT_EQ(mkdir(made.c_str(), 0700), 0);
    if (depth < 12) continue;  // shorter paths fit
    SCOPED_TRACE(depth);
    dir.write(path + "notes.txt", "text\n");
    auto run = runVellip(
        {.args = {"--print", "--overwrite", "-o", "long.pdf", path + "notes.txt"}, .directory = dir.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string layout = tool("pdftotext", {"-layout", dir / "long.pdf", "-"});
    std::string heading = layout.substr(0, layout.find('\n'));
    heading.erase(0, heading.find_first_not_of(' '));  // right-aligned: a blank when a wide character went
    EXPECT_TRUE(heading.ends_with("sheet 1")) << heading;
    ASSERT_TRUE(heading.starts_with("...")) << heading;
    std::string rest = heading.substr(3, heading.find(", filed ") - 3);
    EXPECT_TRUE((path + "notes.txt").ends_with(rest)) << heading;
    EXPECT_TRUE(rest.ends_with("/" + folder + "/notes.txt")) << heading;
  }
  auto raw = runVellip({.args = {"--print", "-o", "long.prn", path + "notes.txt"}, .directory = dir.path()});
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_NE(readFile(dir / "long.prn").find(utf8ToCp437(path + "notes.txt, filed ")), std::string::npos);
}

TEST_F(PageOutput, TheNameOrTheFormatOptionChoosesTheOutput) {
  struct Case {
    std::vector<std::string> options;
    std::string output, starts;
  } cases[] = {
      {{"-o", "a.PDF"}, "a.PDF", "%PDF-"},
      {{"-o", "a.ps"}, "a.ps", "%!PS-Adobe"},
      {{"--format=ps", "-o", "b.pdf"}, "b.pdf", "%!PS-Adobe"},
      {{"--format=pdf", "-o", "b.prn"}, "b.prn", "%PDF-"},
      {{"--format=raw", "-o", "c.pdf"}, "c.pdf", "\x1B@\x1B!"},
  };
  for (const Case& c : cases) {
    auto run = print(c.options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(readFile(dir / c.output).starts_with(c.starts)) << c.output;
  }
  auto letter = print({"--paper=letter", "-o", "l.pdf"});
  EXPECT_EQ(letter.status, 0) << letter.err;
  EXPECT_NE(tool("pdfinfo", {dir / "l.pdf"}).find("792 x 612 pts (letter)"), std::string::npos);
  EXPECT_EQ(print({"--format=png", "-o", "x"}).status, 2);
  EXPECT_EQ(print({"--paper=a3x", "-o", "x"}).status, 2);
  // To standard output, as the format option asks.
  auto piped = print({"--format=pdf", "-o", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out.starts_with("%PDF-")) << piped.out.substr(0, 20);
}

// PostScript carries its fonts as Type 42 subsets and its text by glyph name: more than 256
// different characters (past one encoding of the font), a character from a fallback font and a
// character no font has all come back from ghostscript's text as they were written.
TEST_F(PageOutput, PostScriptEmbedsType42FontsAndReadsAsItsText) {
  std::vector<char32_t> characters;
  for (auto [from, to] :
       {std::pair{U'\u0391', U'\u03A2'}, {0x3A3, 0x3AA}, {0x410, 0x450}, {0x100, 0x180}, {0x1E00, 0x1E60}})
    for (char32_t c = from; c < to; ++c) characters.push_back(c);  // Greek, Cyrillic, Latin Extended
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (i % 40 == 0) rows.emplace_back();
    appendUtf8(rows.back(), characters[i]);
  }
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  text += "kanji \u6f22\u5b57 box \U000F0000 end\n";
  dir.write("many.txt", text);
  auto run = runVellip(
      {.args = {"--print", "-o", "many.ps", "many.txt"}, .env = {"PAPERSIZE=a4"}, .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string ps = readFile(dir / "many.ps");
  EXPECT_NE(ps.find("/FontType 42 def"), std::string::npos);
  EXPECT_NE(ps.find("/F0_1 "), std::string::npos);  // a second encoding of the regular face
  tool("ps2pdf", {dir / "many.ps", dir / "many.pdf"});
  std::string fonts = tool("pdffonts", {dir / "many.pdf"});
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  std::string shown = tool("pdftotext", {dir / "many.pdf", "-"});
  std::string flat;
  for (char c : shown)
    if (c != '\n' && c != ' ') flat.push_back(c);
  for (const std::string& row : rows) EXPECT_NE(flat.find(row), std::string::npos) << row << "\n" << shown;
  EXPECT_NE(shown.find("kanji \u6f22\u5b57 box"), std::string::npos) << shown;
}

// A landscape sheet in PostScript lies turned on upright paper, so that a printer whose A4 paper
// is fixed upright (ghostscript's -dFIXEDMEDIA) prints the whole of it.
TEST_F(PageOutput, ALandscapeSheetInPostScriptLiesTurnedOnUprightPaper) {
  ASSERT_EQ(print({"-o", "wide.ps"}).status, 0);
  std::string ps = readFile(dir / "wide.ps");
  EXPECT_NE(ps.find("%%DocumentMedia: A4 595 842 "), std::string::npos) << ps.substr(0, 400);
  EXPECT_NE(ps.find("%%PageOrientation: Landscape"), std::string::npos);
  tool("ps2pdf", {"-sPAPERSIZE=a4", "-dFIXEDMEDIA", dir / "wide.ps", dir / "printed.pdf"});
  std::string text = tool("pdftotext", {"-layout", "-f", "1", "-l", "1", dir / "printed.pdf", "-"});
  EXPECT_NE(text.find(", sheet 1"), std::string::npos) << text;  // the heading's end, right on the sheet
  for (const char* row : {"line 1 ", "line 66 "}) {
    std::size_t at = text.find(std::string("\n") + row);
    ASSERT_NE(at, std::string::npos) << row << text;
    std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    EXPECT_NE(line.find(row == std::string("line 1 ") ? "line 67" : "line 132"), std::string::npos) << line;
  }
}

// A run that sends no sheet (an empty file, a first sheet past the end) writes no document: an
// existing file is left as it was, none is made, standard output gets nothing; raw bytes to a file
// are the reset and setup codes as always.
TEST_F(PageOutput, ARunOfNoSheetsWritesNoDocument) {
  dir.write("empty.txt", "");
  dir.write("old.pdf", "the old document");
  for (const std::vector<std::string>& sheets : {std::vector<std::string>{}, {"--first=3"}}) {
    const std::string file = sheets.empty() ? "empty.txt" : "a.txt";
    auto run = [&](std::vector<std::string> options) {
      options.insert(options.begin(), sheets.begin(), sheets.end());
      options.insert(options.begin(), "--print");
      options.push_back(file);
      return runVellip({.args = options, .directory = dir.path()});
    };
    SCOPED_TRACE(file);
    EXPECT_EQ(run({"--overwrite", "-o", "old.pdf"}).status, 0);
    EXPECT_EQ(readFile(dir / "old.pdf"), "the old document");
    EXPECT_EQ(run({"-o", "new.ps"}).status, 0);
    struct stat st {};
    EXPECT_NE(stat((dir / "new.ps").c_str(), &st), 0);
    auto piped = run({"--format=pdf", "-o", "-"});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(run({"--overwrite", "-o", "codes.prn"}).status, 0);
    EXPECT_EQ(readFile(dir / "codes.prn"),
              "\x1B@\x1B!\x05\x1B"
              "3!\x1B@");  // reset, setup, reset
  }
}

// The paper of a document: --paper, else PAPERSIZE, else the system's paper file (PAPERCONF stands
// for /etc/papersize), else the locale's.
TEST_F(PageOutput, TheOptionThenPapersizeThenTheSystemThenTheLocaleChooseThePaper) {
  dir.write("papersize", "# the system's paper\nlegal\n");
  const std::string none = "PAPERCONF=" + dir / "none", system = "PAPERCONF=" + dir / "papersize";
  struct Case {
    std::vector<std::string> options, env;
    std::string size;
  } cases[] = {
      {{"--paper=A5"}, {"PAPERSIZE=letter", system}, "595.276 x 419.528 pts"},
      {{}, {"PAPERSIZE=letter", system}, "792 x 612 pts (letter)"},
      {{}, {"PAPERSIZE", system}, "1008 x 612 pts"},  // legal
      {{}, {"PAPERSIZE", none, "LC_ALL=", "LC_PAPER=C"}, "841.89 x 595.276 pts (A4)"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.size);
    c.options.insert(c.options.end(), {"--overwrite", "-o", "out.pdf"});
    ASSERT_EQ(print(c.options, c.env).status, 0);
    EXPECT_NE(tool("pdfinfo", {dir / "out.pdf"}).find(c.size), std::string::npos);
  }
  auto made = runProgram("/usr/bin/localedef", {.args = {"-i", "en_US", "-f", "UTF-8", dir / "en_US.UTF-8"}});
  if (made.status != 0) GTEST_SKIP() << "no en_US locale source to build from: " << made.err;
  ASSERT_EQ(print({"--overwrite", "-o", "out.pdf"},
                  {"PAPERSIZE", none, "LOCPATH=" + dir.path(), "LC_ALL=", "LC_PAPER=en_US.UTF-8"})
                .status,
            0);
  EXPECT_NE(tool("pdfinfo", {dir / "out.pdf"}).find("792 x 612 pts (letter)"), std::string::npos);
}

// libfaketime, which sets the clock of the program it is loaded into; empty when not installed.
std::string fakeTimeLibrary() {
  std::error_code error;
  for (const auto& lib : std::filesystem::directory_iterator("/usr/lib", error)) {
    const std::filesystem::path library = lib.path() / "faketime/libfaketime.so.1";
    if (std::filesystem::exists(library, error)) return library;
  }
  return "";
}

// Runs ten years apart, by the clock libfaketime gives them (the files' own times left as they
// are): with SOURCE_DATE_EPOCH their bytes are the same, without it the printed date tells the
// clocks apart.
TEST_F(PageOutput, SourceDateEpochMakesTheSameBytesEveryRun) {
  const std::string fakeTime = fakeTimeLibrary();
  if (fakeTime.empty()) GTEST_SKIP() << "libfaketime is not installed";
  const char* sanitizer = std::getenv("ASAN_OPTIONS");  // which would have its runtime loaded first
  const std::string sanitizerOptions =
      std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
  const char* names[] = {"r.pdf", "r.ps", "r.prn"};
  auto printAll = [&](const std::string& now, std::vector<std::string> env, std::string* bytes) {
    env.insert(env.end(), {"LD_PRELOAD=" + fakeTime, "FAKETIME=@" + now, "NO_FAKE_STAT=1",
                           "FAKETIME_DONT_FAKE_MONOTONIC=1", sanitizerOptions});
    for (int i = 0; i < 3; ++i) {
      auto run = print({"--overwrite", "-o", names[i]}, env);
      ASSERT_EQ(run.status, 0) << run.err;
      bytes[i] = readFile(dir / names[i]);
    }
  };
  std::string first[3], second[3], undated[2][3];
  printAll("2031-01-01 10:00:00", {}, undated[0]);
  printAll("2041-01-01 10:00:00", {}, undated[1]);
  ASSERT_TRUE(undated[0][2] != undated[1][2]) << "the runs did not get the clocks asked for";
  printAll("2031-01-01 10:00:00", {"SOURCE_DATE_EPOCH=1700000000"}, first);
  printAll("2041-01-01 10:00:00", {"SOURCE_DATE_EPOCH=1700000000"}, second);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(first[i] == second[i]) << names[i];
  EXPECT_NE(readFile(dir / "r.prn").find("printed 11/14/23 22:13:20"), std::string::npos);
  std::string info = tool("pdfinfo", {dir / "r.pdf"});
  EXPECT_NE(info.find("CreationDate:    Tue Nov 14 22:13:20 2023 UTC"), std::string::npos) << info;
}

// The calendar's functions give a year of four digits up to the end of 9999: a SOURCE_DATE_EPOCH
// past it is refused before anything is written, the last second of 9999 dates the document.
TEST_F(PageOutput, ASourceDateEpochPastTheYear9999IsRefused) {
  for (const char* undated : {"253402300800", "67768036191676799", "99999999999999999999"}) {
    auto run = print({"-o", "late.pdf"}, {std::string("SOURCE_DATE_EPOCH=") + undated});
    EXPECT_EQ(run.status, 2) << undated;
    EXPECT_EQ(run.err, std::string("vellip: SOURCE_DATE_EPOCH takes seconds from 0 to 253402300799 "
                                   "(9999-12-31 23:59:59 UTC): ") +
                           undated + "\nTry 'vellip --help' for more information.\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "late.pdf"));
  }
  ASSERT_EQ(print({"-o", "last.pdf"}, {"SOURCE_DATE_EPOCH=253402300799", "TZ=UTC"}).status, 0);
  EXPECT_NE(tool("pdfinfo", {dir / "last.pdf"}).find("CreationDate:    Fri Dec 31 23:59:59 9999 UTC"),
            std::string::npos);
  EXPECT_NE(tool("pdftotext", {dir / "last.pdf", "-"}).find("printed 12/31/99 23:59:59"), std::string::npos);
}

TEST_F(PageOutput, TheFilesOwnCodesChangeTheLook) {
  // Replaces the numbered lines from SetUp. ESC E and ESC F turn bold on and off, ESC - 1 and ESC
  // - 0 underlining; the text found below must hold the words without any of these codes.
  dir.write("a.txt", "plain \033Ebold\033F \033-1under\033-0\n");
  auto run = print({"-o", "look.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string fonts = tool("pdffonts", {dir / "look.pdf"});
  EXPECT_NE(fonts.find("+DejaVuSansMono-Bold "), std::string::npos) << fonts;
  std::string text = tool("pdftotext", {"-layout", dir / "look.pdf", "-"});
  EXPECT_NE(text.find("plain bold under"), std::string::npos) << text;
}

// A page of every kind of cell (wide, from a fallback font, a box, bold, underlined, slanted,
// coloured, combined and struck) reads as the cairo build's page read, through both readers, with
// each glyph where cairo placed it (its boxes to within the 0.015 point it rounded them by).
TEST_F(PageOutput, APageOfEveryKindOfCellReadsAndStandsAsTheCairoBuildsDid) {
  const std::string data = std::string(VELLIP_SOURCE_DIR) + "/render/testdata/every_cell";
  dir.write("every.txt", readFile(data + ".txt"));
  auto run = runVellip({.args = {"--print", "--no-headings", "--sgr", "-o", "every.pdf", "every.txt"},
                        .env = {"PAPERSIZE=a4", "SOURCE_DATE_EPOCH=1700000000"},
                        .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pdf = dir / "every.pdf";
  tool("qpdf", {"--check", pdf});
  // Run after run, the same bytes: the fonts' subsets, their tags and codes, the document's ID.
  auto again = runVellip({.args = {"--print", "--no-headings", "--sgr", "-o", "again.pdf", "every.txt"},
                          .env = {"PAPERSIZE=a4", "SOURCE_DATE_EPOCH=1700000000"},
                          .directory = dir.path()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(readFile(pdf) == readFile(dir / "again.pdf"));
  EXPECT_EQ(tool("pdftotext", {"-layout", pdf, "-"}), readFile(data + ".layout"));
  struct Placed {
    double x, y;
    std::string text;
  };
  auto placed = [](const std::string& lines) {
    std::vector<Placed> glyphs;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      std::size_t first = line.find(' '), second = line.find(' ', first + 1);
      glyphs.push_back({std::stod(line.substr(0, first)),
                        std::stod(line.substr(first + 1, second - first - 1)), line.substr(second + 1)});
    }
    return glyphs;
  };
  std::string trace = tool("mutool", {"draw", "-F", "trace", pdf, "1"}), ours;
  const std::regex glyph("<g unicode=\"([^\"]*)\" glyph=\"[^\"]*\" x=\"([^\"]*)\" y=\"([^\"]*)\"");
  for (auto g = std::sregex_iterator(trace.begin(), trace.end(), glyph); g != std::sregex_iterator(); ++g)
    ours += (*g)[2].str() + " " + (*g)[3].str() + " " + (*g)[1].str() + "\n";
  std::vector<Placed> expected = placed(readFile(data + ".glyphs")), got = placed(ours);
  ASSERT_EQ(got.size(), expected.size()) << ours;
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(got[i].text, expected[i].text) << i;
    EXPECT_NEAR(got[i].x, expected[i].x, 0.015) << i;
    EXPECT_NEAR(got[i].y, expected[i].y, 0.001) << i;
  }
}

TEST_F(PageOutput, ANumberedListingMarksItsSplitRowsWithTheArrow) {
  dir.write("a.txt", "short\n" + std::string(100, 'x') + "\n");
  auto run = print({"-o", "list.pdf", "--no-headings", "--line-numbers"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string text = tool("pdftotext", {"-layout", dir / "list.pdf", "-"});
  EXPECT_NE(text.find("   1 short"), std::string::npos) << text;
  EXPECT_NE(text.find("   2 " + std::string(74, 'x')), std::string::npos) << text;
  const std::size_t mark = text.find("\u21AA");  // the continuation row: the mark, then the rest
  ASSERT_NE(mark, std::string::npos) << text;
  EXPECT_EQ(text.find(" " + std::string(26, 'x') + "\n", mark), text.find(" x", mark)) << text;
}

// Output of git log --color: the looks take no position and are drawn; --no-sgr prints the bytes.
TEST_F(PageOutput, TerminalColoursAreDrawn) {
  dir.write("a.txt",
            "\x1B[33mcommit 7e50885\x1B[m\nAuthor: \x1B[1mA\x1B[m\n\n    \x1B[31;1m-old\x1B[m "
            "\x1B[32m+new\x1B[m\n");
  auto run = print({"-o", "log.pdf", "--no-headings"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pdf = dir / "log.pdf";
  std::string text = tool("pdftotext", {"-layout", pdf, "-"});
  EXPECT_NE(text.find("commit 7e50885\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    -old +new\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("33m"), std::string::npos) << text;
  EXPECT_NE(tool("pdffonts", {pdf}).find("+DejaVuSansMono-Bold "), std::string::npos);
  // The colours of the text as mutool traces them: yellow, red, green and the black of the rest.
  std::string trace = tool("mutool", {"draw", "-F", "trace", pdf, "1"});
  for (const char* colour :
       {R"(color=".6 .45 0")", R"(color=".75 0 0")", R"(color="0 .5 0")", R"(color="0 0 0")"})
    EXPECT_NE(trace.find(std::string("<fill_text colorspace=\"DeviceRGB\" ") + colour), std::string::npos)
        << colour;
  auto bytes = print({"-o", "bytes.pdf", "--no-headings", "--no-sgr"});
  ASSERT_EQ(bytes.status, 0) << bytes.err;
  EXPECT_NE(tool("pdftotext", {"-layout", dir / "bytes.pdf", "-"}).find("33mcommit"), std::string::npos);
}

TEST_F(PageOutput, PclOptionsAreReadByTheirOwnGrammar) {
  auto run = print({"--option=5", "-o", "lj.pdf"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string text = tool("pdftotext", {"-layout", "-f", "1", "-l", "1", dir / "lj.pdf", "-"});
  EXPECT_EQ(text.find("&l1o"), std::string::npos) << text;  // the setup codes never print
  EXPECT_EQ(text.find("16.66h"), std::string::npos) << text;
  // Without this, an empty page would pass the two checks above.
  EXPECT_NE(text.find("line 1 "), std::string::npos) << text;
}

// A text's own PCL codes reach the page printer as they reach a printer, with terminal looks read:
// the stroke weight draws bold, the symbol set prints nothing.
TEST_F(PageOutput, PrinterCodesInTheTextAreReadByTheirGrammar) {
  dir.write("a.txt", "\x1B(8Uplain \x1B(s3Bbold\x1B(s0B end\n");
  auto run = print({"--option=5", "-o", "codes.pdf", "--no-headings", "--sgr"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pdf = dir / "codes.pdf";
  std::string text = tool("pdftotext", {"-layout", pdf, "-"});
  EXPECT_NE(text.find("plain bold end"), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("()38BU"), std::string::npos) << text;
  EXPECT_NE(tool("pdffonts", {pdf}).find("+DejaVuSansMono-Bold "), std::string::npos);
}

TEST_F(PageOutput, AMissingFontOrAFullDiskIsAnError) {
  // A configuration that names no font directory leaves fontconfig nothing to find.
  dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  auto noFont = print({"-o", "out.pdf"}, {"FONTCONFIG_FILE=" + dir / "fonts.conf"});
  EXPECT_EQ(noFont.status, 1);
  EXPECT_EQ(noFont.err,
            "vellip: The font DejaVu Sans Mono cannot be found: install the package fonts-dejavu-core.\n");
  struct stat st {};
  EXPECT_NE(stat((dir / "out.pdf").c_str(), &st), 0);  // nothing was made

  // Writes to /dev/full fail with ENOSPC. Comparing the whole error text also shows that the
  // failure is reported once, though both the page printer and the output are closed after it.
  auto full = print({"--format=pdf", "-o", "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vellip: Error writing the output: No space left on device\n");
}

// A stop signal while the sheets go out: the pages drawn so far are a valid document.
TEST_F(PageOutput, AStopSignalEndsAValidDocument) {
  dir.write("big.txt", numberedLines(300000));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open before there is a writer, and O_CLOEXEC keeps the program
  // from inheriting a read end of its own FIFO.
  int fifo = open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(VELLIP_BINARY, "vellip", "--print", "--format=pdf", "-o", "fifo", "big.txt", nullptr);
    _exit(127);
  }
  std::string out;
  // Taking some output first puts the signal in the middle of the run: the rest is far more than a
  // pipe holds, so the program waits for the reader.
  bool read = testing::readFifo(fifo, out, 200000);
  // Without output, SIGKILL makes sure that waitpid below returns.
  kill(pid, read ? SIGTERM : SIGKILL);
  // The FIFO has to be drained after the signal too, as the program still writes the end of the
  // document and would block on a full pipe.
  read = read && testing::readFifo(fifo, out, std::string::npos);
  close(fifo);
  int status = 0;
  waitpid(pid, &status, 0);
  // Asserted only after the child is reaped and the FIFO closed, so that a failure leaves neither
  // behind.
  ASSERT_TRUE(read);
  ASSERT_TRUE(WIFEXITED(status));
  // The program handles the signal and exits by itself with 143; a death by the signal would fail
  // WIFEXITED.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  std::string pdf = dir.write("stopped.pdf", out);
  tool("qpdf", {"--check", pdf});
  std::string info = tool("pdfinfo", {pdf});
  std::size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  int count = std::stoi(info.substr(pages + 6));
  EXPECT_GE(count, 1);
  // 300000 / 132 is 2272 in whole numbers, while the complete file needs 2273 sheets.
  EXPECT_LT(count, 300000 / 132);  // the run stopped before the end of the file
}

// Files that share a sheet in a PDF: each one's label, a rule with its name in bold, stands before
// its first line; the heading counts the sheets and the footer's row is the body's last.
TEST_F(PageOutput, FileLabelsNameEachFileOfASheetInThePdf) {
  dir.write("b.txt", "bravo\n");
  auto run = runVellip({.args = {"--print", "--divider=10", "--sheet-count", "--footer=\t\t%N %s", "-o",
                                 "two.pdf", "a.txt", "b.txt"},
                        .env = {"PAPERSIZE=a4", "SOURCE_DATE_EPOCH=1700000000", "TZ=UTC"},
                        .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = tool("pdftotext", {"-layout", dir / "two.pdf", "-"});
  const std::string first = testing::rowWith(text, "a.txt  ");
  EXPECT_EQ(first.find("\u2500\u2500\u2500 a.txt  "), 0u) << text;
  EXPECT_NE(first.find("line 65"), std::string::npos) << first;  // the label took a row of the column
  EXPECT_NE(text.find("line 1 "), std::string::npos);
  // b's label after a's last line, before b's first.
  const std::size_t second = text.find("\u2500\u2500\u2500 b.txt  ");
  EXPECT_LT(text.find("line 150"), second) << text;
  EXPECT_LT(second, text.find("bravo")) << text;
  EXPECT_NE(text.find("b.txt, filed "), std::string::npos) << text;
  EXPECT_NE(text.find("sheet 1 of 2"), std::string::npos) << text;
  EXPECT_NE(text.find("sheet 2 of 2"), std::string::npos) << text;
  EXPECT_NE(text.find("b.txt 2\n"), std::string::npos) << text;  // the footer
  EXPECT_NE(tool("pdffonts", {dir / "two.pdf"}).find("Bold"), std::string::npos);
  // Without labels, the first row is a's first line.
  run = runVellip({.args = {"--print", "--file-labels=off", "-o", "off.pdf", "a.txt", "b.txt"},
                   .env = {"PAPERSIZE=a4"},
                   .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(tool("pdftotext", {dir / "off.pdf", "-"}).find("\u2500"), std::string::npos);
}

}  // namespace
}  // namespace vellip

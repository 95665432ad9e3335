// End-to-end runs of highlighted listings: the PDF's faces and colours as mutool traces them, a
// raw printer's bytes, the print server's filter, and a program without its module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "highlight/highlight_module.h"
#include "testing/pdf_tools.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::readFile;
using testing::runProgram;
using testing::runVellip;
using testing::TempDir;
using testing::tool;

constexpr const char* Source =
    "#include <cstdio>\n"
    "// Prints the answer, and a comment long enough to be split across two rows of its column here.\n"
    "int main() {\n"
    "  return 42;\n"
    "}\n";

// The text drawn in each face, with its colour: "Bold .4 .4 .4" for the bold face in grey.
struct DrawnText {
  std::string face, colour, text;
};

std::string unescaped(const std::string& character) {
  for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}})
    if (character == entity) return c;
  return character;
}

std::vector<DrawnText> drawnTexts(const std::string& pdf) {
  const std::string trace = tool("mutool", {"draw", "-F", "trace", pdf, "1"});
  std::vector<DrawnText> texts;
  std::string colour;
  auto attribute = [&](std::size_t at, const std::string& name) {
    const std::size_t from = trace.find(name + "=\"", at) + name.size() + 2;
    return trace.substr(from, trace.find('"', from) - from);
  };
  for (std::size_t at = 0; (at = trace.find('<', at)) != std::string::npos; ++at) {
    if (trace.compare(at, 10, "<fill_text") == 0) colour = attribute(at, "color");
    if (trace.compare(at, 5, "<span") == 0) {
      const std::string font = attribute(at, "font");
      texts.push_back({font.substr(font.find('+') + 1), colour, ""});
    }
    if (trace.compare(at, 3, "<g ") == 0 && !texts.empty())
      texts.back().text += unescaped(attribute(at, "unicode"));
  }
  return texts;
}

// Every text drawn in a face and colour, run after run.
std::string textIn(const std::vector<DrawnText>& texts, const std::string& face, const std::string& colour) {
  std::string all;
  for (const DrawnText& t : texts)
    if (t.face == face && t.colour == colour) all += t.text + "|";
  return all;
}

// A word in ESC/P's bold codes.
std::string bold(const std::string& word) {
  return std::string("\x1B") + 'E' + word + "\x1B" + 'F';
}

class HighlightedListing : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("main.cc", Source); }
  testing::ProgramResult print(std::vector<std::string> options) {
    std::vector<std::string> args{"--print", "--no-headings"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("main.cc");
    return runVellip({.args = args, .env = {"PAPERSIZE=a4"}, .directory = dir.path()});
  }
  TempDir dir;
};

// Keywords and the preprocessor line in the bold face, the comment in the oblique one in dark
// grey on both of its rows; the text layer reads as the source, as it does without highlighting.
TEST_F(HighlightedListing, APdfDrawsKeywordsBoldAndCommentsObliqueInGrey) {
  auto run = print({"--option=4", "-o", "main.pdf"});  // three narrow columns: the comment is split
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string pdf = dir / "main.pdf";
  const std::vector<DrawnText> texts = drawnTexts(pdf);
  const std::string bold = textIn(texts, "DejaVuSansMono-Bold", "0 0 0");
  for (const char* word : {"#include |", "int |", "return |"})  // a blank after a word takes its face
    EXPECT_NE(bold.find(word), std::string::npos) << bold;
  const std::string grey = textIn(texts, "DejaVuSansMono-Oblique", ".4 .4 .4");
  EXPECT_NE(grey.find("// Prints the answer,"), std::string::npos) << grey;
  EXPECT_NE(grey.find("two rows of its column here."), std::string::npos) << grey;  // the split's second row
  const std::string plain = textIn(texts, "DejaVuSansMono", "0 0 0");
  EXPECT_NE(plain.find("<cstdio>"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("return"), std::string::npos) << plain;
  EXPECT_NE(tool("pdffonts", {pdf}).find("+DejaVuSansMono-Oblique "), std::string::npos);

  const std::string text = tool("pdftotext", {"-layout", pdf, "-"});
  EXPECT_NE(text.find("  return 42;"), std::string::npos) << text;
  ASSERT_EQ(print({"--option=4", "--highlight=off", "-o", "plain.pdf"}).status, 0);
  EXPECT_EQ(tool("pdftotext", {"-layout", dir / "plain.pdf", "-"}), text);
  EXPECT_EQ(tool("pdffonts", {dir / "plain.pdf"}).find("Oblique"), std::string::npos);
}

// A raw printer gets the option's bold codes around the keywords when asked, and nothing else
// changes; by default its bytes are those of a run without highlighting.
TEST_F(HighlightedListing, ARawPrinterGetsBoldCodesOnlyWhenAsked) {
  auto plain = print({"-o", "-", "--highlight=off"});
  auto byDefault = print({"-o", "-"});
  auto mono = print({"-o", "-", "--highlight=mono", "--line-numbers"});
  auto plainNumbered = print({"-o", "-", "--line-numbers"});
  ASSERT_EQ(mono.status, 0) << mono.err;
  EXPECT_EQ(byDefault.out, plain.out);
  EXPECT_NE(mono.out.find("   4   " + bold("return") + " 42;"), std::string::npos) << mono.out;
  EXPECT_NE(mono.out.find(bold("#include ") + "<cstdio>"), std::string::npos) << mono.out;
  std::string stripped = mono.out;
  for (const std::string& code : {bold("").substr(0, 2), bold("").substr(2)})
    for (std::size_t at; (at = stripped.find(code)) != std::string::npos;) stripped.erase(at, code.size());
  EXPECT_EQ(stripped, plainNumbered.out);
  // PCL's own codes for bold.
  auto pcl = print({"-o", "-", "--highlight=mono", "--option=5"});
  EXPECT_NE(pcl.out.find("\x1B(s3Breturn\x1B(s0B 42;"), std::string::npos) << pcl.out;
}

// Without its module beside it the program says so once and prints the file plain.
TEST_F(HighlightedListing, WithoutTheModuleTheFilesPrintPlainWithOneMessage) {
  const TempDir alone;
  const std::string program = alone / "vellip";
  std::filesystem::copy_file(VELLIP_BINARY, program);
  dir.write("other.cc", Source);
  auto run = runProgram(
      program, {.args = {"--print", "--no-headings", "-o", "-", "--highlight=mono", "main.cc", "other.cc"},
                .directory = dir.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("vellip: Can't highlight the files (") + HighlightModuleFile +
                         " is not installed); they print plain.\n");
  auto plain = runVellip(
      {.args = {"--print", "--no-headings", "-o", "-", "main.cc", "other.cc"}, .directory = dir.path()});
  EXPECT_EQ(run.out, plain.out);
  auto list = runProgram(program, {.args = {"--list-languages"}});
  EXPECT_EQ(list.status, 1);
  auto plainText = runProgram(
      program, {.args = {"--print", "-o", "a.pdf", "main.cc", "--language=none"}, .directory = dir.path()});
  EXPECT_EQ(plainText.err, "");  // a run that highlights nothing never asks for it
}

// A Ctrl-Z ends a highlighted file's text as it ends a plain one's, told at its byte in the file.
TEST_F(HighlightedListing, TextLeftOutIsToldAtTheFilesOwnBytes) {
  dir.write("main.cc", std::string(Source) + "\x1A and more");
  const std::string notice = "vellip: main.cc: its text ends at the Ctrl-Z at byte " +
                             std::to_string(std::string(Source).size()) +
                             "; the 9 bytes after it are not printed.\n";
  EXPECT_EQ(print({"-o", "a.pdf"}).err, notice);
  EXPECT_EQ(print({"-o", "a.prn", "--highlight=mono"}).err, notice);
  dir.write("other.cc", "int x;\n");  // read ahead while main.cc is read
  auto two = runVellip({.args = {"--print", "-o", "b.pdf", "main.cc", "other.cc"}, .directory = dir.path()});
  EXPECT_EQ(two.err, notice);
}

TEST_F(HighlightedListing, TheLanguagesAreListedAndChosenByName) {
  auto list = runVellip({.args = {"--list-languages"}});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("\nC++ "), std::string::npos);
  EXPECT_NE(list.out.find("*.cc"), std::string::npos);
  EXPECT_NE(list.out.find("\nPython "), std::string::npos);
  // A file without a name that tells: the language given, or its first line.
  dir.write("script", "if true; then exit; fi\n");
  auto given = runVellip(
      {.args = {"--print", "--highlight=mono", "--no-headings", "-o", "-", "--language=BASH", "script"},
       .directory = dir.path()});
  EXPECT_NE(given.out.find(bold("if") + " true" + bold(";") + " " + bold("then")), std::string::npos)
      << given.out;
  dir.write("script", "#!/bin/sh\nif true; then exit; fi\n");
  auto byFirstLine = runVellip({.args = {"--print", "--highlight=mono", "--no-headings", "-o", "-", "script"},
                                .directory = dir.path()});
  EXPECT_NE(byFirstLine.out.find(bold("if") + " true"), std::string::npos) << byFirstLine.out;
  auto input = runVellip({.args = {"--print", "--highlight=mono", "--no-headings", "-o", "-", "-"},
                          .input = "#!/bin/sh\nif true; then exit; fi\n",
                          .directory = dir.path()});
  EXPECT_EQ(input.out, byFirstLine.out);
}

// The print server's filter highlights a job that asks prettyprint, in the language of its type.
TEST_F(HighlightedListing, TheFilterHighlightsAPrettyPrintJobByItsType) {
  dir.write("job", Source);
  auto filter = [&](const std::string& options, const std::string& type) {
    auto run = runProgram(VELLIP_FILTER_BINARY, {.args = {"1", "ann", "main", "1", options, "job"},
                                                 .env = {"CONTENT_TYPE=" + type, "PAPERSIZE=a4"},
                                                 .directory = dir.path()});
    EXPECT_TRUE(run.out.starts_with("%PDF-")) << run.err;
    return textIn(drawnTexts(dir.write("job.pdf", run.out)), "DejaVuSansMono-Bold", "0 0 0");
  };
  EXPECT_NE(filter("prettyprint", "text/x-c++src").find("return |"), std::string::npos);
  EXPECT_EQ(filter("", "text/x-c++src").find("return"), std::string::npos);  // as the server's text filter
  EXPECT_EQ(filter("prettyprint", "text/plain").find("return"), std::string::npos);
  EXPECT_NE(filter("vellip-language=c++", "text/plain").find("return |"), std::string::npos);
  EXPECT_EQ(filter("prettyprint vellip-highlight=off", "text/x-c++src").find("return"), std::string::npos);
}

}  // namespace
}  // namespace vellip

#include "highlight/highlighter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "highlight/run_highlighter.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::TempDir;

constexpr const char* Bold = "\x1B[0;1m";
constexpr const char* Comment = "\x1B[0;3;90m";
constexpr const char* Plain = "\x1B[0m";

const HighlightModule& module() {
  std::string problem;
  const HighlightModule* loaded = highlightModule(problem);
  EXPECT_NE(loaded, nullptr) << problem;
  return *loaded;
}

// The whole text of a file as the highlighter hands it out.
std::string highlighted(const std::string& text, const std::string& path, const std::string& setting = "",
                        HighlightStyle style = HighlightStyle::Mono) {
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  const Languages languages(module());
  HighlightedText out(
      in, [&] { return &languages; }, setting, path, style);
  std::string read;
  char block[7];  // small reads, so that the lines are handed out in pieces
  for (std::size_t got; (got = out.read(block, sizeof block)) > 0;) read.append(block, got);
  std::fclose(in);
  return read;
}

TEST(Highlighter, TheLanguageComesFromTheSettingTheNameOrTheFirstLine) {
  const Languages languages(module());
  const struct {
    const char* setting;
    const char* path;
    const char* firstLine;
    const char* language;
  } cases[] = {
      {"", "engine/print_job.cc", "", "C++"},
      {"", "include/stdio.h", "", "C++"},  // KSyntaxHighlighting's choice for headers
      {"", "src/Makefile", "", "Makefile"},
      {"", "CMakeLists.txt", "", "CMake"},
      {"", "tool.py", "", "Python"},
      {"", "notes.txt", "", ""},
      {"", "configure", "#!/bin/sh", "Bash"},
      {"", "run", "#! /usr/bin/env python3", "Python"},
      {"", "run", "#!/usr/bin/env -S perl -w", "Perl"},
      {"", "", "#!/usr/bin/python3.11", "Python"},  // standard input
      {"", "", "int main() {}", ""},
      {"python", "main.cc", "", "Python"},  // the setting, in any case, for every file
      {"NONE", "main.cc", "#!/bin/sh", ""},
      {"no such language", "main.cc", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.firstLine + " " + c.setting);
    EXPECT_EQ(chooseLanguage(languages, c.setting, c.path, c.firstLine), c.language);
  }
}

// Only files that may be highlighted load the module: those the patterns or a #! name.
TEST(Highlighter, OnlyANameOrAFirstLineOrTheSettingMayHighlight) {
  EXPECT_TRUE(mayHighlight("", "a/b/main.cc", ""));
  EXPECT_TRUE(mayHighlight("", "Makefile", ""));
  EXPECT_TRUE(mayHighlight("", "x.tar.cmake.in", ""));
  EXPECT_TRUE(mayHighlight("", "run", "#!"));
  EXPECT_TRUE(mayHighlight("c++", "notes.txt", ""));
  EXPECT_FALSE(mayHighlight("", "notes.txt", ""));
  EXPECT_FALSE(mayHighlight("", "", "plain text"));
  EXPECT_FALSE(mayHighlight("none", "main.cc", "#!/bin/sh"));
}

// Black and white: keywords, control flow, types, preprocessor lines and attributes bold; the
// comments italic in dark grey; the rest plain.
TEST(Highlighter, TheMonoTableMakesKindsBoldOrItalicGrey) {
  const TextLook bold{.bold = true}, grey{.italic = true, .colour = 8}, plain{};
  const struct {
    HighlightKind kind;
    TextLook look;
  } cases[] = {
      {HighlightKind::Keyword, bold},       {HighlightKind::ControlFlow, bold},
      {HighlightKind::DataType, bold},      {HighlightKind::Preprocessor, bold},
      {HighlightKind::Attribute, bold},     {HighlightKind::Comment, grey},
      {HighlightKind::Documentation, grey}, {HighlightKind::CommentVar, grey},
      {HighlightKind::String, plain},       {HighlightKind::DecVal, plain},
      {HighlightKind::Normal, plain},       {HighlightKind::Function, plain},
      {HighlightKind::Operator, plain},     {HighlightKind::Import, plain},
  };
  for (const auto& c : cases) EXPECT_EQ(monoLook(c.kind), c.look) << static_cast<int>(c.kind);
  const LookRgb drawn = lookOnPaper(8);
  EXPECT_LE(drawn.red, 0.6);  // at least 40 % black: it reads on a laser printer
  EXPECT_EQ(drawn.red, drawn.green);
  EXPECT_EQ(drawn.green, drawn.blue);
}

TEST(Highlighter, TokensGetTheirLooksAndEveryByteStays) {
  const std::string source = "#include <cstdio>\n\tint x = 0; // the end\nreturn \"\xE9t\xE9\";";
  // The file an #include names is plain, as the rest of what the kinds leave.
  EXPECT_EQ(highlighted(source, "a.cc"), std::string(Bold) + "#include " + Plain + "<cstdio>\n\t" + Bold +
                                             "int" + Plain + " x = 0; " + Comment + "// the end" + Plain +
                                             "\n" + Bold + "return" + Plain + " \"\xE9t\xE9\";");
  // In colour, the theme's colours as the nearest terminal colours; bold and italic as it has them.
  const std::string coloured = highlighted("// note\nint x;\n", "a.cc", "", HighlightStyle::Colour);
  EXPECT_NE(coloured.find("note"), std::string::npos);
  EXPECT_NE(coloured, highlighted("// note\nint x;\n", "a.cc"));
  EXPECT_EQ(coloured.find("\x1B[0;1mint"), std::string::npos) << coloured;
}

// What is not highlighted comes out byte for byte: no language, the file's own terminal looks, and
// from a line with an ESC or a Ctrl-Z on.
TEST(Highlighter, TextWithoutALanguageOrWithItsOwnLooksStaysAsItIs) {
  const std::string longLine(200000, 'x');
  const std::string ownLooks = "\x1B[1mbold\x1B[0m\nint x;\n";
  for (const std::string& text : {std::string("int x;\n") + longLine, ownLooks, std::string()})
    EXPECT_EQ(highlighted(text, "notes.txt"), text);
  EXPECT_EQ(highlighted(ownLooks, "a.cc"), ownLooks);
  EXPECT_EQ(highlighted("int a;\nint \x1B(s3B;\nint c;\n", "a.cc"),
            std::string(Bold) + "int" + Plain + " a;\nint \x1B(s3B;\nint c;\n");
  EXPECT_EQ(highlighted("int a;\n\x1A int c;\n", "a.cc"),
            std::string(Bold) + "int" + Plain + " a;\n\x1A int c;\n");
  // A line longer than a block is highlighted in pieces, with nothing lost.
  const std::string lineOfWords = "int " + std::string(70000, 'y') + " // end\n";
  const std::string out = highlighted(lineOfWords, "a.cc");
  EXPECT_EQ(out.substr(0, 13), std::string(Bold) + "int" + Plain);
  EXPECT_NE(out.find(std::string(70000, 'y')), std::string::npos);
}

// The files of a run are highlighted ahead, each read in order whatever the reader skips.
TEST(Highlighter, TheRunsFilesAreHighlightedAheadAndTakenInOrder) {
  TempDir dir;
  std::string big;
  for (int i = 0; i < 40000; ++i) big += "int v" + std::to_string(i) + "; // " + std::to_string(i) + "\n";
  const std::vector<std::string> files{dir.write("big.cc", big), dir.write("skipped.cc", "int s;\n"),
                                       dir.write("notes.txt", "int t;\n"), dir.write("small.cc", "int u;\n")};
  std::vector<std::string> told;
  RunHighlighter run(HighlightStyle::Mono, "", files, "-",
                     [&](const std::string& what) { told.push_back(what); });
  auto readAll = [&](const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    const std::unique_ptr<TextSource> text = run.open(path, in, true);
    std::string read;
    char block[65536];
    auto next = [&] {
      return text ? text->read(block, sizeof block) : std::fread(block, 1, sizeof block, in);
    };
    for (std::size_t got; (got = next()) > 0;) read.append(block, got);
    std::fclose(in);
    return std::pair{text != nullptr, read};
  };
  const auto [bigHighlighted, bigText] = readAll(files[0]);
  EXPECT_TRUE(bigHighlighted);
  EXPECT_EQ(bigText, highlighted(big, files[0]));
  EXPECT_EQ(readAll(files[2]), std::pair(false, std::string("int t;\n")));  // the file before it is given up
  EXPECT_EQ(readAll(files[3]), std::pair(true, std::string(Bold) + "int" + Plain + " u;\n"));
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace vellip

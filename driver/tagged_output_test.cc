// The PDF of a run read as a screen reader and a reader's links read it: the structure tree
// (qpdf's QDF form, every object uncompressed, read back here), the marked content of each page
// and its number tree, the contents' links and the outline.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "render/document.h"
#include "testing/pdf_tools.h"
#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip {
namespace {

using testing::numberedLines;
using testing::readFile;
using testing::runVellip;
using testing::TempDir;
using testing::tool;

// The objects of a PDF by number, each the text of its body (a stream's data after its
// dictionary), as qpdf writes them in QDF form: a dictionary's own keys at an indent of two.
class QdfObjects {
 public:
  explicit QdfObjects(const std::string& text) {
    static const std::regex Start("\n([0-9]+) 0 obj\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), Start); it != std::sregex_iterator();
         ++it) {
      const std::size_t from = static_cast<std::size_t>(it->position(0) + it->length(0));
      objects_[std::stoi((*it)[1])] = text.substr(from, text.find("\nendobj", from) - from);
    }
  }
  const std::string& body(int number) const {
    static const std::string none;
    auto at = objects_.find(number);
    return at == objects_.end() ? none : at->second;
  }
  // The text of a key's value in the object's dictionary.
  std::string value(int number, const std::string& key) const {
    const std::string& text = body(number);
    const std::size_t at = text.find("\n  /" + key + " ");
    const std::size_t alone = text.find("\n  /" + key + "\n");
    const std::size_t from = std::min(at, alone);
    if (from == std::string::npos) return {};
    const std::size_t start = from + key.size() + 4;
    std::size_t end = start;
    for (;;) {
      end = text.find('\n', end);
      if (end == std::string::npos || text.compare(end, 4, "\n  /") == 0 || text.compare(end, 3, "\n>>") == 0)
        break;
      ++end;
    }
    std::string found = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return found.substr(std::min(found.find_first_not_of(" \n"), found.size()));
  }
  // The references ("N 0 R") and the bare integers of a value, in order.
  static std::vector<int> references(const std::string& value) { return tokens(value, true); }
  static std::vector<int> integers(const std::string& value) { return tokens(value, false); }

 private:
  static std::vector<int> tokens(const std::string& value, bool references) {
    std::istringstream in(value);
    std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                   std::istream_iterator<std::string>()};
    std::vector<int> found;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i].find_first_not_of("0123456789") != std::string::npos) continue;
      const bool reference = i + 2 < words.size() && words[i + 1] == "0" && words[i + 2] == "R";
      if (reference == references) found.push_back(std::stoi(words[i]));
      if (reference) i += 2;
    }
    return found;
  }
  std::map<int, std::string> objects_;
};

// A number tree's /Nums: each key and the references of its value, an array or one.
std::map<int, std::vector<int>> numberTree(const std::string& nums) {
  std::istringstream in(nums);
  std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                 std::istream_iterator<std::string>()};
  std::map<int, std::vector<int>> tree;
  for (std::size_t i = 1; i < words.size() && words[i] != "]";) {
    std::vector<int>& value = tree[std::stoi(words[i++])];
    const bool array = words[i] == "[";
    if (array) ++i;
    for (; i + 2 < words.size() && words[i + 2] == "R"; i += 3) {
      value.push_back(std::stoi(words[i]));
      if (!array) break;
    }
    if (array)
      ++i;  // its "]"
    else
      i += 3;
  }
  return tree;
}

class TaggedOutput : public ::testing::Test {
 protected:
  // Prints the files into out.pdf, with `env` too ("NAME" alone unsets it), and reads it back as QDF.
  QdfObjects print(std::vector<std::string> args, std::vector<std::string> env) {
    args.insert(args.begin(), {"--print", "-o", "out.pdf"});
    env.insert(env.end(), {"PAPERSIZE=a4", "TZ=UTC", "SOURCE_DATE_EPOCH=1700000000"});
    auto run = runVellip({.args = args, .env = env, .directory = dir.path()});
    EXPECT_EQ(run.status, 0) << run.err;
    tool("qpdf", {"--check", dir / "out.pdf"});
    tool("qpdf", {"--qdf", "--object-streams=disable", dir / "out.pdf", dir / "out.qdf"});
    QdfObjects pdf(readFile(dir / "out.qdf"));
    pages = QdfObjects::references(pdf.value(QdfObjects::references(pdf.value(Catalog, "Pages"))[0], "Kids"));
    return pdf;
  }
  // qpdf writes the catalog as object 1 in QDF form.
  static constexpr int Catalog = 1;
  // A page's number from 1, by its object; 0 for none.
  int pageNumber(int object) const {
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i] == object) return static_cast<int>(i) + 1;
    return 0;
  }
  // The element and all below it: its role (a section with its title), then its children in
  // brackets; a link's annotation as "+annot", more than one marked content as "*N".
  std::string tree(const QdfObjects& pdf, int element) const {
    if (pdf.value(element, "S").empty()) return {};  // no element: an annotation, a page
    std::string text = pdf.value(element, "S").substr(1);
    const std::string title = pdf.value(element, "T");
    if (!title.empty()) text += title;
    const std::string kids = pdf.value(element, "K");
    if (kids.find("/OBJR") != std::string::npos) text += "+annot";
    if (const std::size_t marked = QdfObjects::integers(kids).size(); marked > 1)
      text += "*" + std::to_string(marked);
    std::string below;
    for (int kid : QdfObjects::references(kids)) {
      const std::string part = tree(pdf, kid);
      if (!part.empty()) below += (below.empty() ? "" : " ") + part;
    }
    return below.empty() ? text : text + "[" + below + "]";
  }

  TempDir dir;
  std::vector<int> pages;
};

// Two sheets of a.txt, b.txt starting on the second after a.txt's last row, then the contents.
TEST_F(TaggedOutput, TheTreeHoldsASectionForEachFileAndTheContentsInReadingOrder) {
  dir.write("a.txt", numberedLines(150));
  dir.write("b.txt", "short\n");
  const QdfObjects pdf =
      print({"--contents", "a.txt", "b.txt"}, {"LC_ALL", "LC_MESSAGES=de_DE.UTF-8", "LANG=fr_FR"});
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(tool("pdfinfo", {dir / "out.pdf"}).find("Tagged:          yes\n"), std::string::npos);
  EXPECT_EQ(pdf.value(Catalog, "Lang"), "(de-DE)");
  EXPECT_NE(pdf.body(Catalog).find("/Marked true"), std::string::npos);
  const int treeRoot = QdfObjects::references(pdf.value(Catalog, "StructTreeRoot"))[0];
  const int document = QdfObjects::references(pdf.value(treeRoot, "K"))[0];
  // Each page's heading, then its columns down in turn (the columns of one file on a page are one
  // Code element); b.txt's text starts within the second page's first column, whose heading is
  // a.txt's; the second column of that page is blank.
  EXPECT_EQ(tree(pdf, document),
            "Document[Sect(a.txt)[H Code*2 H Code] Sect(b.txt)[Code] "
            "Sect(Contents)[H TOC[TOCI[Link+annot] TOCI[Link+annot]]]]");

  // Every page's marked content is numbered from 0 in the order it is drawn, and the number tree
  // leads from the page's key to the element of each number, on that page.
  const int parentTree = QdfObjects::references(pdf.value(treeRoot, "ParentTree"))[0];
  const std::map<int, std::vector<int>> keys = numberTree(pdf.value(parentTree, "Nums"));
  for (int page : pages) {
    SCOPED_TRACE("page " + std::to_string(pageNumber(page)));
    const int key = std::stoi(pdf.value(page, "StructParents"));
    const std::string content = pdf.body(QdfObjects::references(pdf.value(page, "Contents"))[0]);
    std::vector<int> mcids;
    static const std::regex Mcid("/MCID ([0-9]+)>> BDC");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), Mcid); it != std::sregex_iterator();
         ++it)
      mcids.push_back(std::stoi((*it)[1]));
    ASSERT_TRUE(keys.contains(key));
    const std::vector<int>& holders = keys.at(key);
    ASSERT_EQ(holders.size(), mcids.size());
    for (std::size_t i = 0; i < mcids.size(); ++i) {
      EXPECT_EQ(mcids[i], static_cast<int>(i));
      EXPECT_EQ(QdfObjects::references(pdf.value(holders[i], "Pg")), std::vector<int>{page});
      const std::vector<int> held = QdfObjects::integers(pdf.value(holders[i], "K"));
      EXPECT_NE(std::find(held.begin(), held.end(), static_cast<int>(i)), held.end());
    }
  }
}

// The contents page lists each file, standard input among them (dated as its heading is), with
// its size, date and sheet;
// each entry's link leads to the page where its file starts, and the outline to the contents.
TEST_F(TaggedOutput, TheContentsEntriesLinkToTheirFilesFirstPages) {
  for (const char* name : {"a.txt", "b.txt"}) {
    std::filesystem::last_write_time(dir.write(name, numberedLines(150)),
                                     std::filesystem::file_time_type::clock::from_sys(
                                         std::chrono::sys_seconds{std::chrono::seconds{1777890030}}));
  }
  auto run = runVellip(
      {.args = {"--print", "--contents", "--start-files=sheet", "-o", "out.pdf", "a.txt", "-", "b.txt"},
       .input = "from a pipe\n",
       .env = {"PAPERSIZE=a4", "TZ=UTC", "SOURCE_DATE_EPOCH=1700000000"},
       .directory = dir.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string pdf = dir / "out.pdf";
  const std::string text = tool("pdftotext", {"-layout", "-f", "6", "-l", "6", pdf, "-"});
  EXPECT_NE(text.find("Contents, printed 11/14/23 22:13:20, sheet 6"), std::string::npos) << text;
  for (const char* row :
       {R"(a\.txt +1242 +05/04/26 10:20:30 +1\n)", R"(\(standard input\) +12 +11/14/23 22:13:20 +3\n)",
        R"(b\.txt +1242 +05/04/26 10:20:30 +4\n)"})
    EXPECT_TRUE(std::regex_search(text, std::regex(row))) << row << "\n" << text;
  const std::string outline = tool("mutool", {"show", pdf, "outline"});
  EXPECT_NE(outline.find("\"Contents\"\t#page=6&"), std::string::npos) << outline;
  // The links, in the order of the entries, and the pages they lead to.
  tool("qpdf", {"--qdf", "--object-streams=disable", pdf, dir / "out.qdf"});
  const QdfObjects objects(readFile(dir / "out.qdf"));
  pages = QdfObjects::references(
      objects.value(QdfObjects::references(objects.value(Catalog, "Pages"))[0], "Kids"));
  ASSERT_EQ(pages.size(), 6u);
  // Each link's key in the number tree leads to the Link element that holds its annotation.
  const int treeRoot = QdfObjects::references(objects.value(Catalog, "StructTreeRoot"))[0];
  const std::map<int, std::vector<int>> keys =
      numberTree(objects.value(QdfObjects::references(objects.value(treeRoot, "ParentTree"))[0], "Nums"));
  std::vector<int> targets;
  std::vector<std::string> described;
  for (int annotation : QdfObjects::references(objects.value(pages[5], "Annots"))) {
    EXPECT_EQ(objects.value(annotation, "Subtype"), "/Link");
    const int key = std::stoi(objects.value(annotation, "StructParent"));
    ASSERT_EQ(keys.count(key), 1u);
    ASSERT_EQ(keys.at(key).size(), 1u);
    const int link = keys.at(key)[0];
    EXPECT_EQ(objects.value(link, "S"), "/Link");
    const std::vector<int> held = QdfObjects::references(objects.value(link, "K"));
    EXPECT_NE(std::find(held.begin(), held.end(), annotation), held.end());
    described.push_back(objects.value(annotation, "Contents"));
    targets.push_back(pageNumber(QdfObjects::references(objects.value(annotation, "Dest"))[0]));
  }
  EXPECT_EQ(targets, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(described, (std::vector<std::string>{"(a.txt)", R"((\(standard input\)))", "(b.txt)"}));
  for (int page : {0, 1, 2, 3, 4})
    EXPECT_EQ(objects.value(pages[static_cast<std::size_t>(page)], "Annots"), "");
}

// A numbered file after one whose last line has no line end starts on the row after that line:
// on the next sheet when that row ends the sheet, where its outline entry leads and its section
// starts.
TEST_F(TaggedOutput, ANumberedFileStartsAfterTheLastLineBefore) {
  std::string full = numberedLines(132);  // a sheet of option 0 with headings
  full.pop_back();
  dir.write("a.txt", full);
  dir.write("b.txt", "short\n");
  const QdfObjects pdf = print({"--line-numbers", "--file-labels=off", "a.txt", "b.txt"}, {});
  ASSERT_EQ(pages.size(), 2u);
  const std::string outline = tool("mutool", {"show", dir / "out.pdf", "outline"});
  EXPECT_NE(outline.find("\"b.txt\"\t#page=2&"), std::string::npos) << outline;
  const int treeRoot = QdfObjects::references(pdf.value(Catalog, "StructTreeRoot"))[0];
  EXPECT_EQ(tree(pdf, QdfObjects::references(pdf.value(treeRoot, "K"))[0]),
            "Document[Sect(a.txt)[H Code*2] Sect(b.txt)[H Code]]");
}

TEST(DocumentLanguage, IsTheLocalesLanguageAndTerritory) {
  struct Case {
    const char *all, *messages, *lang, *tag;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en"},          {"", "", "", "en"},
      {"C", "de_DE.UTF-8", nullptr, "en"},        {"POSIX", nullptr, nullptr, "en"},
      {"C.UTF-8", nullptr, nullptr, "en"},        {"", "de_DE.UTF-8", "fr_FR", "de-DE"},
      {nullptr, nullptr, "sr_RS@latin", "sr-RS"}, {nullptr, nullptr, "pt", "pt"},
      {nullptr, nullptr, "x(y)", "en"},  // no tag a PDF string would need escaping for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(localeLanguage(c.all, c.messages, c.lang), c.tag);
  }
}

}  // namespace
}  // namespace vellip

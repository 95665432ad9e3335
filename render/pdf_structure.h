// The structure of a tagged PDF, which a screen reader and a reader's reflow follow: a Document
// of one section (Sect) for each outline entry (a file, the contents), each holding the headings
// (H) and the columns' text (Code) of its pages in reading order, the contents' entries (TOCI) in
// a TOC, each entry's link (Link) with its annotation. The marked content is opened and closed in
// a page's content as the page is drawn, numbered from 0 on every page; each page's elements are
// written as it ends, and the tree that holds them, with the number tree from each page and
// annotation back to its elements, at the end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "render/document.h"
#include "render/pdf_objects.h"

namespace vellip {

// A link of a page, in the PDF's own coordinates (from the page's bottom left).
struct PdfLink {
  double left, bottom, right, top;
  int target;               // the page it leads to, 1 for the first
  std::string description;  // what a reader says of it
};

// What a page's end gives: the page dictionary's entries for its elements and links, and the
// objects of those, to be written with the page.
struct PdfPageStructure {
  std::string entries;
  std::vector<std::pair<int, std::string>> objects;
};

// The marked content of one page and its links, noted as the page is drawn (on any thread), each
// page's numbered from 0.
class PdfPageMarks {
 public:
  // The operator that opens marked content of that role, in the section (an outline entry's
  // number, -1 for none); an artifact is no element.
  std::string begin(ContentRole role, int section);
  static constexpr const char* End = "EMC\n";
  // A link from the entry whose content was opened last to a page.
  void link(const PdfLink& link) {
    links_.push_back({link, marks_.empty() ? -1 : static_cast<int>(marks_.size()) - 1});
  }
  void clear() {
    marks_.clear();
    links_.clear();
  }

 private:
  friend class PdfStructure;
  struct Mark {
    ContentRole role;
    int section;
  };
  struct PageLink {
    PdfLink link;
    int mark;
  };
  std::vector<Mark> marks_;  // by MCID
  std::vector<PageLink> links_;
};

class PdfStructure {
 public:
  // The page's elements and annotations from its marks, the page's object being `page` and the
  // document's pages so far `pages` (with the height of each), and the page dictionary's entries
  // for them. Called for the pages in their order.
  PdfPageStructure endPage(PdfFile& file, int page, const std::vector<int>& pages,
                           const std::vector<double>& heights, const PdfPageMarks& marks);
  // Writes the elements that hold the others, with the sections' titles, and the number tree;
  // answers the catalog's entries (the tree, the marking, the language).
  std::string finish(PdfFile& file, const std::vector<std::string>& titles, const std::string& language);

 private:
  using Mark = PdfPageMarks::Mark;
  struct Section {
    int object = 0;
    std::vector<int> kids;
    int toc = 0;  // the contents' TOC element, once it has an entry
    std::vector<int> entries;
  };
  Section& section(PdfFile& file, int number);
  int parentOf(PdfFile& file, const Mark& mark);

  std::vector<Section> sections_;  // by number; an element without a section is the Document's
  std::vector<int> loose_;         // of the Document itself
  // The number tree, held until the end: a page's key leads to an array of the elements that hold
  // its marked content, a link's key to its element; each key's elements stand from its start on.
  struct ParentKey {
    std::uint32_t start;
    bool array;
  };
  void addParentKey(const std::vector<int>& elements, bool array);
  std::vector<ParentKey> parentKeys_;
  std::vector<int> parentElements_;
  int root_ = 0, document_ = 0;
};

}  // namespace vellip

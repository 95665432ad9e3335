// The tagged PDF's structure tree.
#include "render/pdf_structure.h"

#include <string_view>
#include <utility>

namespace vellip {
namespace {

// Generation 0 is fixed here, so object 12 gives "12 0 R"; no separator follows, so callers add
// their own space.
std::string reference(int object) {
  std::string text;
  appendInteger(text, object);
  text += " 0 R";
  return text;
}

// An object whose body is `head`, the references, then `tail`, written a piece at a time: a
// section of a long file has many elements.
void writeReferences(PdfFile& file, int number, std::string_view head, const std::vector<int>& objects,
                     std::string_view tail) {
  constexpr std::size_t PieceSize = 1 << 16;
  file.begin(number);
  std::string piece(head);
  for (int object : objects) {
    piece += reference(object);
    piece += ' ';
    // The exchange hands the full piece over and leaves an empty one to go on with, so memory
    // stays near 64 KB however many references there are.
    if (piece.size() >= PieceSize) file.append(std::exchange(piece, {}));
  }
  piece += tail;
  file.append(piece);
  file.end();
}

// The name serves both the marked content operator and the element's /S, so the two agree.
// Artifact would fall to "Code", but begin() returns before asking for it.
const char* roleName(ContentRole role) {
  switch (role) {
    case ContentRole::Heading:
      return "H";
    case ContentRole::ContentsEntry:
      return "TOCI";
    default:
      return "Code";
  }
}

}  // namespace

// The MCID is the mark's index in marks_, taken before the mark is added: the third mark of a page
// gets 2. An artifact adds no mark and so uses up no number, which lets endPage() read the MCID
// back from the position alone.
std::string PdfPageMarks::begin(ContentRole role, int section) {
  if (role == ContentRole::Artifact) return "/Artifact BMC\n";
  std::string op = std::string("/") + roleName(role) + " <</MCID ";
  appendInteger(op, static_cast<long long>(marks_.size()));
  op += ">> BDC\n";
  marks_.push_back({role, section});
  return op;
}

// Numbers may come in any order; those skipped keep object 0, and finish() passes over them. The
// number must not be negative, and a later call may resize the vector, so the reference must not
// be kept across calls.
PdfStructure::Section& PdfStructure::section(PdfFile& file, int number) {
  if (sections_.size() <= static_cast<std::size_t>(number))
    sections_.resize(static_cast<std::size_t>(number) + 1);
  Section& s = sections_[static_cast<std::size_t>(number)];
  if (s.object == 0) s.object = file.reserve();
  return s;
}

// The element that takes a new element of the mark as its child, which it is added to.
int PdfStructure::parentOf(PdfFile& file, const Mark& mark) {
  // Both numbers are reserved together, so testing document_ is enough for root_ too.
  if (document_ == 0) {
    root_ = file.reserve();
    document_ = file.reserve();
  }
  if (mark.section < 0) return document_;
  Section& s = section(file, mark.section);
  if (mark.role != ContentRole::ContentsEntry) return s.object;
  // The TOC joins the section's kids at its first entry, so it keeps its place in reading order,
  // after a heading that came before it. Later entries go to the TOC alone.
  if (s.toc == 0) {
    s.toc = file.reserve();
    s.kids.push_back(s.toc);
  }
  return s.toc;
}

// A key is its index in parentKeys_. Adding three elements and then one gives starts 0 and 3;
// where a key's elements end is read from the next key's start.
void PdfStructure::addParentKey(const std::vector<int>& elements, bool array) {
  parentKeys_.push_back({static_cast<std::uint32_t>(parentElements_.size()), array});
  parentElements_.insert(parentElements_.end(), elements.begin(), elements.end());
}

PdfPageStructure PdfStructure::endPage(PdfFile& file, int page, const std::vector<int>& pages,
                                       const std::vector<double>& heights, const PdfPageMarks& marks) {
  const std::vector<Mark>& pageMarks = marks.marks_;
  const std::vector<PdfPageMarks::PageLink>& pageLinks = marks.links_;
  PdfPageStructure written;
  const std::string pageRef = reference(page);
  // One entry for each mark, in MCID order, with an element repeated for each mark it holds: the
  // page's array in the number tree is indexed by MCID.
  std::vector<int> holders;  // the element that holds each MCID
  std::vector<int> annotations;
  // An element being gathered: the columns of one section that follow each other on the page are
  // one Code element, its marked content in reading order.
  struct Gathered {
    int element = 0;
    std::string body;
    std::vector<int> mcids;
  } gathered;
  // Closes the body left open after "/K ": a single MCID stands bare, several as an array, such as
  // "[2 3]". The reset at its end makes a second call do nothing.
  auto writeGathered = [&] {
    if (gathered.element == 0) return;
    std::string kids;
    for (int mcid : gathered.mcids) {
      if (!kids.empty()) kids += ' ';
      appendInteger(kids, mcid);
    }
    written.objects.emplace_back(
        gathered.element, gathered.body + (gathered.mcids.size() > 1 ? "[" + kids + "]" : kids) + " >>");
    gathered = {};
  };
  for (std::size_t mcid = 0; mcid < pageMarks.size(); ++mcid) {
    const Mark& mark = pageMarks[mcid];
    const PdfPageMarks::PageLink* link = nullptr;
    for (const PdfPageMarks::PageLink& l : pageLinks) {
      // A target outside 1 to pages.size() is passed over, and its entry is then written as plain
      // text without a Link. When several links fit one mark, the last wins.
      if (l.mark == static_cast<int>(mcid) && l.link.target >= 1 &&
          static_cast<std::size_t>(l.link.target) <= pages.size())
        link = &l;
    }
    // The previous mark must be Code as well, since a heading is also held in `gathered` and must
    // not take in the text after it. After a linked entry nothing is gathered, so a new element
    // starts.
    if (link == nullptr && mark.role == ContentRole::Code && gathered.element != 0 && mcid > 0 &&
        pageMarks[mcid - 1].role == ContentRole::Code && pageMarks[mcid - 1].section == mark.section) {
      gathered.mcids.push_back(static_cast<int>(mcid));
      holders.push_back(gathered.element);
      continue;
    }
    writeGathered();
    // This comes before the choice of `kids` below, which indexes sections_: parentOf() makes the
    // section when it is new.
    const int parent = parentOf(file, mark);
    const int element = file.reserve();
    // The list chosen must match the parent from parentOf(), or an element's /P would name one
    // parent while another lists it as a kid.
    std::vector<int>& kids = mark.section < 0 ? loose_
                             : mark.role == ContentRole::ContentsEntry
                                 ? sections_[static_cast<std::size_t>(mark.section)].entries
                                 : sections_[static_cast<std::size_t>(mark.section)].kids;
    kids.push_back(element);
    std::string body = "<< /S /";
    body += roleName(mark.role);
    body += " /P " + reference(parent) + " /Pg " + pageRef + " /K ";
    if (link == nullptr) {
      // The body stays open, as following marks may still join it; writeGathered() ends it.
      gathered = {element, body, {static_cast<int>(mcid)}};
      holders.push_back(element);
      continue;
    }
    // An entry that links: the entry holds a Link element, which holds its text and its annotation.
    const int linkElement = file.reserve(), annotation = file.reserve();
    written.objects.emplace_back(element, body + reference(linkElement) + " >>");
    std::string linkBody = "<< /S /Link /P " + reference(element) + " /Pg " + pageRef + " /K [";
    appendInteger(linkBody, static_cast<long long>(mcid));
    linkBody += " << /Type /OBJR /Obj " + reference(annotation) + " /Pg " + pageRef + " >>] >>";
    written.objects.emplace_back(linkElement, linkBody);
    std::string annot = "<< /Type /Annot /Subtype /Link /Rect [";
    for (double n : {link->link.left, link->link.bottom, link->link.right, link->link.top}) {
      appendNumber(annot, n);
      annot += ' ';
    }
    // Targets count from 1, so page 3 is pages[2]. The height as the top coordinate opens the page
    // at its upper edge, and the zoom of 0 leaves the reader's zoom as it is.
    const auto target = static_cast<std::size_t>(link->link.target - 1);
    annot += "] /Border [0 0 0] /Dest [" + reference(pages[target]) + " /XYZ 0 ";
    appendNumber(annot, heights[target]);
    annot += " 0] /Contents ";
    appendTextString(annot, link->link.description);
    annot += " /StructParent ";
    // The size is the key that addParentKey() is about to add, so it must be read first. On a
    // first page with two links, the links get keys 0 and 1 and the page gets 2.
    appendInteger(annot, static_cast<long long>(parentKeys_.size()));
    annot += " >>";
    written.objects.emplace_back(annotation, annot);
    addParentKey({linkElement}, false);
    annotations.push_back(annotation);
    // The Link element holds the MCID, not the entry around it, so the page's array leads there.
    holders.push_back(linkElement);
  }
  // The last element gathered has no later mark to cause its writing.
  writeGathered();
  std::string& entries = written.entries;
  entries = " /StructParents ";
  appendInteger(entries, static_cast<long long>(parentKeys_.size()));
  // A page without marks still adds its key, with an empty array, so its /StructParents stays
  // valid.
  addParentKey(holders, true);
  if (!annotations.empty()) {
    entries += " /Annots [";
    for (int a : annotations) entries += reference(a) + ' ';
    // Tab order follows the structure.
    entries += "] /Tabs /S";
  }
  return written;
}

// To be called once, after the last endPage(): the kids' lists and the keys must be complete, as
// each object is written whole here.
std::string PdfStructure::finish(PdfFile& file, const std::vector<std::string>& titles,
                                 const std::string& language) {
  if (document_ == 0) {
    root_ = file.reserve();
    document_ = file.reserve();
  }
  // The Document's kids are the loose elements first, then the sections by number, whichever pages
  // they came from.
  std::vector<int> parts = loose_;
  for (std::size_t n = 0; n < sections_.size(); ++n) {
    const Section& s = sections_[n];
    if (s.object == 0) continue;
    parts.push_back(s.object);
    std::string head = "<< /S /Sect /P " + reference(document_);
    // A section numbered past the titles is written without /T.
    if (n < titles.size()) {
      head += " /T ";
      appendTextString(head, titles[n]);
    }
    writeReferences(file, s.object, head + " /K [", s.kids, "] >>");
    if (s.toc != 0)
      writeReferences(file, s.toc, "<< /S /TOC /P " + reference(s.object) + " /K [", s.entries, "] >>");
  }
  writeReferences(file, document_, "<< /S /Document /P " + reference(root_) + " /K [", parts, "] >>");
  // The number tree from each page's key to its elements and from each link's key to its element.
  constexpr std::size_t PieceSize = 1 << 16;
  const int tree = file.reserve();
  file.begin(tree);
  std::string piece = "<< /Nums [";
  for (std::size_t key = 0; key < parentKeys_.size(); ++key) {
    appendInteger(piece, static_cast<long long>(key));
    piece += parentKeys_[key].array ? " [" : " ";
    // The last key has no next start and runs to the end of the list. With starts 0 and 3 and four
    // elements, key 0 takes 0 to 2 and key 1 takes 3.
    const std::size_t end =
        key + 1 < parentKeys_.size() ? parentKeys_[key + 1].start : parentElements_.size();
    for (std::size_t i = parentKeys_[key].start; i < end; ++i) piece += reference(parentElements_[i]) + ' ';
    if (parentKeys_[key].array) piece += "] ";
    if (piece.size() >= PieceSize) file.append(std::exchange(piece, {}));
  }
  file.append(piece + "] >>");
  file.end();
  std::string rootBody = "<< /Type /StructTreeRoot /K " + reference(document_) + " /ParentTree " +
                         reference(tree) + " /ParentTreeNextKey ";
  appendInteger(rootBody, static_cast<long long>(parentKeys_.size()));
  file.write(root_, rootBody + " >>");
  std::string entries = " /StructTreeRoot " + reference(root_) + " /MarkInfo << /Marked true >> /Lang ";
  appendTextString(entries, language);
  return entries;
}

// The first value that is set and not empty decides, even if it then proves unusable.
// "de_CH.UTF-8" gives "de-CH".
std::string localeLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
  const char* locale = nullptr;
  for (const char* name : {lcAll, lcMessages, lang}) {
    if (name != nullptr && *name != '\0') {
      locale = name;
      break;
    }
  }
  if (locale == nullptr) return "en";
  std::string_view name(locale);
  // Cutting the encoding and modifier first lets "C.UTF-8" count as "C" below.
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") return "en";
  std::string tag;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '_' && c != '-') return "en";
    tag += c == '_' ? '-' : c;
  }
  return tag.empty() ? "en" : tag;
}

}  // namespace vellip

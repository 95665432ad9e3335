// The page printer: the interpreter in front of the document.
#include "render/page_printer.h"

namespace vellip {

std::unique_ptr<PagePrinter> PagePrinter::open(ByteSink& output, const PagePrinterSetup& setup,
                                               std::string& error) {
  PaperSize paper = setup.paper;
  std::unique_ptr<Document> document = Document::create(output, setup.format, paper.width, paper.height,
                                                        setup.documentTime, setup.creator, error);
  if (!document) return nullptr;
  // The orientation comes from the layout, which needs the font's advance.
  SheetLayout layout = layOutSheet(paper, setup.sheet, document->metrics().advance);
  // The document was created with the upright paper, before the layout was known; a 160 by 67
  // sheet on A4 lies on its side, so the width goes from 595.28 to 841.89 points here.
  document->setPageSize(layout.pageWidth, layout.pageHeight);
  document->setLanguage(setup.documentLanguage);
  return std::unique_ptr<PagePrinter>(new PagePrinter(std::move(document), setup, layout));
}

// The members are built in declaration order: the drawer refers to the document and the
// interpreter feeds the drawer, so document_ must stay declared first.
PagePrinter::PagePrinter(std::unique_ptr<Document> document, const PagePrinterSetup& setup,
                         const SheetLayout& layout)
    : document_(std::move(document)),
      drawer_(*document_, layout, setup.shape),
      interpreter_(setup.language, setup.encoding, setup.sheet, drawer_, setup.terminalLooks),
      title_(setup.title) {}

PagePrinter::~PagePrinter() {
  std::string ignored;
  close(ignored);
}

bool PagePrinter::write(std::string_view bytes) {
  if (!failed_) interpreter_.feed(bytes.data(), bytes.size());
  // Failure is sticky: once set, later bytes are dropped unread.
  failed_ = failed_ || document_->failed();
  return !failed_;
}

// The mark waits in the drawer for the next finished page, so it must come before the bytes that
// end that page.
void PagePrinter::fileStarts(const std::string& name, TextPlace place) {
  drawer_.markFileStart(name, place);
}

void PagePrinter::contentsStarts(const std::string& title) {
  drawer_.markContents(title);
}

bool PagePrinter::close(std::string& error) {
  if (closed_) return true;
  closed_ = true;
  // This comes before the document's finish, since a last page may still be drawn into it.
  if (!failed_) interpreter_.finish();
  if (!title_.empty()) document_->setTitle(title_);
  return document_->finish(error);
}

void PagePrinter::abandon() {
  if (closed_) return;
  // Keeps the destructor's close from finishing the abandoned document.
  closed_ = true;
  document_->abandon();
}

}  // namespace vellip

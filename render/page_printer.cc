// The page printer's stream: a stdio stream of our own (fopencookie) in front of the interpreter.
#include "render/page_printer.h"

#include <cerrno>

namespace vellip {

std::unique_ptr<PagePrinter> PagePrinter::open(std::FILE* output, const PagePrinterSetup& setup,
                                               std::string& error) {
  PaperSize paper = setup.paper;
  std::unique_ptr<Document> document = Document::create(output, setup.format, paper.width, paper.height,
                                                        setup.documentTime, setup.creator, error);
  if (!document) return nullptr;
  // The orientation comes from the layout, which needs the font's advance.
  SheetLayout layout = layOutSheet(paper, setup.sheet, document->metrics().advance);
  document->setPageSize(layout.pageWidth, layout.pageHeight);
  std::unique_ptr<PagePrinter> printer(new PagePrinter(std::move(document), setup, layout));
  cookie_io_functions_t functions{};
  functions.write = [](void* cookie, const char* bytes, std::size_t count) -> ssize_t {
    return write(cookie, bytes, count);
  };
  printer->stream_ = fopencookie(printer.get(), "wb", functions);
  if (printer->stream_ == nullptr) {
    error = "Cannot start the page printer.";
    return nullptr;
  }
  std::setvbuf(printer->stream_, nullptr, _IOFBF, 1 << 16);
  return printer;
}

PagePrinter::PagePrinter(std::unique_ptr<Document> document, const PagePrinterSetup& setup,
                         const SheetLayout& layout)
    : document_(std::move(document)),
      drawer_(*document_, layout, setup.shape),
      interpreter_(setup.language, setup.encoding, setup.sheet, drawer_) {}

PagePrinter::~PagePrinter() {
  std::string ignored;
  close(ignored);
}

long PagePrinter::write(void* cookie, const char* bytes, std::size_t count) {
  auto* printer = static_cast<PagePrinter*>(cookie);
  if (!printer->document_->failed()) printer->interpreter_.feed(bytes, count);
  if (printer->document_->failed()) {
    errno = EIO;
    return 0;  // stdio marks the stream failed
  }
  return static_cast<long>(count);
}

void PagePrinter::fileStarts(const std::string& name) {
  std::fflush(stream_);  // the pages before the file are read
  drawer_.markFileStart(name);
  if (files_++ == 0) firstFile_ = name;
}

bool PagePrinter::close(std::string& error) {
  if (stream_ == nullptr) return true;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  std::fclose(stream_);
  stream_ = nullptr;
  if (written) interpreter_.finish();
  if (files_ > 0)
    document_->setTitle(files_ == 1 ? firstFile_
                                    : firstFile_ + " and " + std::to_string(files_ - 1) + " more");
  return document_->finish(error);
}

void PagePrinter::abandon() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
  document_->abandon();
}

}  // namespace vellip

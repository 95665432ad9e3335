// The page printer behind an output stream: what the print engine writes to stream() is read by
// the stream interpreter, and every page it finishes is drawn into a PDF or PostScript document on
// the real output at once, so that memory stays flat however long the run. The engine does not
// know it writes to anything but a printer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "render/document.h"
#include "render/page_drawer.h"
#include "render/stream_interpreter.h"

namespace vellip {

struct PagePrinterSetup {
  DocumentFormat format;
  PaperSize paper;
  PrinterLanguage language;
  TextEncoding encoding;
  PageLimits sheet;                          // every row of a sheet and its widest row, in cells
  std::optional<std::int64_t> documentTime;  // the time of creation, seconds since 1970, or now
  SheetShape shape = {};                     // the heading and the columns of a sheet
  std::string creator = {};                  // the program that makes the document
};

class PagePrinter {
 public:
  // Nothing when the font cannot be found or the document cannot start; `error` tells why.
  static std::unique_ptr<PagePrinter> open(std::FILE* output, const PagePrinterSetup& setup,
                                           std::string& error);
  ~PagePrinter();
  PagePrinter(const PagePrinter&) = delete;
  PagePrinter& operator=(const PagePrinter&) = delete;

  // Where the printer bytes go; a write fails once the document cannot be written.
  std::FILE* stream() const { return stream_; }
  // A file starts with what is written next: the outline leads to its first page, and the
  // document's title names the first file and how many more there are.
  void fileStarts(const std::string& name);
  // Ends the last page and the document; false with `error` set when anything failed.
  bool close(std::string& error);
  // Ends without a document: nothing is written when no page has ended yet.
  void abandon();

 private:
  PagePrinter(std::unique_ptr<Document> document, const PagePrinterSetup& setup, const SheetLayout& layout);
  static long write(void* printer, const char* bytes, std::size_t count);

  std::unique_ptr<Document> document_;
  PageDrawer drawer_;
  StreamInterpreter interpreter_;
  std::FILE* stream_ = nullptr;
  std::string firstFile_;
  int files_ = 0;
};

}  // namespace vellip

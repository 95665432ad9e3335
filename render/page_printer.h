// The page printer as a byte sink: what the print engine writes is read by the stream
// interpreter, and every page it finishes is drawn into a PDF or PostScript document on the real
// output at once, so that memory stays flat however long the run. The engine knows of it only the
// printer's dialect it is told to write (engine/printer_dialect.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/byte_sink.h"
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
  bool terminalLooks = false;                // the stream's ESC [ ... m sequences set looks
  std::string title = {};                    // the document's title; empty: none
  std::string documentLanguage = "en";       // the document's language tag
};

class PagePrinter final : public ByteSink {
 public:
  // The document goes to `output`, which stays the caller's to close. Nothing when the font cannot
  // be found or the document cannot start; `error` tells why.
  static std::unique_ptr<PagePrinter> open(ByteSink& output, const PagePrinterSetup& setup,
                                           std::string& error);
  ~PagePrinter() override;
  PagePrinter(const PagePrinter&) = delete;
  PagePrinter& operator=(const PagePrinter&) = delete;

  // Takes printer bytes; false once the document cannot be written.
  bool write(std::string_view bytes) override;
  // A file starts with what is written next, at that place of its sheet: the outline leads to its
  // first page, and its section of the document's structure starts there.
  void fileStarts(const std::string& name, TextPlace place = {});
  // The contents' sheets are written next: an outline entry of that title leads there, and each
  // entry to its file's first page.
  void contentsStarts(const std::string& title);
  // Ends the last page and the document; false with `error` set when anything failed.
  bool close(std::string& error) override;
  // Ends without a document: nothing is written when no page has ended yet.
  void abandon();

 private:
  PagePrinter(std::unique_ptr<Document> document, const PagePrinterSetup& setup, const SheetLayout& layout);

  std::unique_ptr<Document> document_;
  PageDrawer drawer_;
  StreamInterpreter interpreter_;
  bool failed_ = false;
  bool closed_ = false;
  std::string title_;
};

}  // namespace vellip

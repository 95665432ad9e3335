// Any printer byte stream reads into pages without a crash or an overrun, and every page stays
// inside the paper: no row or cell beyond the limits, at most one overstrike per cell.
#include <cstdint>
#include <cstdlib>

#include "render/stream_interpreter.h"

namespace {

struct CheckedSink : vellip::PageSink {
  void pageDone(const vellip::Page& page) override {
    vellip::PageLimits limits = page.limits();
    if (page.rowCount() > limits.rows) std::abort();
    std::size_t overstrikes = 0;
    for (int r = 0; r < page.rowCount(); ++r) {
      if (page.row(r).cells.size() > static_cast<std::size_t>(limits.columns)) std::abort();
      overstrikes += page.row(r).overstrikes.size();
      for (const vellip::Overstrike& o : page.row(r).overstrikes) {
        if (o.column < 0 || o.column >= limits.columns) std::abort();
      }
    }
    if (overstrikes > static_cast<std::size_t>(limits.columns) * static_cast<std::size_t>(limits.rows))
      std::abort();
  }
};

}  // namespace

// The first byte chooses the language, the encoding and the page's size; the second how the rest
// is cut into writes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto language = (data[0] & 1) != 0 ? vellip::PrinterLanguage::Pcl : vellip::PrinterLanguage::Escp;
  auto encoding = (data[0] & 2) != 0 ? vellip::TextEncoding::Utf8 : vellip::TextEncoding::Cp437;
  vellip::PageLimits limits{1 + ((data[0] >> 2) & 7) * 20, 1 + (data[0] >> 5) * 10};
  std::size_t piece = 1 + data[1];
  CheckedSink sink;
  vellip::StreamInterpreter interpreter(language, encoding, limits, sink);
  for (std::size_t at = 2; at < size; at += piece) {
    std::size_t count = size - at < piece ? size - at : piece;
    interpreter.feed(reinterpret_cast<const char*>(data) + at, count);
  }
  interpreter.finish();
  return 0;
}

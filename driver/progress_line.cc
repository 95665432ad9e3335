// The progress line.
#include "driver/progress_line.h"

#include "forms/screen_output.h"
#include "platform/console.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace vellip {
namespace {

// The text's first characters that take no more than `width` positions.
std::string cutToWidth(const std::string& text, std::size_t width) {
  std::string cut;
  for (std::size_t at = 0; at < text.size();) {
    Utf8Char c = decodeUtf8(std::string_view(text).substr(at));
    const std::size_t length = c.length > 0 ? static_cast<std::size_t>(c.length) : 1;
    if (static_cast<std::size_t>(textWidth(cut + text.substr(at, length))) > width) break;
    cut += text.substr(at, length);
    at += length;
  }
  return cut;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, Clock clock, Columns columns)
    : out_(out),
      clock_(std::move(clock)),
      columns_(columns ? std::move(columns) : Columns([out] { return terminalColumns(out); })),
      nextDraw_(clock_() + ShowAfter) {}

std::size_t ProgressLine::width() const {
  const int columns = columns_();
  return columns > 1 ? static_cast<std::size_t>(columns - 1) : Width;
}

void ProgressLine::update(const std::string& file, std::int32_t sheet, std::int32_t sheetsSent) {
  auto now = clock_();
  if (now < nextDraw_) return;
  nextDraw_ = now + RedrawEvery;
  std::string counts = ", sheet " + std::to_string(sheet) + ", " + std::to_string(sheetsSent) + " sent";
  const std::string start = "vellip: ";
  const std::size_t width = this->width(), least = start.size() + counts.size() + 4;
  if (width < least)
    return draw(cutToWidth(start + visibleText(file) + counts, width));  // a name shown is of no use
  draw(start + withName("", visibleText(file), width - start.size() - counts.size()) +
       counts);  // control bytes shown
}

// Redraws the line over the one shown, blanking what the new one does not cover of the terminal's
// row (after a resize to fewer columns, the old line may stand wrapped over more than one row: the
// row the cursor is on is the one drawn over).
void ProgressLine::draw(const std::string& text) {
  const auto positions = static_cast<std::size_t>(textWidth(text));
  const std::size_t covered = std::min(shown_, width());
  std::string line = "\r" + text;
  if (positions < covered) line += std::string(covered - positions, ' ') + "\r" + text;
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  shown_ = positions;
}

void ProgressLine::erase() {
  if (shown_ == 0) return;
  std::fprintf(out_, "\r%s\r", std::string(shown_, ' ').c_str());
  std::fflush(out_);
  shown_ = 0;
}

void ProgressLine::finish(const std::string& summary) {
  erase();
  std::fprintf(out_, "vellip: %s\n", visibleText(summary).c_str());
  std::fflush(out_);
}

std::string runSummary(std::int32_t sheetsSent, const std::string& where, bool stopped) {
  std::string text = sheetsSent == 0 ? "No sheet was sent to " + where
                                     : std::to_string(sheetsSent) + (sheetsSent == 1 ? " sheet" : " sheets") +
                                           " sent to " + where;
  return stopped ? text + " (stopped)" : text;
}

}  // namespace vellip

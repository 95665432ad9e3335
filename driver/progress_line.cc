// The progress line.
#include "driver/progress_line.h"

#include "forms/screen_output.h"
#include "text/visible_text.h"

namespace vellip {

ProgressLine::ProgressLine(std::FILE* out, Clock clock)
    : out_(out), clock_(std::move(clock)), nextDraw_(clock_() + ShowAfter) {}

void ProgressLine::update(const std::string& file, std::int32_t sheet, std::int32_t sheetsSent) {
  auto now = clock_();
  if (now < nextDraw_) return;
  nextDraw_ = now + RedrawEvery;
  std::string counts = ", sheet " + std::to_string(sheet) + ", " + std::to_string(sheetsSent) + " sent";
  const std::string start = "vellip: ";
  std::size_t room = Width - start.size() - counts.size();
  draw(start + withName("", visibleText(file), room) + counts);  // a name's control bytes shown
}

void ProgressLine::draw(const std::string& text) {
  std::string line = "\r" + text;
  if (text.size() < shown_) line += std::string(shown_ - text.size(), ' ') + "\r" + text;
  std::fputs(line.c_str(), out_);
  std::fflush(out_);
  shown_ = text.size();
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

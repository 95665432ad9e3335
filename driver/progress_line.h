// The batch mode's progress on one line of standard error, the way long-running tools show it:
// nothing for a run that ends within about a second, then the file, the sheet and the sheets
// sent, redrawn in place a few times a second; at the end one summary line.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/clock.h"

namespace vellip {

class ProgressLine {
 public:
  // The columns of the terminal now; 0 when not known.
  using Columns = std::function<int()>;
  static constexpr std::chrono::milliseconds ShowAfter{1000}, RedrawEvery{100};
  // Characters of the line where the terminal's width is not known, so that it never wraps on a
  // terminal of 80 columns; otherwise one less than the terminal's columns, read at every draw
  // so that a resize is followed.
  static constexpr std::size_t Width = 79;

  // The run starts now, as the clock tells.
  explicit ProgressLine(std::FILE* out, Clock clock = std::chrono::steady_clock::now, Columns columns = {});

  // Draws the progress when it is due.
  void update(const std::string& file, std::int32_t sheet, std::int32_t sheetsSent);
  // Erases the line drawn, so that a message can stand on a line of its own.
  void erase();
  // Puts the summary in place of the progress.
  void finish(const std::string& summary);

 private:
  void draw(const std::string& text);

  std::size_t width() const;

  std::FILE* out_;
  Clock clock_;
  Columns columns_;
  SteadyTime nextDraw_;
  std::size_t shown_ = 0;  // positions of the line on the terminal now
};

// "N sheets sent to WHERE" ("No sheet was sent to WHERE"), WHERE being the output's name as given,
// "standard output", or the spooler's queue and job.
std::string runSummary(std::int32_t sheetsSent, const std::string& where, bool stopped);

}  // namespace vellip

// The sheets a print run would send, as the page printer reads them, composed one at a time when
// they are asked for. The engine runs the whole run on a thread of its own that stops after every
// sheet sent until the next one is asked for: the first sheet of a long run is there at once, and
// only the sheets a caller keeps take memory. The two threads take turns; they never run at once.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/print_console.h"
#include "render/page.h"

namespace vellip {

struct Sheet {
  Page page;
  std::int32_t number;  // the sheet's own number, the one its heading shows
  int place;            // among the sheets sent, 1 the first
};

// The sheets kept for stepping back; the others are composed again from the start of the run.
inline constexpr std::size_t KeptSheets = 16;

// How far a caller wants the run composed: up to the sheet at `place` or the first numbered
// `number` or later, whichever comes first; a bound left out holds none.
struct SheetGoal {
  int place = INT_MAX;
  std::int32_t number = INT32_MAX;
};

// Looks at the user's side while the engine composes, on the caller's thread, as often as a print
// run looks for keys: answers true when the user abandons the wait. The composition stays where
// it is and goes on at the next request.
using Interruption = std::function<bool()>;

class SheetSource {
 public:
  // Composes the run of these files with the current option and settings, to no output. The
  // run's alerts (a file that went away) are shown through `alert`, on the caller's thread;
  // `interrupt`, when given, is asked at the engine's polls, spaced by `rate`.
  SheetSource(std::vector<std::string> files, std::function<void(const std::string&)> alert,
              Interruption interrupt = {}, PollRate rate = TerminalPollRate);
  ~SheetSource();
  SheetSource(const SheetSource&) = delete;
  SheetSource& operator=(const SheetSource&) = delete;

  // The next sheet sent; nothing once the run has ended, or when the wait for it was abandoned.
  // On the way to the goal, the sheets further back than the last KeptSheets before it are passed
  // over: composed and counted, but not read into pages, so that the next sheet answered is a
  // later one (its place tells). So are those before the last KeptSheets reached when the wait
  // is abandoned.
  std::optional<Sheet> next(SheetGoal goal);
  bool ended() const { return ended_; }

  class Run;

 private:
  std::unique_ptr<Run> run_;
  std::function<void(const std::string&)> alert_;
  Interruption interrupt_;
  bool ended_ = false;
  bool abandoned_ = false;  // the wait was abandoned; the sheets reached are still to be answered
};

// The sheets sent, by their place among them (1 the first), as far as they have been composed: the
// last few are kept for stepping back; a sheet further back composes the run again from its start.
class SentSheets {
 public:
  SentSheets(std::vector<std::string> files, std::function<void(const std::string&)> alert,
             Interruption interrupt = {}, PollRate rate = TerminalPollRate);
  // The sheet at this place, composed up to it and one further, so that the count knows whether
  // more follow; nothing when the run sends fewer, or when the user abandoned the wait for it.
  const Sheet* at(int place);
  // Whether the last request stopped short because the user abandoned the wait. The sheets
  // reached are there, and nothing more is composed until a later sheet is asked for.
  bool interrupted() const { return interrupted_; }
  // The place of the first sheet sent numbered `number` or later; the last place when there is none,
  // or the last one reached when the user abandoned the wait (interrupted() then tells).
  int placeOf(std::int32_t number);
  // How many sheets the run has been seen to send so far, and whether that is all of them.
  int known() const { return known_; }
  bool complete() const { return complete_; }

 private:
  int firstKept() const { return known_ - static_cast<int>(kept_.size()) + 1; }
  bool reached(SheetGoal goal) const;
  void composeTo(SheetGoal goal);
  void restart();

  std::vector<std::string> files_;
  std::function<void(const std::string&)> alert_;
  Interruption interrupt_;
  PollRate rate_;
  std::unique_ptr<SheetSource> source_;
  std::deque<Sheet> kept_;
  int known_ = 0;
  bool complete_ = false;
  bool interrupted_ = false;
  bool paused_ = false;  // composing waits for a request beyond the sheets reached
};

}  // namespace vellip

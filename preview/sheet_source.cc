// The sheet source: the engine on its own thread, the page printer's interpreter behind it, the
// pages passed over on the way to a far sheet, and a strict hand-over of turns between that
// thread and the caller.
#include "preview/sheet_source.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

#include "engine/page_setup.h"
#include "engine/print_all.h"
#include "engine/print_console.h"
#include "engine/print_job.h"
#include "platform/memory.h"
#include "platform/signals.h"
#include "records/print_option.h"
#include "records/print_settings.h"
#include "records/sheet_geometry.h"
#include "render/stream_interpreter.h"

namespace vellip {

// A page passed over: its bytes, and the look they start from, so that it can still be read into
// cells exactly as it would have been.
struct PassedPage {
  StreamInterpreter::Look look;
  std::string bytes;
  std::int32_t number = 0;
  int place = 0;  // 0 while the page has not ended
};

// The engine's side: its console (no screen, no input, no pause), its output in front of the page
// printer's interpreter, and the page sink. Every report to the caller hands the turn over and
// waits for it to come back.
class SheetSource::Run : public ScreenlessConsole, public ByteSink, public PageSink {
 public:
  enum class Report { Sheet, Alert, Look, End };

  Run(std::vector<std::string> files, bool looks, PollRate rate)
      : files_(std::move(files)), looks_(looks), rate_(rate) {
    thread_ = startBackgroundThread([this] { compose(); });
  }
  ~Run() override {
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    turnChanged_.notify_all();
    thread_.join();
  }

  // Gives the engine the turn, to compose towards the goal, and waits for its next report.
  Report resume(SheetGoal goal) {
    std::unique_lock lock(mutex_);
    goal_ = goal;
    engineTurn_ = true;
    turnChanged_.notify_all();
    turnChanged_.wait(lock, [this] { return !engineTurn_; });
    return report_;
  }
  // The sheets read and not yet taken, in their order.
  std::optional<Sheet> takeSheet() {
    if (ready_.empty()) return std::nullopt;
    Sheet sheet = std::move(ready_.front());
    ready_.pop_front();
    return sheet;
  }
  const std::string& alertText() const { return alertText_; }

  // The engine's poll for keys: the caller takes a look at the user's side meanwhile.
  int readEvent() override {
    if (looks_ && !stopping_) handOver(Report::Look);
    return 0;
  }
  void waitForInput() override {}
  void showAlert(const char* text) override {
    if (stopping_) return;
    alertText_ = text;
    handOver(Report::Alert);
  }
  PollRate pollRate() const override { return rate_; }
  bool pausesForPrinter() const override { return false; }
  bool stopSignalled() override { return stopping_; }

  // The run's output. A page ends only at a formfeed: the bytes go on to the interpreter up to
  // each one in turn, so that a page passed over holds its own bytes and no others.
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::size_t end = std::min(bytes.find('\f'), bytes.size() - 1) + 1;
      if (passing_) passed_.back().bytes.append(bytes.data(), end);
      interpreter_->feed(bytes.data(), end);
      bytes.remove_prefix(end);
    }
    return true;
  }
  bool close(std::string&) override { return true; }

  void pageDone(const Page& page) override {
    if (stopping_) return;
    ++sent_;
    number_ = job_->sheetNumber;
    if (!passing_) {
      ready_.push_back(Sheet{page, number_, sent_});
    } else {
      passed_.back().number = number_;
      passed_.back().place = sent_;
      if (sent_ >= goal_.place || number_ >= goal_.number || number_ >= printSettings.lastSheet)
        readPassed(false);
    }
    if (!ready_.empty()) handOver(Report::Sheet);
    // After the last sheet of the range nothing more is sent: the rest of the run is not read.
    if (number_ >= printSettings.lastSheet) stopping_ = true;
    startPage();
  }

  // After an abandoned wait: the pages passed over that have ended become the sheets reached.
  void readPassed() { readPassed(false); }

 private:
  // Reports to the caller and waits for the next turn; a caller that has gone stops the run.
  void handOver(Report report) {
    std::unique_lock lock(mutex_);
    report_ = report;
    engineTurn_ = false;
    turnChanged_.notify_all();
    turnChanged_.wait(lock, [this] { return engineTurn_ || cancelled_; });
    if (cancelled_) stopping_ = true;
  }

  void compose() {
    {
      std::unique_lock lock(mutex_);
      turnChanged_.wait(lock, [this] { return engineTurn_ || cancelled_; });
      if (cancelled_) return;
    }
    composeRun();
    std::unique_lock lock(mutex_);
    report_ = Report::End;
    engineTurn_ = false;
    turnChanged_.notify_all();
  }

  void composeRun() {
    const PrintOption& option = currentOption();
    // The page printer's dialect, as the PDF is written in: the characters themselves.
    const PrinterDialect dialect = pagePrinterDialect();
    MemoryBlock store = allocateBlock(charStoreSize(sheetGeometry, dialect.text));
    if (!store) return showAlert("Not enough memory. Try less compressed option.");
    language_ = optionLanguage(option);
    encoding_ = dialect.text;
    limits_ = sheetCells(option);
    terminalLooks_ = printSettings.terminalLooks != 0 || dialect.highlight != HighlightStyle::Off;
    StreamInterpreter interpreter(language_, encoding_, limits_, *this, terminalLooks_);
    interpreter_ = &interpreter;
    PrintJob job(sheetGeometry, store.get(), *this, *this, dialect);
    job_ = &job;
    startPage();
    printAll(job, option, files_);
    std::string ignored;
    if (!passing_) {
      interpreter.close(ignored);  // a page the run left without its formfeed
    } else if (!stopping_) {
      readPassed(true);
    }
    job_ = nullptr;
    interpreter_ = nullptr;
  }

  // A page is passed over when it comes before the goal's, as far as the sheets sent tell; the
  // last ones passed over are read once the pages are read again.
  void startPage() {
    const bool passing = sent_ + 1 < goal_.place && number_ < goal_.number;
    if (passing_ && !passing) readPassed(false);
    passing_ = passing;
    interpreter_->passOver(passing);
    if (!passing) return;
    // The pages passed over before the last KeptSheets are forgotten, their memory kept.
    PassedPage page;
    if (passed_.size() > KeptSheets) {
      page = std::move(passed_.front());
      passed_.pop_front();
      page.bytes.clear();
      page.place = 0;
    }
    page.look = interpreter_->look();
    passed_.push_back(std::move(page));
  }

  // Reads the pages passed over that have ended (with `unfinished`, the one that the run left
  // without its formfeed too) into sheets, from the look the first of them started with, and
  // forgets them.
  void readPassed(bool unfinished) {
    class Reader : public PageSink {
     public:
      explicit Reader(Run& run) : run_(run) {}
      void pageDone(const Page& page) override {
        if (page_->place == 0) page_->place = ++run_.sent_, page_->number = run_.job_->sheetNumber;
        run_.ready_.push_back(Sheet{page, page_->number, page_->place});
      }
      PassedPage* page_ = nullptr;

     private:
      Run& run_;
    };
    if (passed_.empty()) return;
    Reader reader(*this);
    StreamInterpreter interpreter(language_, encoding_, limits_, reader, terminalLooks_);
    interpreter.setLook(passed_.front().look);
    while (!passed_.empty() && (unfinished || passed_.front().place != 0)) {
      reader.page_ = &passed_.front();
      interpreter.feed(reader.page_->bytes.data(), reader.page_->bytes.size());
      if (reader.page_->place == 0) interpreter.finish();
      passed_.pop_front();
    }
  }

  std::vector<std::string> files_;
  bool looks_;
  PollRate rate_;
  // How the interpreter reads the run's bytes.
  PrinterLanguage language_ = PrinterLanguage::Escp;
  TextEncoding encoding_ = TextEncoding::Utf8;
  PageLimits limits_{};
  bool terminalLooks_ = false;
  StreamInterpreter* interpreter_ = nullptr;
  PrintJob* job_ = nullptr;
  SheetGoal goal_;
  int sent_ = 0;             // the pages the interpreter has ended
  std::int32_t number_ = 0;  // the number of the last of them
  bool passing_ = false;     // the page being read is passed over
  std::deque<PassedPage> passed_;
  std::deque<Sheet> ready_;
  std::string alertText_;
  Report report_ = Report::End;
  std::atomic<bool> stopping_ = false;  // the run is to end without reporting anything more
  std::mutex mutex_;
  std::condition_variable turnChanged_;
  bool engineTurn_ = false;
  bool cancelled_ = false;
  std::thread thread_;
};

SheetSource::SheetSource(std::vector<std::string> files, std::function<void(const std::string&)> alert,
                         Interruption interrupt, PollRate rate)
    : run_(std::make_unique<Run>(std::move(files), static_cast<bool>(interrupt), rate)),
      alert_(std::move(alert)),
      interrupt_(std::move(interrupt)) {}

SheetSource::~SheetSource() = default;

std::optional<Sheet> SheetSource::next(SheetGoal goal) {
  for (;;) {
    if (std::optional<Sheet> sheet = run_->takeSheet()) return sheet;
    if (ended_ || abandoned_) {
      abandoned_ = false;
      return std::nullopt;
    }
    switch (run_->resume(goal)) {
      case Run::Report::Sheet:
        break;
      case Run::Report::Alert:
        alert_(run_->alertText());
        break;
      case Run::Report::Look:
        // The engine waits at its poll for the next turn, and the sheets it reached are answered.
        if (interrupt_()) {
          run_->readPassed();
          abandoned_ = true;
        }
        break;
      case Run::Report::End:
        ended_ = true;
    }
  }
}

SentSheets::SentSheets(std::vector<std::string> files, std::function<void(const std::string&)> alert,
                       Interruption interrupt, PollRate rate)
    : files_(std::move(files)), alert_(std::move(alert)), interrupt_(std::move(interrupt)), rate_(rate) {
  restart();
}

void SentSheets::restart() {
  source_.reset();  // the old run ends before the new one starts
  source_ = std::make_unique<SheetSource>(files_, alert_, interrupt_, rate_);
  kept_.clear();
  known_ = 0;
  complete_ = false;
  interrupted_ = paused_ = false;
}

bool SentSheets::reached(SheetGoal goal) const {
  return known_ >= goal.place || (!kept_.empty() && kept_.back().number >= goal.number);
}

// Takes the sheets sent until one meets the goal, the run ends or the user abandons the wait.
void SentSheets::composeTo(SheetGoal goal) {
  while (!reached(goal) && !complete_ && !paused_) {
    std::optional<Sheet> sheet = source_->next(goal);
    if (!sheet) {
      if (source_->ended()) {
        complete_ = true;
      } else {
        interrupted_ = paused_ = true;
      }
      return;
    }
    if (sheet->place != known_ + 1) kept_.clear();  // the sheets between were passed over
    known_ = sheet->place;
    kept_.push_back(std::move(*sheet));
    if (kept_.size() > KeptSheets) kept_.pop_front();
  }
}

const Sheet* SentSheets::at(int place) {
  if (place < 1) return nullptr;
  if (place < firstKept()) restart();
  interrupted_ = false;
  if (place > known_) paused_ = false;
  composeTo({.place = place + 1});
  if (place > known_) return nullptr;
  return &kept_[static_cast<std::size_t>(place - firstKept())];
}

int SentSheets::placeOf(std::int32_t number) {
  if (!kept_.empty() && kept_.front().number > number && firstKept() > 1) restart();
  const SheetGoal goal = {.number = number};
  interrupted_ = false;
  if (!reached(goal)) paused_ = false;
  composeTo(goal);
  for (const Sheet& sheet : kept_) {
    if (sheet.number >= number) return sheet.place;
  }
  return std::max(known_, 1);  // the last place, or as far as it got
}

}  // namespace vellip

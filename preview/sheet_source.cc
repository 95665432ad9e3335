// The sheet source: the engine on its own thread, the page printer's interpreter behind it, and a
// strict hand-over of turns between that thread and the caller.
#include "preview/sheet_source.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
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

// The engine's side: its console (no screen, no input, no pause) and the page sink. Every report
// to the caller hands the turn over and waits for it to come back.
class SheetSource::Run : public ScreenlessConsole, public PageSink {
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

  // Gives the engine the turn and waits for its next report.
  Report resume() {
    std::unique_lock lock(mutex_);
    engineTurn_ = true;
    turnChanged_.notify_all();
    turnChanged_.wait(lock, [this] { return !engineTurn_; });
    return report_;
  }
  Sheet takeSheet() { return std::move(*sheet_); }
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

  void pageDone(const Page& page) override {
    if (stopping_) return;
    sheet_.emplace(Sheet{page, job_->sheetNumber});
    handOver(Report::Sheet);
    // After the last sheet of the range nothing more is sent: the rest of the run is not read.
    if (job_->sheetNumber >= printSettings.lastSheet) stopping_ = true;
  }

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
    StreamInterpreter interpreter(optionLanguage(option), dialect.text, sheetCells(option), *this,
                                  printSettings.terminalLooks != 0);
    PrintJob job(sheetGeometry, store.get(), interpreter, *this, dialect);
    job_ = &job;
    printAll(job, option, files_);
    std::string ignored;
    interpreter.close(ignored);  // a page the run left without its formfeed
    job_ = nullptr;
  }

  std::vector<std::string> files_;
  bool looks_;
  PollRate rate_;
  PrintJob* job_ = nullptr;
  std::optional<Sheet> sheet_;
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

std::optional<Sheet> SheetSource::next() {
  while (!ended_) {
    switch (run_->resume()) {
      case Run::Report::Sheet:
        return run_->takeSheet();
      case Run::Report::Alert:
        alert_(run_->alertText());
        break;
      case Run::Report::Look:
        if (interrupt_()) return std::nullopt;  // the engine waits at its poll for the next turn
        break;
      case Run::Report::End:
        ended_ = true;
    }
  }
  return std::nullopt;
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

const Sheet* SentSheets::at(int place) {
  if (place < 1) return nullptr;
  if (place < firstKept()) restart();
  interrupted_ = false;
  if (place > known_) paused_ = false;
  while (known_ <= place && !complete_ && !paused_) {
    std::optional<Sheet> sheet = source_->next();
    if (!sheet) {
      if (source_->ended()) {
        complete_ = true;
      } else {
        interrupted_ = paused_ = true;
      }
      break;
    }
    kept_.push_back(std::move(*sheet));
    ++known_;
    if (kept_.size() > Kept) kept_.pop_front();
  }
  if (place > known_) return nullptr;
  return &kept_[static_cast<std::size_t>(place - firstKept())];
}

int SentSheets::placeOf(std::int32_t number) {
  bool fromKept = !kept_.empty() && kept_.front().number <= number;
  for (int place = fromKept ? firstKept() : 1;; ++place) {
    const Sheet* sheet = at(place);
    if (sheet == nullptr) return std::max(place - 1, 1);
    if (sheet->number >= number || interrupted_) return place;  // there, or as far as it got
  }
}

}  // namespace vellip

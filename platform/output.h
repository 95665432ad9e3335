// Outputs by name, with the DOS device names, written a block behind the caller.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_sink.h"

namespace vellip {

class BlockWriter;

// Whether the name is a DOS device name (PRN, LPT1 to LPT3, CON, NUL, AUX, COM1, COM2) or PDF, in
// any case, with or without a trailing colon.
bool isDeviceName(std::string_view name);
// Whether the name is one of the device names that reach the printer through the spooler.
bool isPrinterName(std::string_view name);
// Whether the name is the device PDF: the printer, taking a PDF document.
bool isPdfDevice(std::string_view name);

// Where a print run's bytes go: an output opened by name or descriptor, or a job on the spooler's
// queue. Either may stop taking bytes for as long as its reader likes.
class RunOutput : public ByteSink {
 public:
  // Asked now and then while a write or the close waits for an output that takes no bytes (a
  // FIFO, a pipe, a terminal, a device whose reader has stalled, or a spooler that sends and takes
  // nothing): whether the run is stopping. Once it is, an output that takes nothing for a second
  // is given up: the bytes in flight are lost, every later write fails, and the close sends
  // nothing more.
  virtual void whileStalled(std::function<bool()> stopping) = 0;
  // Whether the output was given up after a stop.
  virtual bool givenUp() const = 0;
  // Whether a write failed because the output is a pipe that nobody reads any more.
  virtual bool readerGone() const { return false; }
  // The spooler's number for the job once it has taken it whole, or 0.
  virtual int jobId() const { return 0; }
};

// An output opened by name for binary writing. Device names reach their devices: CON the
// terminal, NUL nowhere, AUX and COM1 /dev/ttyS0, COM2 /dev/ttyS1; the printer's names (PRN, LPT1
// to LPT3, PDF) are refused: they reach the spooler through openSpoolerJob. Every other name is a
// path; one that names a descriptor of the program's (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is
// written through that descriptor. A regular file (or a new one) is written to a new file beside
// it, which replaces it, with its permission bits (and its owner and group where the process may
// give them), only when the output closes after every byte was written: a run that dies leaves the
// old file as it was. Anything else (a FIFO, a device, /dev/null) is written directly. The bytes
// are written on a thread of the output's own, a block behind the caller. An output dropped
// without its close sends nothing more and leaves a regular file as it was.
class Output final : public RunOutput {
 public:
  // Called again and again while the output is a FIFO that nobody reads yet; answers false to
  // give up waiting.
  using WaitForReader = std::function<bool()>;
  // Opens the output; on failure answers nothing and sets `error` to a message for the user.
  // Without a waiter, the open of a FIFO that nobody reads waits until a reader comes, as a
  // shell's would.
  static std::unique_ptr<Output> open(const char* name, std::string& error,
                                      const WaitForReader& waitForReader = {});
  // The program's standard output; closing it leaves the program's own descriptor open. Refused
  // when standard output was closed as the program started.
  static std::unique_ptr<Output> standardOutput(std::string& error);
  ~Output() override;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void whileStalled(std::function<bool()> stopping) override;
  bool givenUp() const override;
  bool readerGone() const override { return readerGone_; }
  bool write(std::string_view bytes) override;
  // Sends the rest and closes; false with `error` set when any write failed. An output given up
  // closes false with `error` left empty.
  bool close(std::string& error) override;

 private:
  static std::unique_ptr<Output> throughDescriptor(int descriptor, const std::string& what,
                                                   std::string& error);
  Output(int fd, std::string target, std::string newFile);
  bool finish(bool written, std::string& error);
  std::unique_ptr<BlockWriter> writer_;
  int fd_;
  std::string target_;   // the regular file the new one replaces at the end, or empty
  std::string newFile_;  // the new file being written beside it
  bool readerGone_ = false;
  bool givenUp_ = false;
};

}  // namespace vellip

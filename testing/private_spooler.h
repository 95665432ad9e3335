// A private CUPS spooler for tests: its own cupsd with configuration, socket, spool and logs in a
// temporary directory, and queues that send to AppSocket listeners on 127.0.0.1 keeping what they
// receive. `lp` reaches it through CUPS_SERVER.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_dir.h"

namespace vellip::testing {

// An AppSocket printer: accepts connections on a free port of 127.0.0.1 and keeps the bytes of
// each connection once its sender has closed it.
class SocketPrinter {
 public:
  SocketPrinter();
  ~SocketPrinter();
  SocketPrinter(const SocketPrinter&) = delete;
  SocketPrinter& operator=(const SocketPrinter&) = delete;

  int port() const { return port_; }
  // Waits until a whole job has arrived and answers it; false when none came within a generous
  // guard, so that a test never hangs on a job the spooler lost.
  bool waitForJob(std::string& job);

 private:
  void serve();
  bool receive(int connection, std::string& bytes);

  int listener_ = -1, stop_[2] = {-1, -1}, port_ = 0;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> jobs_;
  std::thread thread_;
};

// A listener on 127.0.0.1 standing for a spooler gone wrong: it takes every connection and reads
// what the client sends; with an answer, it sends that after the first bytes of each request and
// closes the connection (an empty answer closes it at once), and without one it keeps silent,
// holding the connection open for as long as the listener lives. One that stops reading the
// document answers as a spooler with the raw queue "office" would (the queue's attributes, a job
// created), until a request comes whose length is not told in advance (a job's document): from
// its first bytes on, it reads nothing more from that connection, so that the document's bytes
// stall in it, until it is told to read on; then it takes the document and the job.
class BrokenSpooler {
 public:
  explicit BrokenSpooler(std::optional<std::string> answer = std::nullopt);
  struct StopsReadingTheDocument {};
  explicit BrokenSpooler(StopsReadingTheDocument);
  ~BrokenSpooler();
  BrokenSpooler(const BrokenSpooler&) = delete;
  BrokenSpooler& operator=(const BrokenSpooler&) = delete;

  // What CUPS_SERVER names.
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // Whether a client has sent the first bytes of a request by now.
  bool asked();
  // Waits until a client has; false when none did within a generous guard.
  bool waitUntilAsked();
  // Whether it has stopped reading a document by now, and the wait for it (false when it did not
  // within a generous guard).
  bool stoppedReading();
  bool waitUntilStoppedReading();
  // Reads on: the document stalled, and every later one; without `answering`, it takes the
  // documents and then keeps silent, never answering their requests.
  void resumeReading(bool answering = true);
  // How many connections clients have opened to it.
  int connections();

 private:
  BrokenSpooler(std::optional<std::string> answer, bool answersRequests);
  void serve();
  // Answers what a connection has received of whole requests, as a spooler would; false once a
  // document has begun, which is read no further.
  struct Received {
    std::string bytes;       // of requests not yet answered
    bool continued = false;  // whether the client was told to go on with the first one's body
    bool document = false;   // whether the first one is a document, its headers taken
    std::string request;     // the document's first bytes: its request's attributes
  };
  bool answerRequests(int connection, Received& received);
  static bool takeChunks(Received& received);

  std::optional<std::string> answer_;
  bool answersRequests_;
  bool readsOn_ = false, answersDocuments_ = true;  // the serving thread's alone
  int listener_ = -1, stop_[2] = {-1, -1}, port_ = 0;
  std::mutex mutex_;
  std::condition_variable askedChanged_;
  bool asked_ = false, stoppedReading_ = false;
  int connections_ = 0;
  std::thread thread_;
};

// A filter program of the tests' own for the private spooler: copied into a filter directory that
// also holds the system's filters, with the conversions (lines of a .convs file, in the private
// configuration) that lead to it.
struct ServerFilter {
  std::string program;      // the path of the program
  std::string conversions;  // "text/plain application/pdf 30 name", say
};

class PrivateSpooler {
 public:
  // Starts cupsd, with the lines given added to its cupsd.conf, and with the system's filters or
  // those and one of the tests'; unavailable() tells why when it could not. The filters see none
  // of the machine's settings (XDG_CONFIG_DIRS names an empty directory) and the sanitizers'
  // settings of the tests.
  explicit PrivateSpooler(const std::string& moreConfiguration = "",
                          const std::optional<ServerFilter>& filter = std::nullopt);
  ~PrivateSpooler();
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // Stops the scheduler (SIGSTOP) so that it takes and answers nothing, or lets it go on again.
  void freeze(bool frozen);
  // Empty when the spooler runs; otherwise why this machine cannot run it.
  const std::string& unavailable() const { return unavailable_; }
  // The socket that CUPS_SERVER names.
  std::string server() const { return dir_ / "cups.sock"; }
  // Adds an enabled queue sending to `printer`: a raw queue, or one with cups-filters' Generic
  // PDF Printer. Answers an error text, empty on success.
  std::string addRawQueue(const std::string& name, const SocketPrinter& printer);
  std::string addPdfQueue(const std::string& name, const SocketPrinter& printer);
  // Waits until every job of the queue has ended, and answers an empty text when each of them
  // was completed. Otherwise, as soon as all have ended (or once the guard is over), it answers
  // the job that was not, with its filters' errors from the log.
  std::string waitUntilIdle(const std::string& queue);
  // The job's attributes as ipptool shows them, one "name (type) = value" a line; empty when the
  // spooler does not know the job.
  std::string jobAttributes(int job) const;
  // How many jobs the spooler knows of, whatever their state.
  int jobCount() const;
  // The document of the job as the spooler received it, before its filters; kept after the job.
  std::string document(int job) const;
  // The end of the scheduler's log, for a failure message; the whole of it.
  std::string log() const;
  std::string wholeLog() const;
  // Runs a client program of the spooler (lp, lpadmin, lpoptions, lpstat) against it, with `env`
  // added to its environment.
  ProgramResult client(const std::string& program, std::vector<std::string> args,
                       std::vector<std::string> env = {}) const;

 private:
  std::string start(const std::string& moreConfiguration, const std::optional<ServerFilter>& filter);
  std::string installFilter(const ServerFilter& filter);
  std::string addQueue(const std::string& name, const SocketPrinter& printer, const std::string& model);
  std::string reachableSettings(const std::string& variable, const std::string& settings);
  std::string jobEnd(int job, const std::string& state) const;

  TempDir dir_;
  pid_t daemon_ = -1;
  std::string unavailable_;
};

}  // namespace vellip::testing

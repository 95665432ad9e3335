// A private cupsd and AppSocket printers for tests that reach a real print queue.
#include "testing/private_spooler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cups/cups.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace vellip::testing {
namespace {

using namespace std::chrono_literals;

// Upper limits that only keep a broken spooler from hanging a test; nothing waits them out.
constexpr auto StartGuard = 30s, JobGuard = 120s;
// The pause between two looks at something that is polled here: a child's end, cupsd's socket or a
// queue.
constexpr auto PollStep = 20ms;

bool executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

// The reason a program the spooler needs is missing, or empty.
std::string missingProgram() {
  // Each program is paired with the package that brings it, for the message. The search stops at
  // the first one missing.
  const std::pair<const char*, const char*> programs[] = {
      {"/usr/sbin/cupsd", "cups-daemon"},  {"/usr/sbin/lpadmin", "cups-client"},
      {"/usr/sbin/lpinfo", "cups-client"}, {"/usr/bin/lp", "cups-client"},
      {"/usr/bin/lpstat", "cups-client"},  {"/usr/lib/cups/backend/socket", "cups"}};
  for (const auto& [path, package] : programs)
    if (!executable(path)) return std::string(path) + " is not installed (package " + package + ")";
  return "";
}

// Serves as the readiness probe for cupsd: the connection is closed at once and nothing is sent.
bool connects(const std::string& socketPath) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies one byte less than the array holds, so the zeroed last byte ends the path. The path has
  // to fit, or the address would name another socket.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Stops a child: SIGTERM, then SIGKILL when it has not ended within the guard.
void stopChild(pid_t pid) {
  kill(pid, SIGTERM);
  for (auto end = std::chrono::steady_clock::now() + StartGuard; std::chrono::steady_clock::now() < end;) {
    // waitpid also reaps the child, so no zombie is left behind.
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(PollStep);
  }
  kill(pid, SIGKILL);
  // This wait may block, since SIGKILL cannot be caught or ignored.
  waitpid(pid, nullptr, 0);
}

// A socket listening on a free port of 127.0.0.1, and the port.
int listenOnLoopback(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error(std::string("listener: ") + std::strerror(errno));
  port = ntohs(address.sin_port);
  return listener;
}

// A job as the scheduler lists it.
struct JobState {
  int id;
  ipp_jstate_t state;
};

std::string stateName(ipp_jstate_t state) {
  return ippEnumString("job-state", state);
}

// The jobs of the queue that the scheduler knows of, whatever their state.
std::vector<JobState> jobStates(http_t* http, const std::string& queue) {
  cups_job_t* jobs = nullptr;
  int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  std::vector<JobState> states;
  for (int i = 0; i < count; ++i) states.push_back({jobs[i].id, jobs[i].state});
  cupsFreeJobs(count, jobs);
  return states;
}

}  // namespace

SocketPrinter::SocketPrinter() {
  listener_ = listenOnLoopback(port_);
  if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  thread_ = std::thread([this] { serve(); });
}

SocketPrinter::~SocketPrinter() {
  (void)!write(stop_[1], "x", 1);
  // The byte in the pipe wakes the poll in serve as well as the one in receive. Joining before
  // closing keeps the thread from polling a descriptor that is closed or already reused.
  thread_.join();
  for (int fd : {listener_, stop_[0], stop_[1]}) close(fd);
}

bool SocketPrinter::waitForJob(std::string& job) {
  std::unique_lock lock(mutex_);
  // The predicate covers a job that came before the call as well as spurious wake-ups. Each
  // successful call takes the oldest job; on a timeout the argument is left alone.
  if (!arrived_.wait_for(lock, JobGuard, [this] { return !jobs_.empty(); })) return false;
  job = std::move(jobs_.front());
  jobs_.erase(jobs_.begin());
  return true;
}

void SocketPrinter::serve() {
  for (;;) {
    // Connections are served one at a time, and others wait in the listen queue. Neither poll has
    // a timeout, so the stop pipe is what ends an idle printer.
    pollfd ready[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 && errno != EINTR) return;
    // Looked at before the listener, so a stop wins over a waiting connection. After an
    // interrupted poll both revents are zero and the loop polls again.
    if (ready[1].revents != 0) return;
    if (ready[0].revents == 0) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::string bytes;
    bool whole = receive(connection, bytes);
    close(connection);
    if (!whole) return;
    // Locked only once the job is complete, so a slow sender does not hold up waitForJob. A job
    // cut off by the stop has been dropped above.
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(bytes));
    arrived_.notify_all();
  }
}

// Reads a connection until its sender closes it; false when the printer is stopped first.
bool SocketPrinter::receive(int connection, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    pollfd ready[2] = {{connection, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(ready, 2, -1) < 0 && errno != EINTR) return false;
    if (ready[1].revents != 0) return false;
    if (ready[0].revents == 0) continue;
    ssize_t got = read(connection, buffer, sizeof buffer);
    // The protocol marks the end of a job only by closing the connection, so zero bytes read means
    // a whole job.
    if (got == 0) return true;
    if (got < 0 && errno != EINTR) return true;  // a reset ends the job as it stands
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

BrokenSpooler::BrokenSpooler(std::optional<std::string> answer) : BrokenSpooler(std::move(answer), false) {}

BrokenSpooler::BrokenSpooler(StopsReadingTheDocument) : BrokenSpooler(std::nullopt, true) {}

BrokenSpooler::BrokenSpooler(std::optional<std::string> answer, bool answersRequests)
    : answer_(std::move(answer)), answersRequests_(answersRequests) {
  listener_ = listenOnLoopback(port_);
  if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  thread_ = std::thread([this] { serve(); });
}

BrokenSpooler::~BrokenSpooler() {
  (void)!write(stop_[1], "x", 1);
  thread_.join();
  for (int fd : {listener_, stop_[0], stop_[1]}) close(fd);
}

bool BrokenSpooler::asked() {
  std::lock_guard lock(mutex_);
  return asked_;
}

bool BrokenSpooler::waitUntilAsked() {
  std::unique_lock lock(mutex_);
  return askedChanged_.wait_for(lock, JobGuard, [this] { return asked_; });
}

bool BrokenSpooler::stoppedReading() {
  std::lock_guard lock(mutex_);
  return stoppedReading_;
}

int BrokenSpooler::connections() {
  std::lock_guard lock(mutex_);
  return connections_;
}

void BrokenSpooler::resumeReading(bool answering) {
  (void)!write(stop_[1], answering ? "r" : "s", 1);
}

bool BrokenSpooler::waitUntilStoppedReading() {
  std::unique_lock lock(mutex_);
  return askedChanged_.wait_for(lock, JobGuard, [this] { return stoppedReading_; });
}

namespace {

// An IPP message read from, or written to, bytes in memory.
struct IppBytes {
  std::string bytes;
  std::size_t read = 0;

  static ssize_t take(void* context, ipp_uchar_t* buffer, std::size_t size) {
    IppBytes& from = *static_cast<IppBytes*>(context);
    std::size_t part = std::min(size, from.bytes.size() - from.read);
    std::memcpy(buffer, from.bytes.data() + from.read, part);
    from.read += part;
    return static_cast<ssize_t>(part);
  }
  static ssize_t put(void* context, ipp_uchar_t* buffer, std::size_t size) {
    static_cast<IppBytes*>(context)->bytes.append(reinterpret_cast<const char*>(buffer), size);
    return static_cast<ssize_t>(size);
  }
};

// A spooler's answer to the request: job 7 (created, or its document taken), or, for every other
// request, the raw queue "office".
std::string spoolerAnswer(IppBytes request) {
  ipp_t* asked = ippNew();
  ippReadIO(&request, IppBytes::take, 1, nullptr, asked);
  ipp_t* answer = ippNewResponse(asked);
  if (ippGetOperation(asked) == IPP_OP_CREATE_JOB || ippGetOperation(asked) == IPP_OP_SEND_DOCUMENT) {
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
    ippAddInteger(answer, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_PENDING);
  } else {
    ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "office");
    ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                 "ipp://localhost/printers/office");
    ippAddString(answer, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-make-and-model", nullptr,
                 "Local Raw Printer");
    ippAddInteger(answer, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  }
  IppBytes written;
  ippWriteIO(&written, IppBytes::put, 1, nullptr, answer);
  ippDelete(asked);
  ippDelete(answer);
  return written.bytes;
}

// Sends the spooler's answer to the request.
void answer(int connection, const std::string& request) {
  std::string ipp = spoolerAnswer({request});
  std::string http =
      "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(ipp.size()) +
      "\r\n\r\n" + ipp;
  (void)!write(connection, http.data(), http.size());
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Takes the document's whole chunks, keeping its first bytes; true once its last chunk has come.
bool BrokenSpooler::takeChunks(Received& received) {
  constexpr std::size_t RequestRoom = 4096;  // far more than a document's attributes take
  std::string& bytes = received.bytes;
  for (std::size_t end; (end = bytes.find("\r\n")) != std::string::npos;) {
    std::size_t size = std::stoul(bytes.substr(0, end), nullptr, 16);
    std::size_t whole = end + 2 + size + 2;  // the size's line, the chunk, its line end
    if (bytes.size() < whole) return false;
    if (received.request.size() < RequestRoom)
      received.request.append(bytes, end + 2, std::min(size, RequestRoom - received.request.size()));
    bytes.erase(0, whole);
    if (size == 0) return true;
  }
  return false;
}

bool BrokenSpooler::answerRequests(int connection, Received& received) {
  std::string& bytes = received.bytes;
  for (;;) {
    if (received.document) {
      if (!readsOn_) return false;
      if (!takeChunks(received)) return true;
      received.document = false;
      if (answersDocuments_) answer(connection, std::exchange(received.request, {}));
      continue;
    }
    std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return true;
    const std::string headers = lowerCase(bytes.substr(0, end));
    if (!received.continued && headers.find("expect: 100-continue") != std::string::npos) {
      const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";  // the client waits for it
      (void)!write(connection, goOn.data(), goOn.size());
    }
    received.continued = true;
    if (headers.find("transfer-encoding: chunked") != std::string::npos) {
      bytes.erase(0, end + 4);
      received.document = true;
      received.continued = false;
      continue;
    }
    std::size_t field = headers.find("content-length:");
    std::size_t length = field == std::string::npos ? 0 : std::stoul(headers.substr(field + 15));
    if (bytes.size() < end + 4 + length) return true;
    answer(connection, bytes.substr(end + 4, length));
    bytes.erase(0, end + 4 + length);
    received.continued = false;
  }
}

void BrokenSpooler::serve() {
  std::vector<pollfd> ready{{stop_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
  std::vector<Received> received(ready.size());  // of each connection
  while (poll(ready.data(), ready.size(), -1) >= 0 || errno == EINTR) {
    if (char order = 'x'; ready[0].revents != 0) {  // the end, or "r" ("s": silently) to read on
      if (read(stop_[0], &order, 1) != 1 || (order != 'r' && order != 's')) break;
      readsOn_ = true;
      answersDocuments_ = order == 'r';
      for (std::size_t i = 2; i < ready.size(); ++i) ready[i].events = POLLIN;
    }
    if (ready[1].revents != 0) {
      int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        std::lock_guard lock(mutex_);
        ++connections_;
      }
      if (connection >= 0 && answer_ && answer_->empty()) {
        close(connection);
      } else if (connection >= 0) {
        ready.push_back({connection, POLLIN, 0});
        received.emplace_back();
      }
    }
    for (std::size_t i = 2; i < ready.size(); ++i) {
      if (ready[i].revents == 0) continue;
      char buffer[65536];
      ssize_t got = read(ready[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        std::lock_guard lock(mutex_);
        asked_ = true;
        askedChanged_.notify_all();
      }
      if (got > 0 && answersRequests_) {
        received[i].bytes.append(buffer, static_cast<std::size_t>(got));
        if (answerRequests(ready[i].fd, received[i])) continue;
        ready[i].events = 0;  // read no more, until it reads on
        std::lock_guard lock(mutex_);
        stoppedReading_ = true;
        askedChanged_.notify_all();
        continue;
      }
      if (got > 0 && !answer_) continue;
      if (got > 0) (void)!write(ready[i].fd, answer_->data(), answer_->size());
      close(ready[i].fd);
      ready[i].fd = -1;  // poll passes it by
    }
    for (pollfd& p : ready) p.revents = 0;
  }
  for (std::size_t i = 2; i < ready.size(); ++i)
    if (ready[i].fd >= 0) close(ready[i].fd);
}

PrivateSpooler::PrivateSpooler(const std::string& moreConfiguration,
                               const std::optional<ServerFilter>& filter) {
  unavailable_ = start(moreConfiguration, filter);
}

PrivateSpooler::~PrivateSpooler() {
  if (daemon_ <= 0) return;
  freeze(false);  // a stopped scheduler takes no SIGTERM
  stopChild(daemon_);
}

// The system's server programs in a directory of links, the filter directory holding links to
// the system's filters and a copy of the test's (the spooler runs only programs that root owns
// and no one else may change); its conversions in the private configuration.
std::string PrivateSpooler::installFilter(const ServerFilter& filter) {
  namespace fs = std::filesystem;
  const fs::path system = "/usr/lib/cups", bin = dir_ / "bin";
  std::error_code error;
  fs::create_directories(bin / "filter", error);
  for (const fs::directory_entry& entry : fs::directory_iterator(system, error))
    if (entry.path().filename() != "filter")
      fs::create_symlink(entry.path(), bin / entry.path().filename(), error);
  // The test's filter stands in for one of that name installed on the machine (its package's).
  const fs::path program = fs::path(filter.program).filename();
  for (const fs::directory_entry& entry : fs::directory_iterator(system / "filter", error))
    if (entry.path().filename() != program)
      fs::create_symlink(entry.path(), bin / "filter" / entry.path().filename(), error);
  fs::copy_file(filter.program, bin / "filter" / program, error);
  if (error) return "the filter directory: " + error.message();
  for (const fs::path& path : {bin, bin / "filter", bin / "filter" / program}) chmod(path.c_str(), 0755);
  dir_.write("etc/" + program.string() + ".convs", filter.conversions);
  return "";
}

// A sanitizer's settings for the filters, with the file they name (the suppressions, kept in the
// checkout) copied into the spooler's directory and named there.
std::string PrivateSpooler::reachableSettings(const std::string& variable, const std::string& settings) {
  const std::string file = "suppressions=";
  std::string reachable, setting;
  for (std::istringstream parts(settings); std::getline(parts, setting, ':');) {
    if (setting.starts_with(file)) {
      std::string copy =
          dir_.write("sanitizers/" + variable + ".supp", readFile(setting.substr(file.size())));
      chmod((dir_ / "sanitizers").c_str(), 0755);
      chmod(copy.c_str(), 0644);
      setting = file + copy;
    }
    reachable += (reachable.empty() ? "" : ":") + setting;
  }
  return reachable;
}

std::string PrivateSpooler::start(const std::string& moreConfiguration,
                                  const std::optional<ServerFilter>& filter) {
  if (std::string missing = missingProgram(); !missing.empty()) return missing;
  // Filters run as the spooler's own user when cupsd runs as root, who may not enter the checkout
  // or the build: all they are given lies in this directory, which that user reaches.
  chmod(dir_.path().c_str(), 0755);
  const std::string d = dir_.path();
  for (const char* sub : {"etc/ppd", "spool/tmp", "cache", "state", "log"}) dir_.makeDirectory(sub);
  chmod(dir_.makeDirectory("xdg").c_str(), 0755);
  std::string files = "ServerRoot " + d + "etc\nRequestRoot " + d + "spool\nTempDir " + d +
                      "spool/tmp\nCacheDir " + d + "cache\nStateDir " + d + "state\nErrorLog " + d +
                      "log/error_log\nAccessLog " + d + "log/access_log\nPageLog " + d +
                      "log/page_log\nPrintcap " + d + "etc/printcap\nFileDevice No\nSetEnv XDG_CONFIG_DIRS " +
                      d + "xdg\n";
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = getenv(name))
      files += std::string("SetEnv ") + name + " " + reachableSettings(name, value) + "\n";
  if (filter) {
    if (std::string error = installFilter(*filter); !error.empty()) return error;
    files += "ServerBin " + d + "bin\n";
  }
  dir_.write("cups-files.conf", files);
  // Only the private socket: no network port, no browsing, no authentication on it.
  dir_.write(
      "cupsd.conf",
      "Listen " + server() +
          "\nBrowsing No\nBrowseLocalProtocols none\nWebInterface No\nLogLevel debug\nMaxLogSize 0\n"
          "PreserveJobFiles Yes\n"
          "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
          "</Location>\n<Policy default>\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n"
          "  </Limit>\n</Policy>\n" +
          moreConfiguration);
  std::string conf = d + "cupsd.conf", filesConf = d + "cups-files.conf", out = d + "log/cupsd.out";
  daemon_ = fork();
  if (daemon_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed from outside takes its spooler along
    int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    (void)!chdir(d.c_str());  // the filters start here, not in the build
    execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", filesConf.c_str(), nullptr);
    _exit(127);
  }
  if (daemon_ < 0) return std::string("fork: ") + std::strerror(errno);
  for (auto end = std::chrono::steady_clock::now() + StartGuard; std::chrono::steady_clock::now() < end;) {
    int status = 0;
    if (waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      return "cupsd could not run here:\n" + readFile(out) + log();
    }
    if (connects(server())) return "";
    std::this_thread::sleep_for(PollStep);
  }
  return "cupsd did not listen on its socket:\n" + log();
}

void PrivateSpooler::freeze(bool frozen) {
  kill(daemon_, frozen ? SIGSTOP : SIGCONT);
}

ProgramResult PrivateSpooler::client(const std::string& program, std::vector<std::string> args,
                                     std::vector<std::string> env) const {
  env.push_back("CUPS_SERVER=" + server());
  return runProgram(program, {.args = std::move(args), .env = std::move(env)});
}

std::string PrivateSpooler::addQueue(const std::string& name, const SocketPrinter& printer,
                                     const std::string& model) {
  // -E has to follow -p: there it enables the queue and lets it accept jobs, while before it the
  // option asks for encryption.
  auto added =
      client("/usr/sbin/lpadmin",
             {"-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(printer.port()), "-m", model});
  if (added.status != 0) return "lpadmin " + name + ": " + added.err + log();
  return "";
}

std::string PrivateSpooler::addRawQueue(const std::string& name, const SocketPrinter& printer) {
  return addQueue(name, printer, "raw");
}

// The model is the one the scheduler lists as cups-filters' Generic PDF Printer.
std::string PrivateSpooler::addPdfQueue(const std::string& name, const SocketPrinter& printer) {
  // Each line is a model name, a blank and a description, so the text before the first blank is
  // what lpadmin takes after -m.
  auto models = client("/usr/sbin/lpinfo", {"-m"});
  std::istringstream lines(models.out);
  for (std::string line; std::getline(lines, line);)
    if (line.ends_with(" Generic PDF Printer") && line.find("cupsfilters") != std::string::npos)
      return addQueue(name, printer, line.substr(0, line.find(' ')));
  return "no Generic PDF Printer among the spooler's models (package cups-filters):\n" + models.out +
         models.err;
}

// The jobs' states come from the scheduler itself, asked through libcups at each step: a job that
// has stopped (its filters failed) or was aborted or cancelled ends the wait at once.
std::string PrivateSpooler::waitUntilIdle(const std::string& queue) {
  std::unique_ptr<http_t, void (*)(http_t*)> http(
      httpConnect2(server().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr),
      httpClose);
  if (!http) return "the spooler does not answer: " + std::string(cupsLastErrorString());
  std::string waiting;
  for (auto end = std::chrono::steady_clock::now() + JobGuard; std::chrono::steady_clock::now() < end;) {
    std::vector<JobState> jobs = jobStates(http.get(), queue);
    auto open =
        std::find_if(jobs.begin(), jobs.end(), [](JobState job) { return job.state < IPP_JSTATE_STOPPED; });
    if (!jobs.empty() && open == jobs.end()) {
      auto failed = std::find_if(jobs.begin(), jobs.end(),
                                 [](JobState job) { return job.state != IPP_JSTATE_COMPLETED; });
      return failed == jobs.end() ? "" : jobEnd(failed->id, stateName(failed->state));
    }
    waiting = open == jobs.end() ? "no job: " + std::string(cupsLastErrorString())
                                 : "job " + std::to_string(open->id) + " is " + stateName(open->state);
    std::this_thread::sleep_for(PollStep);
  }
  return "the jobs of " + queue + " did not end (" + waiting + "):\n" + log();
}

// What became of the job, with the scheduler's and its filters' lines on it from the time its
// filters started: the filters' own errors are among them.
std::string PrivateSpooler::jobEnd(int job, const std::string& state) const {
  const std::string tag = "[Job " + std::to_string(job) + "] ";
  std::string lines;
  std::istringstream log(wholeLog());
  for (std::string line; std::getline(log, line);) {
    std::size_t at = line.find(tag);
    if (at == std::string::npos || (lines.empty() && line.find("Started ", at) == std::string::npos))
      continue;
    lines += line.substr(0, 2) + line.substr(at + tag.size()) + "\n";  // its level and its text
  }
  return "job " + std::to_string(job) + " ended " + state + ":\n" + lines;
}

// ipptool reaches the private socket through a URI that names it in place of a host.
std::string PrivateSpooler::jobAttributes(int job) const {
  std::string socket;
  for (char c : server()) socket += c == '/' ? std::string("%2F") : std::string(1, c);
  std::string test = dir_.write("get-job.test",
                                "{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                                " ATTR charset attributes-charset utf-8\n"
                                " ATTR naturalLanguage attributes-natural-language en\n"
                                " ATTR uri printer-uri $uri\n"
                                " ATTR keyword requested-attributes all\n ATTR integer job-id " +
                                    std::to_string(job) + "\n STATUS successful-ok\n}\n");
  auto got = runProgram("/usr/bin/ipptool", {.args = {"-tv", "ipp://" + socket + "/", test}});
  return got.status == 0 ? got.out : "";
}

int PrivateSpooler::jobCount() const {
  auto jobs = client("/usr/bin/lpstat", {"-W", "all", "-o"});
  return static_cast<int>(std::count(jobs.out.begin(), jobs.out.end(), '\n'));
}

std::string PrivateSpooler::document(int job) const {
  char name[32];
  std::snprintf(name, sizeof name, "spool/d%05d-001", job);
  return readFile(dir_ / name);
}

std::string PrivateSpooler::log() const {
  std::string text = wholeLog();
  return text.size() > 4000 ? text.substr(text.size() - 4000) : text;
}

std::string PrivateSpooler::wholeLog() const {
  return readFile(dir_ / "log/error_log");
}

}  // namespace vellip::testing

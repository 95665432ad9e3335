// The print spooler through libcups: the destination and what it takes, and the job that streams
// the document to it. The library is loaded when a run first talks to the spooler, so that the runs
// that do not (most of them) start without it and the two dozen libraries it brings (TLS,
// Kerberos, service discovery, D-Bus); its types and constants are those of the headers built
// against.
#include <cups/cups.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/output.h"
#include "platform/paper.h"
#include "platform/spooler.h"

namespace vellip {
namespace {

constexpr const char* CupsLibraryName = "libcups.so.2";

// One function of the library, found by its name; false, with the loader's reason in `error`, when
// the library has none of that name.
template <typename Function>
bool find(void* library, const char* name, Function*& function, std::string& error) {
  function = reinterpret_cast<Function*>(dlsym(library, name));
  if (function == nullptr) error = dlerror();
  return function != nullptr;
}

// The functions of libcups that the spooler's route calls, or why the library could not be had.
struct CupsLibrary {
  std::string error;  // empty once every function is found
  decltype(&::cupsServer) cupsServer;
  decltype(&::ippPort) ippPort;
  decltype(&::cupsEncryption) cupsEncryption;
  decltype(&::httpConnect2) httpConnect2;
  decltype(&::httpClose) httpClose;
  decltype(&::httpSetTimeout) httpSetTimeout;
  decltype(&::httpGetStatus) httpGetStatus;
  decltype(&::httpError) httpError;
  decltype(&::httpStatus) httpStatus;
  decltype(&::httpAssembleURIf) httpAssembleURIf;
  decltype(&::ippNewRequest) ippNewRequest;
  decltype(&::ippAddString) ippAddString;
  decltype(&::cupsDoRequest) cupsDoRequest;
  decltype(&::ippGetStatusCode) ippGetStatusCode;
  decltype(&::ippDelete) ippDelete;
  decltype(&::ippErrorString) ippErrorString;
  decltype(&::cupsLastError) cupsLastError;
  decltype(&::cupsLastErrorString) cupsLastErrorString;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest;
  decltype(&::cupsGetDests2) cupsGetDests2;
  decltype(&::cupsFreeDests) cupsFreeDests;
  decltype(&::cupsGetOption) cupsGetOption;
  decltype(&::cupsCopyDestInfo) cupsCopyDestInfo;
  decltype(&::cupsFindDestDefault) cupsFindDestDefault;
  decltype(&::cupsFreeDestInfo) cupsFreeDestInfo;
  decltype(&::ippGetString) ippGetString;
  decltype(&::pwgMediaForPWG) pwgMediaForPWG;
  decltype(&::cupsAddOption) cupsAddOption;
  decltype(&::cupsFreeOptions) cupsFreeOptions;
  decltype(&::cupsCreateJob) cupsCreateJob;
  decltype(&::cupsStartDocument) cupsStartDocument;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData;
  decltype(&::cupsFinishDocument) cupsFinishDocument;
  decltype(&::cupsCancelJob2) cupsCancelJob2;

  bool findAll(void* library) {
    return find(library, "cupsServer", cupsServer, error) && find(library, "ippPort", ippPort, error) &&
           find(library, "cupsEncryption", cupsEncryption, error) &&
           find(library, "httpConnect2", httpConnect2, error) &&
           find(library, "httpClose", httpClose, error) &&
           find(library, "httpSetTimeout", httpSetTimeout, error) &&
           find(library, "httpGetStatus", httpGetStatus, error) &&
           find(library, "httpError", httpError, error) && find(library, "httpStatus", httpStatus, error) &&
           find(library, "httpAssembleURIf", httpAssembleURIf, error) &&
           find(library, "ippNewRequest", ippNewRequest, error) &&
           find(library, "ippAddString", ippAddString, error) &&
           find(library, "cupsDoRequest", cupsDoRequest, error) &&
           find(library, "ippGetStatusCode", ippGetStatusCode, error) &&
           find(library, "ippDelete", ippDelete, error) &&
           find(library, "ippErrorString", ippErrorString, error) &&
           find(library, "cupsLastError", cupsLastError, error) &&
           find(library, "cupsLastErrorString", cupsLastErrorString, error) &&
           find(library, "cupsGetNamedDest", cupsGetNamedDest, error) &&
           find(library, "cupsGetDests2", cupsGetDests2, error) &&
           find(library, "cupsFreeDests", cupsFreeDests, error) &&
           find(library, "cupsGetOption", cupsGetOption, error) &&
           find(library, "cupsCopyDestInfo", cupsCopyDestInfo, error) &&
           find(library, "cupsFindDestDefault", cupsFindDestDefault, error) &&
           find(library, "cupsFreeDestInfo", cupsFreeDestInfo, error) &&
           find(library, "ippGetString", ippGetString, error) &&
           find(library, "pwgMediaForPWG", pwgMediaForPWG, error) &&
           find(library, "cupsAddOption", cupsAddOption, error) &&
           find(library, "cupsFreeOptions", cupsFreeOptions, error) &&
           find(library, "cupsCreateJob", cupsCreateJob, error) &&
           find(library, "cupsStartDocument", cupsStartDocument, error) &&
           find(library, "cupsWriteRequestData", cupsWriteRequestData, error) &&
           find(library, "cupsFinishDocument", cupsFinishDocument, error) &&
           find(library, "cupsCancelJob2", cupsCancelJob2, error);
  }
};

// libcups, loaded at the first call and kept for the life of the program.
const CupsLibrary& cups() {
  static const CupsLibrary library = [] {
    CupsLibrary loaded{};
    void* handle = dlopen(CupsLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      loaded.error = dlerror();
    } else if (!loaded.findAll(handle)) {
      dlclose(handle);
    }
    return loaded;
  }();
  return library;
}

// What CUPS calls a queue without a driver, which passes the bytes to the device unchanged.
constexpr const char* RawModel = "Local Raw Printer";

constexpr int ConnectTimeoutMs = 30000;

// How often libcups asks a connection's watch while the spooler sends and takes nothing.
constexpr double TickSeconds = 0.1;

// How many ticks of silence a call to the spooler waits before it gives up: 30 seconds, or the
// seconds VELLIP_TEST_SPOOLER_WAIT names (for the tests, which cannot wait that long).
int silenceLimit() {
  static const int ticks = [] {
    const char* text = std::getenv("VELLIP_TEST_SPOOLER_WAIT");
    double seconds = text != nullptr ? std::strtod(text, nullptr) : 0;
    return static_cast<int>((seconds > 0 ? seconds : 30) / TickSeconds + 0.5);
  }();
  return ticks;
}

// The ticks of silence a job's call may still wait once the run is stopping: a second, as any
// output that may stall is given, so that a spooler that still reads gets the end of the sheet.
constexpr int StopGraceTicks = 10;

// A connection's watch over the spooler's silence. libcups asks it after every tick in which the
// spooler sent and took nothing, and gives the call up when it answers 0: once one call's silence
// has lasted the limit, or once the run is stopping (F2, a stop signal) and the call has kept
// silent for the grace since. A connection given up is asked nothing more.
struct Silence {
  std::function<bool()> stopping;
  int grace = 0;          // ticks; none while no job's bytes are in flight
  int ticks = 0;          // of silence in the current call
  int ticksStopping = 0;  // of those, since the run was found stopping
  bool stoppingSeen = false, stopped = false, timedOut = false;

  bool gaveUp() const { return stopped || timedOut; }
  static int keepWaiting(http_t*, void* data) {
    Silence& silence = *static_cast<Silence*>(data);
    if (!silence.gaveUp() && !silence.stoppingSeen)
      silence.stoppingSeen = silence.stopping && silence.stopping();
    if (!silence.gaveUp() && silence.stoppingSeen && silence.ticksStopping++ >= silence.grace)
      silence.stopped = true;
    if (!silence.gaveUp() && ++silence.ticks >= silenceLimit()) silence.timedOut = true;
    return silence.gaveUp() ? 0 : 1;
  }
};

}  // namespace

// The spooler's connection, closed with the object; none without the library.
struct SpoolerConnection {
  explicit SpoolerConnection(std::function<bool()> stopping = {}) {
    silence.stopping = std::move(stopping);
    if (!cups().error.empty()) return;
    http = cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC,
                               cups().cupsEncryption(), 1, ConnectTimeoutMs, nullptr);
    if (http != nullptr) cups().httpSetTimeout(http, TickSeconds, Silence::keepWaiting, &silence);
  }
  ~SpoolerConnection() {
    if (http != nullptr) cups().httpClose(http);
  }
  SpoolerConnection(const SpoolerConnection&) = delete;
  SpoolerConnection& operator=(const SpoolerConnection&) = delete;

  // Whether the connection may take one more call, whose silence is counted afresh.
  bool ready() {
    silence.ticks = silence.ticksStopping = 0;
    return http != nullptr && !silence.gaveUp();
  }

  // Why the queue gets nothing: the library that cannot be loaded and the loader's reason; a
  // spooler that cannot be reached or keeps silent; or one whose answer was none libcups could
  // read; with where the spooler listens and the reason (the connection's own, when it failed).
  std::string failure(const std::string& queue) const {
    std::string why;
    if (!cups().error.empty()) {
      why = std::string("The spooler's library ") + CupsLibraryName + " cannot be loaded (" + cups().error +
            ")";
    } else {
      int connectionError = silence.timedOut ? ETIMEDOUT : http != nullptr ? cups().httpError(http) : 0;
      why = std::string("The printer spooler at ") + cups().cupsServer() +
            (http == nullptr || silence.timedOut ? " does not answer (" : " did not answer properly (") +
            (connectionError != 0 ? std::strerror(connectionError) : cups().cupsLastErrorString()) + ")";
    }
    return why + "; nothing was sent to " + (queue.empty() ? "the printer" : queue) + ".";
  }

  http_t* http = nullptr;
  Silence silence;
};

void SpoolerConnectionDeleter::operator()(SpoolerConnection* connection) const {
  delete connection;
}

namespace {

// What the spooler answers when asked for the queue by its name: its status, or nothing when no
// answer could be read.
std::optional<ipp_status_t> askForQueue(SpoolerConnection& spooler, const std::string& name) {
  if (!spooler.ready()) return std::nullopt;
  char uri[HTTP_MAX_URI];
  cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups().ippPort(),
                          "/printers/%s", name.c_str());
  ipp_t* request = cups().ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                      "printer-name");
  ipp_t* response = cups().cupsDoRequest(spooler.http, request, "/");
  if (response == nullptr) return std::nullopt;
  ipp_status_t status = cups().ippGetStatusCode(response);
  cups().ippDelete(response);
  return status;
}

// Why the spooler refused the last call: its own status message, or the HTTP status of its answer
// when it gave none; when no answer came, the connection's failure, or the status libcups gave
// the call (a request it could not write).
std::string spoolerReason(http_t* http) {
  http_status_t status = cups().httpGetStatus(http);
  if (status == HTTP_STATUS_ERROR) {
    int failure = cups().httpError(http);
    return failure != 0 ? std::strerror(failure) : cups().ippErrorString(cups().cupsLastError());
  }
  if (cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return cups().cupsLastErrorString();
  return cups().httpStatus(status);
}

// The queue's default media in points, when it names one the spooler knows the size of.
std::optional<PaperPoints> defaultMedia(http_t* http, cups_dest_t* dest) {
  cups_dinfo_t* info = cups().cupsCopyDestInfo(http, dest);
  if (info == nullptr) return std::nullopt;
  std::optional<PaperPoints> paper;
  ipp_attribute_t* media = cups().cupsFindDestDefault(http, dest, info, "media");
  const char* name = media == nullptr ? nullptr : cups().ippGetString(media, 0, nullptr);
  if (pwg_media_t* size = name == nullptr ? nullptr : cups().pwgMediaForPWG(name); size != nullptr)
    paper = PaperPoints{size->width * 72.0 / 2540, size->length * 72.0 / 2540};
  cups().cupsFreeDestInfo(info);
  return paper;
}

}  // namespace

std::optional<PrintQueue> findPrintQueue(const std::string& name, const std::string& shownName,
                                         std::string& error, const std::function<bool()>& stopping) {
  std::unique_ptr<SpoolerConnection, SpoolerConnectionDeleter> connection(new SpoolerConnection(stopping));
  SpoolerConnection& spooler = *connection;
  // A name that the spooler does not answer for is never asked for again: libcups would look for
  // it on the network, on a connection of its own that waits for a silent spooler without end.
  std::optional<ipp_status_t> asked = name.empty() ? IPP_STATUS_OK : askForQueue(spooler, name);
  cups_dest_t* dest =
      asked == IPP_STATUS_OK && spooler.ready()
          ? cups().cupsGetNamedDest(spooler.http, name.empty() ? nullptr : name.c_str(), nullptr)
          : nullptr;
  if (dest == nullptr) {
    if (spooler.silence.stopped) {
      error.clear();
    } else if (asked == IPP_STATUS_ERROR_NOT_FOUND) {
      error = "The printer " + shownName + " does not exist.";
    } else if (name.empty() && spooler.http != nullptr && !spooler.silence.timedOut &&
               cups().httpGetStatus(spooler.http) == HTTP_STATUS_OK &&
               cups().cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
      error = "No default printer: name one with -P, LPDEST or PRINTER.";
    } else {
      error = spooler.failure(shownName);
    }
    return std::nullopt;
  }
  const char* model = cups().cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
  PrintQueue queue{.name = dest->name,
                   .raw = model != nullptr && std::strcmp(model, RawModel) == 0,
                   .paper = spooler.ready() ? defaultMedia(spooler.http, dest) : std::nullopt,
                   .spooler = std::move(connection)};
  cups().cupsFreeDests(1, dest);
  if (spooler.silence.gaveUp()) {  // while it was asked for the queue's media
    error = spooler.silence.stopped ? "" : spooler.failure(shownName);
    return std::nullopt;
  }
  return queue;
}

std::vector<std::string> printQueueNames() {
  SpoolerConnection spooler;
  if (spooler.http == nullptr) return {};
  cups_dest_t* dests = nullptr;
  const int count = cups().cupsGetDests2(spooler.http, &dests);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    if (dests[i].instance == nullptr) names.emplace_back(dests[i].name);
  }
  cups().cupsFreeDests(count, dests);
  return names;
}

namespace {

// The job is created only once the first bytes beyond what a run writes before its first sheet
// have come, or at the end: a run that is given up before then leaves no job in the spooler. The
// bytes go as they come, on the run's thread: while the spooler takes none, the connection's watch
// asks whether the run is stopping.
class SpoolerJob final : public RunOutput {
 public:
  SpoolerJob(PrintQueue queue, SpoolerJobRequest request)
      : queue_(std::move(queue)), request_(std::move(request)), spooler_(*queue_.spooler) {
    spooler_.silence.grace = StopGraceTicks;
  }
  ~SpoolerJob() override { abandon(); }
  SpoolerJob(const SpoolerJob&) = delete;
  SpoolerJob& operator=(const SpoolerJob&) = delete;

  bool write(std::string_view bytes) override {
    if (!error_.empty() || finished_) return false;
    if (jobId_ == 0) {
      held_.append(bytes);
      return held_.size() < HoldLimit || start();
    }
    return send(bytes);
  }

  // Sends what is held and finishes the document; false, with `error` set to the spooler's
  // reason, when the spooler did not take the job whole, and left empty when a stop gave it up.
  bool close(std::string& error) override {
    if (error_.empty() && !finished_) {
      if (jobId_ == 0) start();
      // A wait for the answer that the watch gave up leaves libcups's status as it was before.
      if (error_.empty() && (!spooler_.ready() ||
                             cups().cupsFinishDocument(spooler_.http, queue_.name.c_str()) != IPP_STATUS_OK ||
                             spooler_.silence.gaveUp()))
        fail("The printer " + queue_.name + " did not take the job: ");
    }
    finished_ = true;
    if (!error_.empty() && !givenUp()) error = error_;
    return error_.empty();
  }

  // Asked at every tick while the spooler keeps a call waiting.
  void whileStalled(std::function<bool()> stopping) override {
    spooler_.silence.stopping = std::move(stopping);
  }
  // Whether a stop gave the spooler up: it kept a call waiting for the grace after the stop.
  bool givenUp() const override { return spooler_.silence.stopped; }
  int jobId() const override { return finished_ && error_.empty() ? jobId_ : 0; }

 private:
  // No job is left of it: none was created, or the one created is cancelled. A spooler that was
  // given up on is not asked again: it has the job's document only in part, which it never prints.
  void abandon() {
    if (finished_) return;
    finished_ = true;
    if (jobId_ > 0 && spooler_.ready()) cups().cupsCancelJob2(spooler_.http, queue_.name.c_str(), jobId_, 0);
  }

  bool start() {
    if (!spooler_.ready()) return fail({});
    cups_option_t* options = nullptr;
    int count = 0;
    if (request_.copies > 0)
      count = cups().cupsAddOption("copies", std::to_string(request_.copies).c_str(), count, &options);
    if (!request_.sides.empty())
      count = cups().cupsAddOption("sides", request_.sides.c_str(), count, &options);
    for (const auto& [name, value] : request_.options)
      count = cups().cupsAddOption(name.c_str(), value.c_str(), count, &options);
    int id = cups().cupsCreateJob(spooler_.http, queue_.name.c_str(), request_.title.c_str(), count, options);
    cups().cupsFreeOptions(count, options);
    if (id == 0) return fail("The printer " + queue_.name + " refused the job: ");
    jobId_ = id;
    if (cups().cupsStartDocument(spooler_.http, queue_.name.c_str(), id, request_.title.c_str(),
                                 request_.format.c_str(), 1) != HTTP_STATUS_CONTINUE)
      return fail("The printer " + queue_.name + " refused the job: ");
    std::string held = std::exchange(held_, {});
    return send(held);
  }

  // libcups keeps small writes and may send them later, with a write that ends in the watch giving
  // the spooler up and yet succeeds: the job fails as soon as the watch gives up.
  bool send(std::string_view bytes) {
    if (bytes.empty() ||
        (spooler_.ready() &&
         cups().cupsWriteRequestData(spooler_.http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE &&
         !spooler_.silence.gaveUp()))
      return true;
    // The spooler's answer to the request tells why it stopped reading.
    if (spooler_.ready()) cups().cupsFinishDocument(spooler_.http, queue_.name.c_str());
    return fail("The printer " + queue_.name + " stopped taking the job: ");
  }

  // Notes why the job failed and gives it up: `message` and the spooler's reason after it, or, for
  // a spooler that cannot be reached or kept silent (no message), why it gets nothing.
  bool fail(const std::string& message) {
    error_ = message.empty() || spooler_.silence.timedOut ? spooler_.failure(queue_.name)
                                                          : message + spoolerReason(spooler_.http);
    abandon();
    return false;
  }

  static constexpr std::size_t HoldLimit = 1 << 16;  // more than a run's codes before its first sheet

  PrintQueue queue_;
  SpoolerJobRequest request_;
  SpoolerConnection& spooler_;  // the queue's
  std::string held_;
  std::string error_;
  int jobId_ = 0;
  bool finished_ = false;
};

}  // namespace

std::unique_ptr<RunOutput> openSpoolerJob(PrintQueue queue, const SpoolerJobRequest& request) {
  return std::make_unique<SpoolerJob>(std::move(queue), request);
}

}  // namespace vellip

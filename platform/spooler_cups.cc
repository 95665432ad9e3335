// The print spooler through libcups: the destination and what it takes, and the job that streams
// the document to it. The library is loaded when a run first talks to the spooler, so that the runs
// that do not (most of them) start without it and the two dozen libraries it brings (TLS,
// Kerberos, service discovery, D-Bus); its types and constants are those of the headers built
// against.
#include <cups/cups.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/system.h"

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

// The spooler's connection, closed with the object; none without the library.
struct Connection {
  http_t* http = cups().error.empty()
                     ? cups().httpConnect2(cups().cupsServer(), cups().ippPort(), nullptr, AF_UNSPEC,
                                           cups().cupsEncryption(), 1, ConnectTimeoutMs, nullptr)
                     : nullptr;
  ~Connection() {
    if (http != nullptr) cups().httpClose(http);
  }
  // Why the queue gets nothing: the library that cannot be loaded and the loader's reason, or
  // where the spooler listens and libcups's reason.
  static std::string notAnswering(const std::string& queue) {
    std::string why = cups().error.empty() ? std::string("The printer spooler at ") + cups().cupsServer() +
                                                 " does not answer (" + cups().cupsLastErrorString() + ")"
                                           : std::string("The spooler's library ") + CupsLibraryName +
                                                 " cannot be loaded (" + cups().error + ")";
    return why + "; nothing was sent to " + (queue.empty() ? "the printer" : queue) + ".";
  }
};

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

std::optional<PrintQueue> findPrintQueue(const std::string& name, std::string& error) {
  Connection spooler;
  if (spooler.http == nullptr) {
    error = Connection::notAnswering(name);
    return std::nullopt;
  }
  cups_dest_t* dest = cups().cupsGetNamedDest(spooler.http, name.empty() ? nullptr : name.c_str(), nullptr);
  if (dest == nullptr) {
    if (cups().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      error = Connection::notAnswering(name);
    } else {
      error = name.empty() ? std::string("No default printer: name one with -P, LPDEST or PRINTER.")
                           : "The printer " + name + " does not exist.";
    }
    return std::nullopt;
  }
  const char* model = cups().cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
  PrintQueue queue{.name = dest->name,
                   .raw = model != nullptr && std::strcmp(model, RawModel) == 0,
                   .paper = defaultMedia(spooler.http, dest)};
  cups().cupsFreeDests(1, dest);
  return queue;
}

std::vector<std::string> printQueueNames() {
  Connection spooler;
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

// The job is created only once the first bytes beyond what a run writes before its first sheet
// have come, or at the end: a run that is given up before then leaves no job in the spooler.
class SpoolerJob {
 public:
  SpoolerJob(PrintQueue queue, SpoolerJobRequest request)
      : queue_(std::move(queue)), request_(std::move(request)) {}
  ~SpoolerJob() { abandon(); }

  bool write(const char* bytes, std::size_t count) {
    if (!error_.empty()) return false;
    if (jobId_ == 0) {
      held_.append(bytes, count);
      return held_.size() < HoldLimit || start();
    }
    return send(bytes, count);
  }

  // Sends what is held and finishes the document; false, with `error` set to the spooler's
  // reason, when the spooler did not take the job whole.
  bool finish(std::string& error) {
    if (error_.empty() && jobId_ == 0) start();
    if (error_.empty() && spooler_.http != nullptr &&
        cups().cupsFinishDocument(spooler_.http, queue_.name.c_str()) != IPP_STATUS_OK)
      fail("The printer " + queue_.name + " did not take the job: ");
    finished_ = true;
    if (!error_.empty()) error = error_;
    return error_.empty();
  }

  // No job is left of it: none was created, or the one created is cancelled.
  void abandon() {
    if (finished_) return;
    finished_ = true;
    if (jobId_ > 0 && spooler_.http != nullptr)
      cups().cupsCancelJob2(spooler_.http, queue_.name.c_str(), jobId_, 0);
  }

  int jobId() const { return error_.empty() ? jobId_ : 0; }

 private:
  bool start() {
    if (spooler_.http == nullptr) return fail(Connection::notAnswering(queue_.name));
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
    return send(held.data(), held.size());
  }

  bool send(const char* bytes, std::size_t count) {
    if (count == 0 || cups().cupsWriteRequestData(spooler_.http, bytes, count) == HTTP_STATUS_CONTINUE)
      return true;
    // The spooler's answer to the request tells why it stopped reading.
    cups().cupsFinishDocument(spooler_.http, queue_.name.c_str());
    return fail("The printer " + queue_.name + " stopped taking the job: ");
  }

  // Notes why the job failed, `message` with libcups's reason after it when it ends in ": ", and
  // gives the job up.
  bool fail(const std::string& message) {
    error_ = message.ends_with(": ") ? message + cups().cupsLastErrorString() : message;
    abandon();
    return false;
  }

  static constexpr std::size_t HoldLimit = 1 << 16;  // more than a run's codes before its first sheet

  PrintQueue queue_;
  SpoolerJobRequest request_;
  Connection spooler_;
  std::string held_;
  std::string error_;
  int jobId_ = 0;
  bool finished_ = false;
};

std::unique_ptr<Output> Output::toSpooler(const PrintQueue& queue, const SpoolerJobRequest& request) {
  std::unique_ptr<Output> output(new Output(-1, {}, {}));
  output->spoolerJob_.reset(new SpoolerJob(queue, request));
  return output;
}

void SpoolerJobDeleter::operator()(SpoolerJob* job) const {
  delete job;
}

bool Output::writeSpoolerJob(std::string_view bytes) {
  return spoolerJob_->write(bytes.data(), bytes.size());
}

bool Output::finishSpoolerJob(std::string& error) {
  bool taken = spoolerJob_->finish(error);
  jobId_ = spoolerJob_->jobId();
  spoolerJob_.reset();
  return taken;
}

}  // namespace vellip

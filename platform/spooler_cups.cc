// The print spooler through libcups: the destination and what it takes, and the job that streams
// the document to it.
#include <cups/cups.h>

#include <cstring>
#include <utility>

#include "platform/system.h"

namespace vellip {
namespace {

// What CUPS calls a queue without a driver, which passes the bytes to the device unchanged.
constexpr const char* RawModel = "Local Raw Printer";

constexpr int ConnectTimeoutMs = 30000;

// The spooler's connection, closed with the object.
struct Connection {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              ConnectTimeoutMs, nullptr);
  ~Connection() {
    if (http != nullptr) httpClose(http);
  }
  // Where the spooler listens, libcups's reason, and the queue that gets nothing.
  static std::string notAnswering(const std::string& queue) {
    return std::string("The printer spooler at ") + cupsServer() + " does not answer (" +
           cupsLastErrorString() + "); nothing was sent to " + (queue.empty() ? "the printer" : queue) + ".";
  }
};

// The queue's default media in points, when it names one the spooler knows the size of.
std::optional<PaperPoints> defaultMedia(http_t* http, cups_dest_t* dest) {
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
  if (info == nullptr) return std::nullopt;
  std::optional<PaperPoints> paper;
  ipp_attribute_t* media = cupsFindDestDefault(http, dest, info, "media");
  const char* name = media == nullptr ? nullptr : ippGetString(media, 0, nullptr);
  if (pwg_media_t* size = name == nullptr ? nullptr : pwgMediaForPWG(name); size != nullptr)
    paper = PaperPoints{size->width * 72.0 / 2540, size->length * 72.0 / 2540};
  cupsFreeDestInfo(info);
  return paper;
}

}  // namespace

std::optional<PrintQueue> findPrintQueue(const std::string& name, std::string& error) {
  Connection spooler;
  if (spooler.http == nullptr) {
    error = Connection::notAnswering(name);
    return std::nullopt;
  }
  cups_dest_t* dest = cupsGetNamedDest(spooler.http, name.empty() ? nullptr : name.c_str(), nullptr);
  if (dest == nullptr) {
    if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
      error = Connection::notAnswering(name);
    } else {
      error = name.empty() ? std::string("No default printer: name one with -P, LPDEST or PRINTER.")
                           : "The printer " + name + " does not exist.";
    }
    return std::nullopt;
  }
  const char* model = cupsGetOption("printer-make-and-model", dest->num_options, dest->options);
  PrintQueue queue{.name = dest->name,
                   .raw = model != nullptr && std::strcmp(model, RawModel) == 0,
                   .paper = defaultMedia(spooler.http, dest)};
  cupsFreeDests(1, dest);
  return queue;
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
        cupsFinishDocument(spooler_.http, queue_.name.c_str()) != IPP_STATUS_OK)
      fail("The printer " + queue_.name + " did not take the job: ");
    finished_ = true;
    if (!error_.empty()) error = error_;
    return error_.empty();
  }

  // No job is left of it: none was created, or the one created is cancelled.
  void abandon() {
    if (finished_) return;
    finished_ = true;
    if (jobId_ > 0 && spooler_.http != nullptr) cupsCancelJob2(spooler_.http, queue_.name.c_str(), jobId_, 0);
  }

  int jobId() const { return error_.empty() ? jobId_ : 0; }

 private:
  bool start() {
    if (spooler_.http == nullptr) return fail(Connection::notAnswering(queue_.name));
    cups_option_t* options = nullptr;
    int count = 0;
    if (request_.copies > 0) count = cupsAddIntegerOption("copies", request_.copies, count, &options);
    if (!request_.sides.empty()) count = cupsAddOption("sides", request_.sides.c_str(), count, &options);
    for (const auto& [name, value] : request_.options)
      count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    int id = cupsCreateJob(spooler_.http, queue_.name.c_str(), request_.title.c_str(), count, options);
    cupsFreeOptions(count, options);
    if (id == 0) return fail("The printer " + queue_.name + " refused the job: ");
    jobId_ = id;
    if (cupsStartDocument(spooler_.http, queue_.name.c_str(), id, request_.title.c_str(),
                          request_.format.c_str(), 1) != HTTP_STATUS_CONTINUE)
      return fail("The printer " + queue_.name + " refused the job: ");
    std::string held = std::exchange(held_, {});
    return send(held.data(), held.size());
  }

  bool send(const char* bytes, std::size_t count) {
    if (count == 0 || cupsWriteRequestData(spooler_.http, bytes, count) == HTTP_STATUS_CONTINUE) return true;
    // The spooler's answer to the request tells why it stopped reading.
    cupsFinishDocument(spooler_.http, queue_.name.c_str());
    return fail("The printer " + queue_.name + " stopped taking the job: ");
  }

  // Notes why the job failed, `message` with libcups's reason after it when it ends in ": ", and
  // gives the job up.
  bool fail(const std::string& message) {
    error_ = message.ends_with(": ") ? message + cupsLastErrorString() : message;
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

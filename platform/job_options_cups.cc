// What a print server's filter reads of its job through libcups: the job's options, and the
// paper the queue's PPD has for them.
#include <cups/cups.h>
#include <cups/ppd.h>

#include "platform/job_options.h"
#include "platform/paper.h"

namespace vellip {
namespace {

// The options as libcups takes them, freed with the object.
struct CupsOptions {
  explicit CupsOptions(const JobOptions& options) {
    for (const auto& [name, value] : options)
      count = cupsAddOption(name.c_str(), value.c_str(), count, &list);
  }
  ~CupsOptions() { cupsFreeOptions(count, list); }
  CupsOptions(const CupsOptions&) = delete;
  CupsOptions& operator=(const CupsOptions&) = delete;
  int count = 0;
  cups_option_t* list = nullptr;
};

PaperPoints fromHundredthsOfMillimetres(const pwg_media_t& media) {
  return {media.width * 72.0 / 2540, media.length * 72.0 / 2540};
}

// The page size the PPD has for the job: its default, or the one the job's media or PageSize
// marked. The PPD functions are what the spooler's filters read PPDs with; libcups calls them
// deprecated, but a queue's PPD has no other reader.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
std::optional<PaperPoints> ppdPaper(const std::string& path, const CupsOptions& options) {
  ppd_file_t* ppd = path.empty() ? nullptr : ppdOpenFile(path.c_str());
  if (ppd == nullptr) return std::nullopt;
  ppdMarkDefaults(ppd);
  cupsMarkOptions(ppd, options.count, options.list);
  std::optional<PaperPoints> paper;
  if (ppd_size_t* size = ppdPageSize(ppd, nullptr); size != nullptr && size->width > 0 && size->length > 0)
    paper = PaperPoints{size->width, size->length};
  ppdClose(ppd);
  return paper;
}
#pragma GCC diagnostic pop

}  // namespace

JobOptions parseJobOptions(const std::string& text) {
  cups_option_t* list = nullptr;
  int count = cupsParseOptions(text.c_str(), 0, &list);
  JobOptions options;
  for (int i = 0; i < count; ++i) options.emplace_back(list[i].name, list[i].value);
  cupsFreeOptions(count, list);
  return options;
}

std::optional<PaperPoints> jobPaper(const std::string& ppd, const JobOptions& options) {
  const CupsOptions marked(options);
  if (std::optional<PaperPoints> paper = ppdPaper(ppd, marked)) return paper;
  for (const char* name : {"media", "PageSize"}) {
    const char* value = cupsGetOption(name, marked.count, marked.list);
    if (value == nullptr) continue;
    for (auto lookUp : {pwgMediaForPWG, pwgMediaForLegacy, pwgMediaForPPD})
      if (pwg_media_t* media = lookUp(value)) return fromHundredthsOfMillimetres(*media);
  }
  return std::nullopt;
}

}  // namespace vellip

// Paper sizes: the names of libpaper, the system's paper it reads, and the locale's, measured
// through the spooler's table of media so that A4 is 210 x 297 mm exactly.
#include <cups/cups.h>
#include <paper.h>

#include <cstdlib>
#include <mutex>

#include "platform/system.h"

namespace vellip {
namespace {

PaperPoints fromPwg(const pwg_media_t& media) {
  return {media.width * 72.0 / 2540, media.length * 72.0 / 2540};
}

void startLibpaper() {
  static std::once_flag started;
  std::call_once(started, [] { paperinit(); });
}

}  // namespace

std::optional<PaperPoints> namedPaper(const std::string& name) {
  startLibpaper();
  const struct paper* known = paperinfo(name.c_str());
  if (known == nullptr) return std::nullopt;
  // libpaper keeps whole points; the spooler's table has the exact size under the same name.
  if (pwg_media_t* media = pwgMediaForPPD(papername(known)); media != nullptr) return fromPwg(*media);
  return PaperPoints{paperpswidth(known), paperpsheight(known)};
}

PaperPoints defaultPaper() {
  startLibpaper();
  // libpaper reads PAPERSIZE, else the file PAPERCONF names or /etc/papersize; it answers nothing
  // when neither is there.
  char* system = systempapername();
  std::optional<PaperPoints> paper = system != nullptr ? namedPaper(system) : std::nullopt;
  std::free(system);
  if (paper) return *paper;
  PaperMillimetres locale = localePaper();
  if (pwg_media_t* media = pwgMediaForSize(locale.width * 100, locale.height * 100); media != nullptr)
    return fromPwg(*media);
  return {locale.width * 72 / 25.4, locale.height * 72 / 25.4};
}

}  // namespace vellip

// Paper sizes: the names of libpaper, the system's paper it reads, and the locale's, matched to
// the paper libpaper knows of that size so that Letter is 8.5 x 11 inches exactly.
#include <langinfo.h>
#include <locale.h>
#include <paper.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/paper.h"

namespace vellip {
namespace {

constexpr double PointsPerMillimetre = 72 / 25.4;

void startLibpaper() {
  static std::once_flag started;
  std::call_once(started, [] { paperinit(); });
}

PaperPoints sizeOf(const struct paper* known) {
  return {paperpswidth(known), paperpsheight(known)};
}

// Whether a size in points is one of whole millimetres, as the locale rounds them.
bool roundsTo(double points, int millimetres) {
  return std::abs(points / PointsPerMillimetre - millimetres) <= 0.5;
}

}  // namespace

PaperMillimetres localePaper() {
  // The paper category alone is set from the environment for the look, then put back.
  const char* current = setlocale(LC_PAPER, nullptr);
  std::string saved = current == nullptr ? "C" : current;
  PaperMillimetres paper{210, 297};  // A4
  if (setlocale(LC_PAPER, "") != nullptr) {
    // glibc answers the paper's measures as numbers in place of texts.
    auto width = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_WIDTH)));
    auto height = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_HEIGHT)));
    if (width > 0 && height > 0) paper = {width, height};
  }
  setlocale(LC_PAPER, saved.c_str());
  return paper;
}

std::optional<PaperPoints> namedPaper(const std::string& name) {
  startLibpaper();
  const struct paper* known = paperinfo(name.c_str());
  if (known == nullptr) return std::nullopt;
  return sizeOf(known);
}

PaperPoints defaultPaper() {
  startLibpaper();
  // libpaper reads PAPERSIZE, else the file PAPERCONF names or /etc/papersize; it answers nothing
  // when neither is there.
  char* system = systempapername();
  std::optional<PaperPoints> paper = system != nullptr ? namedPaper(system) : std::nullopt;
  std::free(system);
  if (paper) return *paper;
  // The locale gives whole millimetres (Letter is 216 x 279 there): the paper meant is the first
  // libpaper knows that rounds to them.
  PaperMillimetres locale = localePaper();
  for (const struct paper* known = paperfirst(); known != nullptr; known = papernext(known)) {
    if (roundsTo(paperpswidth(known), locale.width) && roundsTo(paperpsheight(known), locale.height))
      return sizeOf(known);
  }
  return {locale.width * PointsPerMillimetre, locale.height * PointsPerMillimetre};
}

}  // namespace vellip

// Paper sizes: the locale's, the names libpaper knows, and the paper for documents that choose
// none.
#pragma once

#include <optional>
#include <string>

namespace vellip {

// The paper of the user's locale (LC_PAPER), in millimetres; A4 when the locale does not say.
struct PaperMillimetres {
  int width, height;
};
PaperMillimetres localePaper();

// A paper upright, in points.
struct PaperPoints {
  double width, height;
};
// The paper of a name libpaper knows (a4, letter, legal, ...), in any case.
std::optional<PaperPoints> namedPaper(const std::string& name);
// The paper for documents the user did not choose one for: PAPERSIZE, else the system's paper
// (/etc/papersize, or the file PAPERCONF names), both through libpaper; else the locale's.
PaperPoints defaultPaper();

}  // namespace vellip

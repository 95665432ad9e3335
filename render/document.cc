// The choice between the two kinds of document, and whether their font can be found.
#include "render/document.h"

#include "render/font_match.h"

namespace vellip {

// Both weights must be matched, as the document draws in regular and bold; the first one missing
// ends the search with the error set.
bool Document::fontAvailable(std::string& error) {
  for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
    FcPattern* match = matchFont(weight);
    if (match == nullptr) {
      error = fontMissing();
      return false;
    }
    // Only the match's existence matters here, so the pattern is released at once.
    FcPatternDestroy(match);
  }
  return true;
}

// The creator reaches only the PDF writer; for PostScript it is dropped.
std::unique_ptr<Document> Document::create(ByteSink& output, DocumentFormat format, double width,
                                           double height, std::optional<std::int64_t> documentTime,
                                           const std::string& creator, std::string& error) {
  if (format == DocumentFormat::Pdf)
    return createPdfDocument(output, width, height, documentTime, creator, error);
  return createPostScriptDocument(output, width, height, documentTime, error);
}

}  // namespace vellip

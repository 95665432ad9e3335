// The font matching, with fontconfig.
#include "render/font_match.h"

#include <cstring>

namespace vellip {
namespace {

constexpr const char* FontFamily = "DejaVu Sans Mono";
constexpr const char* FontPackage = "fonts-dejavu-core";

}  // namespace

// Asks fontconfig for the closest font, then checks the answer, because FcFontMatch hands back its
// nearest substitute when the family is not installed. Null therefore stands for both no match and
// a wrong one.
FcPattern* matchFont(int weight, int slant) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(FontFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcPatternAddInteger(pattern, FC_SLANT, slant);
  // Configuration rules and defaults must be filled in before matching; fontconfig's matcher
  // expects a pattern prepared this way.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return nullptr;
  FcChar8* family = nullptr;
  int matchedWeight = 0, matchedSlant = FC_SLANT_ROMAN;
  // Weight is compared only by its side of bold, so a regular request (80) takes a medium face but
  // not one of 200 or more. Slant is compared as upright or not, so an oblique request also takes
  // an italic. A font that names no slant keeps the initial roman value.
  bool right = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
               std::strcmp(reinterpret_cast<const char*>(family), FontFamily) == 0 &&
               FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight) == FcResultMatch &&
               (weight < FC_WEIGHT_BOLD) == (matchedWeight < FC_WEIGHT_BOLD) &&
               FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant) != FcResultTypeMismatch &&
               (slant == FC_SLANT_ROMAN) == (matchedSlant == FC_SLANT_ROMAN);
  if (right) return match;
  FcPatternDestroy(match);
  return nullptr;
}

std::string fontMissing() {
  return std::string("The font ") + FontFamily + " cannot be found: install the package " + FontPackage + ".";
}

bool isColourOrBitmap(FcPattern* font) {
  // These values stand when the font does not state a property, so a silent font counts as a plain
  // outline one.
  FcBool colour = FcFalse, outline = FcTrue;
  FcPatternGetBool(font, FC_COLOR, 0, &colour);
  FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
  return colour || !outline;
}

FcPattern* matchFallback(int weight, char32_t c) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  FcCharSet* characters = FcCharSetCreate();
  FcCharSetAddChar(characters, c);
  FcPatternAddCharSet(pattern, FC_CHARSET, characters);
  // The pattern holds its own reference to the set, so this one can go.
  FcCharSetDestroy(characters);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // Trimming is off: it would drop fonts whose characters earlier ones already cover, perhaps the
  // outline font that should replace a colour one.
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  FcPattern* chosen = nullptr;
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcCharSet* offered = nullptr;
    FcPattern* font = fonts->fonts[i];
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &offered) != FcResultMatch || !FcCharSetHasChar(offered, c))
      continue;
    // The first font with the character is held until an outline one turns up. With colour,
    // bitmap, outline in that order, the colour font is chosen, kept, then replaced, and the
    // search stops.
    if (chosen == nullptr || !isColourOrBitmap(font)) chosen = font;
    if (!isColourOrBitmap(font)) break;
  }
  // Makes a new pattern from the chosen one, which belongs to the sorted set, so this comes before
  // the set is destroyed.
  FcPattern* match = chosen == nullptr ? nullptr : FcFontRenderPrepare(nullptr, pattern, chosen);
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcPatternDestroy(pattern);
  return match;
}

std::string fontFile(FcPattern* font) {
  FcChar8* file = nullptr;
  FcPatternGetString(font, FC_FILE, 0, &file);
  return file == nullptr ? "" : reinterpret_cast<const char*>(file);
}

int fontIndex(FcPattern* font) {
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return index;
}

// The index is needed because a collection file holds several faces under one path.
std::string fontKey(FcPattern* font) {
  return fontFile(font) + ":" + std::to_string(fontIndex(font));
}

}  // namespace vellip

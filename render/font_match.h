// The fonts of a document as fontconfig finds them: DejaVu Sans Mono in its two weights, and a
// font for each character it lacks.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

namespace vellip {

// The font of DejaVu Sans Mono in this weight (FC_WEIGHT_REGULAR or FC_WEIGHT_BOLD) and slant
// (upright, or FC_SLANT_OBLIQUE), or nothing when fontconfig can only offer another family or
// face; the caller destroys it.
FcPattern* matchFont(int weight, int slant = FC_SLANT_ROMAN);
// The message for a run that cannot find DejaVu Sans Mono: it names the package to install.
std::string fontMissing();
// A font fontconfig offers for a character that DejaVu Sans Mono lacks, in the weight asked for:
// of the fonts that have it, the first that draws outlines in one colour, so that an emoji prints
// sharp and black rather than as a small colour bitmap; a colour or bitmap font only when no
// other has the character. Nothing when no font has it; the caller destroys it.
FcPattern* matchFallback(int weight, char32_t c);
bool isColourOrBitmap(FcPattern* font);
// The font's file and its index in the file, which tell fonts apart.
std::string fontKey(FcPattern* font);
// The font's file; empty when fontconfig does not say.
std::string fontFile(FcPattern* font);
int fontIndex(FcPattern* font);

}  // namespace vellip

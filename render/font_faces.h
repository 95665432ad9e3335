// The faces a page writer draws with, and the glyph each character takes: DejaVu Sans Mono in its
// two weights (faces and fonts 0 and 1) and, for italic text, its two oblique faces, a fallback that
// fontconfig offers for a character they lack (an outline font before a colour one), a box where no font has
// it, and fonts drawn narrower or wider so that a glyph fills its cells. Both writers keep their own record
// of a face (`Face`: HarfBuzz's face and font, its units per em, its key and the weight it is offered for,
// beside what the writer embeds of it) and open one with their own `openFace(pattern, face)`.
#pragma once

#include <harfbuzz/hb.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "render/document.h"
#include "render/font_match.h"

namespace vellip {

// A box glyph is one cell (0.6 em) wide for an even index, two for an odd one.
inline constexpr double BoxAdvance = 0.6;
// A glyph narrower than its cells is widened up to this much to fill them.
inline constexpr double MostWidening = 1.25;
// The most fallback fonts one document takes; characters past them show a box.
inline constexpr std::size_t FallbackLimit = 32;

// A font as the pages draw it: a face (-1 for the boxes) drawn `width` times as wide.
struct DrawnFont {
  int face;
  double width;
};

template <typename Face>
unsigned nominalGlyph(const Face& face, char32_t c) {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(face.font, c, &glyph) ? glyph : 0;
}

// DejaVu Sans Mono in its two weights, each opened with the writer's own `openFace`; nothing, and
// the error the user is told, when either cannot be.
template <typename Face>
std::optional<std::vector<Face>> openMonospaceFaces(std::string& error) {
  std::vector<Face> faces(2);
  for (int weight : {0, 1}) {
    FcPattern* match = matchFont(weight == 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    bool opened = match != nullptr && openFace(match, faces[static_cast<std::size_t>(weight)]);
    if (match != nullptr) FcPatternDestroy(match);
    if (!opened) {
      for (Face& f : faces) {
        hb_font_destroy(f.font);
        hb_face_destroy(f.face);
      }
      error = fontMissing();
      return std::nullopt;
    }
  }
  return faces;
}

template <typename Face>
class FontFaces {
 public:
  explicit FontFaces(std::vector<Face> faces) : faces_(std::move(faces)) {
    for (auto& table : glyphs_) table.assign(0x10000, -1);
  }
  ~FontFaces() {
    for (Face& f : faces_) {
      hb_font_destroy(f.font);
      hb_face_destroy(f.face);
    }
  }
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  // The glyph for a character, from a fallback font when DejaVu Sans Mono lacks it; a box when no
  // font has it.
  GlyphRef glyphOf(FontWeight weight, char32_t c) {
    int w = weight == FontWeight::Bold ? 1 : 0;
    std::int32_t* known = nullptr;
    if (c < 0x10000) {
      known = &glyphs_[w][c];
    } else {
      auto [at, added] = farGlyphs_[w].try_emplace(c, -1);
      known = &at->second;
    }
    if (*known == -1) *known = lookUp(w, c);
    if (*known == NoGlyph) boxFont();
    return refOf(*known, c);
  }
  // The glyph for a character looked up before, changing nothing; nothing when it was not.
  std::optional<GlyphRef> knownGlyph(FontWeight weight, char32_t c) const {
    int w = weight == FontWeight::Bold ? 1 : 0;
    std::int32_t known = -1;
    if (c < 0x10000) {
      known = glyphs_[w][c];
    } else if (auto at = farGlyphs_[w].find(c); at != farGlyphs_[w].end()) {
      known = at->second;
    }
    if (known == -1 || (known == NoGlyph && boxes_ < 0)) return std::nullopt;
    return refOf(known, c);
  }

  // The glyph in DejaVu Sans Mono's oblique face of the weight once the face has been asked for
  // (font -1 when it cannot be opened or lacks the character); nothing before, and then nothing
  // is changed.
  std::optional<GlyphRef> knownOblique(FontWeight weight, char32_t c) const {
    const int font = obliqueFonts_[weight == FontWeight::Bold ? 1 : 0];
    if (font == Unopened) return std::nullopt;
    if (font < 0) return GlyphRef{-1, 0};
    const unsigned index =
        nominalGlyph(faces_[static_cast<std::size_t>(fonts_[static_cast<std::size_t>(font)].face)], c);
    return index == 0 ? GlyphRef{-1, 0} : GlyphRef{font, index};
  }

  // The glyph in DejaVu Sans Mono's oblique face of the weight, the face opened the first time;
  // font -1 when it cannot be opened or lacks the character.
  GlyphRef obliqueOf(FontWeight weight, char32_t c) {
    const int w = weight == FontWeight::Bold ? 1 : 0;
    if (obliqueFonts_[w] == Unopened) obliqueFonts_[w] = openOblique(w);
    const int font = obliqueFonts_[w];
    if (font < 0) return {-1, 0};
    const unsigned index =
        nominalGlyph(faces_[static_cast<std::size_t>(fonts_[static_cast<std::size_t>(font)].face)], c);
    return index == 0 ? GlyphRef{-1, 0} : GlyphRef{font, index};
  }

  // The glyph in a font drawn as wide as `width` points.
  GlyphRef fittedTo(GlyphRef glyph, double width) {
    auto key = fitKey(glyph, width);
    if (!key) return glyph;
    auto [at, added] = refitted_.try_emplace(*key, 0);
    if (added) {
      fonts_.push_back(
          {fonts_[static_cast<std::size_t>(glyph.font)].face, static_cast<double>(key->second) / 256});
      at->second = static_cast<int>(fonts_.size()) - 1;
    }
    glyph.font = at->second;
    return glyph;
  }
  // The glyph fitted before, changing nothing; nothing when it was not.
  std::optional<GlyphRef> knownFit(GlyphRef glyph, double width) const {
    auto key = fitKey(glyph, width);
    if (!key) return glyph;
    auto at = refitted_.find(*key);
    if (at == refitted_.end()) return std::nullopt;
    glyph.font = at->second;
    return glyph;
  }

  // How far the glyph moves on at the current size, in points.
  double advanceOf(GlyphRef glyph) const {
    const DrawnFont& drawn = fonts_[static_cast<std::size_t>(glyph.font)];
    double scale = size_ * horizontalScale_ * drawn.width;
    if (drawn.face < 0) return BoxAdvance * (glyph.index % 2 == 0 ? 1 : 2) * scale;
    const Face& face = faces_[static_cast<std::size_t>(drawn.face)];
    return hb_font_get_glyph_h_advance(face.font, glyph.index) / face.upem * scale;
  }

 protected:
  std::vector<Face> faces_;
  std::vector<DrawnFont> fonts_{{0, 1}, {1, 1}};  // 0 the regular face, 1 the bold one, then the others
  double size_ = 10, horizontalScale_ = 1;

 private:
  static constexpr std::int32_t NoGlyph = -2;

  GlyphRef refOf(std::int32_t known, char32_t c) const {
    if (known == NoGlyph) return {boxes_, static_cast<unsigned>(c) * 2, true};
    return {known >> 16, static_cast<unsigned>(known & 0xFFFF)};
  }
  // The refitted fonts' key of a glyph drawn `width` points wide; nothing when it stays as it is.
  std::optional<std::pair<int, long>> fitKey(GlyphRef glyph, double width) const {
    double ratio = width / advanceOf(glyph);
    if (std::abs(ratio - 1) < 0.01 || ratio > MostWidening) return std::nullopt;
    return std::pair{glyph.font,
                     std::lround(ratio * fonts_[static_cast<std::size_t>(glyph.font)].width * 256)};
  }

  // A glyph as font << 16 | index, or NoGlyph.
  std::int32_t lookUp(int weight, char32_t c) {
    if (c < 32) return NoGlyph;
    unsigned index = nominalGlyph(faces_[static_cast<std::size_t>(weight)], c);
    if (index != 0) return static_cast<std::int32_t>(weight << 16 | index);
    int font = fallbackFor(weight, c);
    if (font < 0) return NoGlyph;
    unsigned found =
        nominalGlyph(faces_[static_cast<std::size_t>(fonts_[static_cast<std::size_t>(font)].face)], c);
    if (found == 0) return NoGlyph;
    return static_cast<std::int32_t>(font << 16 | found);
  }

  // The font of a fallback face that has the character, opened when it is new; -1 when none has.
  int fallbackFor(int weight, char32_t c) {
    for (std::size_t i = 2; i < faces_.size(); ++i) {
      if (faces_[i].weight == weight && nominalGlyph(faces_[i], c) != 0) {
        for (std::size_t f = 0; f < fonts_.size(); ++f)
          if (fonts_[f].face == static_cast<int>(i) && fonts_[f].width == 1) return static_cast<int>(f);
      }
    }
    FcPattern* match = matchFallback(weight == 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, c);
    if (match == nullptr) return -1;
    std::string key = fontKey(match);
    int font = -1;
    for (std::size_t f = 0; f < fonts_.size(); ++f) {
      if (fonts_[f].face >= 0 && fonts_[f].width == 1 &&
          faces_[static_cast<std::size_t>(fonts_[f].face)].key == key)
        font = static_cast<int>(f);
    }
    Face face;
    if (font < 0 && ++fallbacks_ <= FallbackLimit && openFace(match, face)) {
      // A colour font is not offered again for other characters: an outline one may have them.
      face.weight = isColourOrBitmap(match) ? -1 : weight;
      faces_.push_back(std::move(face));
      fonts_.push_back({static_cast<int>(faces_.size()) - 1, 1});
      font = static_cast<int>(fonts_.size()) - 1;
    }
    FcPatternDestroy(match);
    return font;
  }

  // The font of an oblique face, never offered as a fallback; -1 when it cannot be opened.
  int openOblique(int weight) {
    FcPattern* match = matchFont(weight == 1 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR, FC_SLANT_OBLIQUE);
    Face face;
    int font = -1;
    if (match != nullptr && openFace(match, face)) {
      face.weight = -1;
      faces_.push_back(std::move(face));
      fonts_.push_back({static_cast<int>(faces_.size()) - 1, 1});
      font = static_cast<int>(fonts_.size()) - 1;
    }
    if (match != nullptr) FcPatternDestroy(match);
    return font;
  }

  int boxFont() {
    if (boxes_ < 0) {
      fonts_.push_back({-1, 1});
      boxes_ = static_cast<int>(fonts_.size()) - 1;
    }
    return boxes_;
  }

  std::map<std::pair<int, long>, int> refitted_;  // a font and its width in 1/256 to that font
  std::vector<std::int32_t> glyphs_[2];  // by weight, as font << 16 | index; -1 before the first look
  std::unordered_map<char32_t, std::int32_t> farGlyphs_[2];
  std::size_t fallbacks_ = 0;
  int boxes_ = -1;
  static constexpr int Unopened = -2;
  int obliqueFonts_[2] = {Unopened, Unopened};  // by weight
};

}  // namespace vellip

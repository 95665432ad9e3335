// How a run highlights its files: not, in black with bold, italic and grey, or in the colours of
// a theme for white paper.
#pragma once

namespace vellip {

enum class HighlightStyle { Off, Mono, Colour };

}  // namespace vellip

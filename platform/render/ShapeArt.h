#pragma once

// The procedural art behind every world shape and UI style: each texture is
// rasterised once per size level into a white (or self-coloured) RGBA image with
// analytic anti-aliasing, then tinted at draw time.

#include <cstdint>

#include "platform/render/Image.h"

namespace vl {

enum class ArtId : std::uint8_t {
    Disc,       // white disc, shaded, with a grey outline (tinted: darker outline)
    PlainDisc,  // white anti-aliased disc, no outline (UI circles, corners)
    Box,        // rounded box with a grey outline
    LanceShaft, // tapered jousting lance with vamplate, tip along -x (u = 0)
    LanceTip,   // the front part of the shaft only (drawn lighter)
    Glow,       // radial soft falloff (additive)
    Ring,       // annulus with soft edges
    DotCore,    // bright core with a white centre
    Arrow,      // chevron pointing along -x
    Shadow,     // black soft ellipse
    Crown,      // gold crown with gems, self-coloured
    UIRing,     // thin UI ring
    Highlight,  // soft white highlight spot (top-left of heads)
    Count
};

// Width:height of the art.
float artAspect(ArtId id);
// Rasterises the art at the given pixel size (RGBA, straight alpha).
Image rasteriseArt(ArtId id, int w, int h);
// The same into `out`, reusing its storage: no allocation when it holds enough.
void rasteriseArt(ArtId id, int w, int h, Image& out);

} // namespace vl

// The rasterizer's entry point for memory images: draws a strip of textured, coloured triangles
// with a Lark::MemoryImage (or none) as texture into a pixel buffer. It analyses the texture's
// alpha, reads its pixels once (GetBits) and hands them to swtri::DrawTriangles with the alpha
// flags that choose the blending routines. Palettised textures are read through their palette.
#pragma once

#include <cstdint>

#include "engine/graphics/Color.h"
#include "engine/graphics/Rect.h"
#include "engine/swtri/SwTri.h"

namespace Lark {
class MemoryImage;
}

namespace swtri {

// Runs InitRoutineTable once per process, then draws the strip of count vertices (texture
// coordinates 0-1 of the texture) as swtri::DrawTriangles does, in the normal, additive or
// multiplicative draw mode (any other draws nothing). Nothing outside the clip rectangle cut to
// the destination is written.
void DrawTriangles(const InputVertex* vertices, int32_t count, Lark::MemoryImage* texture,
                   const Lark::Color& color, int32_t drawMode, const Lark::Rect& clip,
                   const Destination& destination, bool linearFilter, bool vertexColors);

// The destination format code for a memory image: 0x888 when its alpha flags are forced and
// say it has neither alpha nor transparency, else 0x8888.
int32_t DestinationFormat(const Lark::MemoryImage& image);

}  // namespace swtri

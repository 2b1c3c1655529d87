/*
 * Converts a Lark::MemoryImage, colour and clip rectangle into the rasterizer's own records and
 * passes them to the other DrawTriangles overload, which does the drawing. Without a texture the
 * source is null. With one, the alpha analysis comes first, then the pixels come through the
 * palette or from GetBits.
 */
#include "engine/graphics/SwTriImage.h"

#include <mutex>
#include <vector>

#include "engine/graphics/MemoryImage.h"

namespace swtri {

int32_t DestinationFormat(const Lark::MemoryImage& image) {
    return image.mForcedMode && !image.mHasAlpha && !image.mHasTrans ? kFormat888 : kFormat8888;
}

void DrawTriangles(const InputVertex* vertices, int32_t count, Lark::MemoryImage* texture,
                   const Lark::Color& color, int32_t drawMode, const Lark::Rect& clip,
                   const Destination& destination, bool linearFilter, bool vertexColors) {
    static std::once_flag tableReady;
    // Threads arriving during the first call wait here until the table is ready.
    std::call_once(tableReady, InitRoutineTable);
    const ArgbColor argb{color.mAlpha, color.mRed, color.mGreen, color.mBlue};
    const ClipRect swClip{clip.mX, clip.mY, clip.mWidth, clip.mHeight};
    if (texture == nullptr) {
        swtri::DrawTriangles(vertices, count, nullptr, argb, drawMode, swClip, destination, linearFilter,
                             vertexColors);
        return;
    }
    texture->AnalyzeAlpha();
    SourceTexture source{};
    source.width = texture->GetWidth();
    source.height = texture->GetHeight();
    source.hasTransparency = texture->mHasTrans;
    source.hasAlpha = texture->mHasAlpha;
    // Declared outside the branch because source.bits may point into it until the draw call
    // returns.
    std::vector<uint32_t> expanded;
    // The palette is used only while mBits is null; otherwise GetBits supplies the pixels.
    if (texture->mColorTable != nullptr && texture->mColorIndices != nullptr && texture->mBits == nullptr) {
        const size_t n = static_cast<size_t>(source.width) * static_cast<size_t>(source.height);
        expanded.resize(n);
        for (size_t i = 0; i < n; ++i)
            expanded[i] = texture->mColorTable[texture->mColorIndices[i]];
        source.bits = expanded.data();
    } else {
        source.bits = texture->GetBits();
    }
    swtri::DrawTriangles(vertices, count, &source, argb, drawMode, swClip, destination, linearFilter,
                         vertexColors);
}

}  // namespace swtri

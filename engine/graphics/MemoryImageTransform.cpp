// The transformed drawing slots of MemoryImage.
#include "engine/graphics/BlitInternal.h"
#include "engine/graphics/MemoryImage.h"

namespace Lark {

void MemoryImage::BltF(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void MemoryImage::BltRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float,
                             float) {}
void MemoryImage::StretchBlt(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void MemoryImage::BltMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int, const Rect&,
                            bool) {}
void MemoryImage::BltTrianglesTex(Image*, const TriVertex*, int, const Rect&, const Color&, int, float, float,
                                  bool) {}

}  // namespace Lark

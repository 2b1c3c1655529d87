// The software drawing slots of MemoryImage.
#include "engine/graphics/MemoryImage.h"

namespace Lark {

void MemoryImage::FillRect(const Rect&, const Color&, int) {}
void MemoryImage::DrawLine(double, double, double, double, const Color&, int) {}
void MemoryImage::DrawLineAA(double, double, double, double, const Color&, int) {}
void MemoryImage::FillSpansWithCoverage(const Span*, int, const Color&, const uint8_t*, int, int, int) {}
void MemoryImage::Blt(Image*, int, int, const Rect&, const Color&, int) {}
void MemoryImage::BltMirror(Image*, int, int, const Rect&, const Color&, int) {}
void MemoryImage::BltF(Image*, float, float, const Rect&, const Rect&, const Color&, int) {}
void MemoryImage::BltRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float,
                             float) {}
void MemoryImage::StretchBlt(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) {}
void MemoryImage::BltMatrix(Image*, float, float, const Matrix3&, const Rect&, const Color&, int, const Rect&,
                            bool) {}
void MemoryImage::BltTrianglesTex(Image*, const TriVertex*, int, const Rect&, const Color&, int, float, float,
                                  bool) {}

}  // namespace Lark

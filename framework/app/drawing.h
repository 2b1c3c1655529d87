// The GUI library's drawing helpers over Lark::Graphics, for the screens and controls built on
// it: images at whole or float positions, scaled, faded, rotated, through a transform, as a
// quadrilateral or through a 4x4 matrix; and the arithmetic beside them: the angle and turn of a
// vector, random integers, and the HSI colour space with its shift of a whole image. The random
// floats and the bounding box come from the GUI layer below (gui_arithmetic.h), where the particle
// system and the animation spot use them. The program's own screens draw through Lark::Graphics
// and their controls: nothing in the program calls these helpers.
//
//     ostra::lark::draw_image_faded(icon, g, 10, 20, 0.5f, 0);   // half transparent, normal mode
//
// Every drawing function does nothing when the image, the Graphics or its destination is
// missing. Draw modes are the engine's: 0 normal, 1 additive, 2 multiplicative. Main thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "base/foundation/fast_inverse_sqrt.h"
#include "base/foundation/matrix.h"
#include "engine/graphics/Color.h"
#include "framework/gui/gui_arithmetic.h"  // random_float, BoundingBox

namespace Lark {
class Graphics;
class Image;
class MemoryImage;
}  // namespace Lark

namespace ostra::lark {

// ---- Arithmetic --------------------------------------------------------------------------------

// The angle of v (atan2) without `other`; with it, acos of the dot product of both normalised.
float vector_angle(const math::Vector2F& v, const math::Vector2F* other = nullptr) noexcept;
// Turns v by the angle in radians.
void rotate(math::Vector2F& v, float angle) noexcept;

// a + the application's random number modulo (b - a + 1); callers keep a <= b.
int random_int(int a, int b);

// Hue as a fraction of a turn, saturation 0..1, intensity 0..255. Black and greys give hue 0
// and saturation 0.
struct Hsi {
    double h = 0, s = 0, i = 0;
};
Hsi rgb_to_hsi(double r, double g, double b) noexcept;
// Writes the hue reduced to its third of the circle back into `h`, as the conversion does.
void hsi_to_rgb(double& h, double s, double i, double& r, double& g, double& b) noexcept;

// A new image of the same size with every pixel's hue, saturation and intensity shifted; fully
// transparent pixels are copied unchanged. Empty for a missing image.
boost::shared_ptr<Lark::MemoryImage> shift_hsi(Lark::MemoryImage* image, double dh, double ds, double di);

// ---- Drawing -----------------------------------------------------------------------------------

void draw_image_at(Lark::Image* image, Lark::Graphics* g, int x, int y, const Lark::Color& colour,
                   int draw_mode);
void draw_image_scaled(Lark::Image* image, Lark::Graphics* g, int x, int y, const Lark::Color& colour,
                       float scale, int draw_mode);
void draw_image_faded(Lark::Image* image, Lark::Graphics* g, int x, int y, float alpha, int draw_mode);
void draw_image_scaled_faded(Lark::Image* image, Lark::Graphics* g, int x, int y, float alpha, float scale,
                             int draw_mode);
void draw_image(Lark::Image* image, Lark::Graphics* g, int x, int y);
void draw_image(const boost::shared_ptr<Lark::Image>& image, Lark::Graphics* g, int x, int y);
void draw_image_stretched(Lark::Image* image, Lark::Graphics* g, int x, int y, int width, int height);
void draw_image_at_float(Lark::Image* image, Lark::Graphics* g, float x, float y, const Lark::Color& colour,
                         int draw_mode);
// angle in radians, counter-clockwise on screen; the centre in the image's pixels.
void draw_image_rotated(Lark::Image* image, Lark::Graphics* g, float x, float y, const Lark::Color& colour,
                        float angle, float centre_x, float centre_y, int draw_mode);
void draw_image_rotated_faded(Lark::Image* image, Lark::Graphics* g, float x, float y, float alpha,
                              float angle, float centre_x, float centre_y, int draw_mode);
void draw_image_rotated_about_centre(Lark::Image* image, Lark::Graphics* g, float x, float y,
                                     const Lark::Color& colour, float angle, int draw_mode);
void draw_image_rotated_about_centre_faded(Lark::Image* image, Lark::Graphics* g, float x, float y,
                                           float alpha, float angle, int draw_mode);
void draw_image_transformed(Lark::Image* image, Lark::Graphics* g, float x, float y, float sx, float sy,
                            const Lark::Color& colour, int draw_mode);

struct FPoint {
    float x = 0, y = 0;
};
// Corners: top left, top right, bottom right, bottom left.
void draw_image_quad(Lark::Image* image, Lark::Graphics* g, FPoint p0, FPoint p1, FPoint p2, FPoint p3,
                     const Lark::Color& colour, int draw_mode);
// Alpha clamped to 0..1 like the other faded helpers.
void draw_image_quad_faded(Lark::Image* image, Lark::Graphics* g, FPoint p0, FPoint p1, FPoint p2, FPoint p3,
                           float alpha, int draw_mode);
// The source rectangle (x, y, w, h) of the image as two triangles through the 4x4 matrix (row
// vectors, perspective divided, shifted by half a pixel up and left); the right-hand corners
// carry opaque white, the others the drawing colour. The animation spot below this library draws
// its frames through a matrix in its own way (no perspective division, no half-pixel shift, the
// drawing colour at every corner), so the two give different pictures and stay apart.
// NOLINTNEXTLINE(readability-identifier-naming): named as its profiling scope, which reports show
void DrawImageTransform3F(Lark::Graphics* g, Lark::Image* image, int x, int y, int w, int h,
                          const float matrix[4][4]);

}  // namespace ostra::lark

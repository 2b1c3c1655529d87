/*
 * Draws images through a Lark::Graphics onto its destination image, and does the vector and HSI
 * arithmetic that goes with it. The faded helpers turn an alpha into a white colour and hand over
 * to a coloured helper, which asks destination_of whether there is anything to draw and anywhere
 * to draw it. Helpers that call the destination's own blits add the Graphics translation and bring
 * in its clip rectangle themselves; helpers that draw through a Graphics method pass their
 * coordinates on unchanged. shift_hsi takes each pixel that is not fully transparent through
 * rgb_to_hsi, the shift and hsi_to_rgb.
 */
#include "framework/app/drawing.h"

#include <algorithm>
#include <cmath>

#include "base/foundation/profiler.h"
#include "base/util/Utilities.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Transform.h"
#include "framework/app/utils.h"

namespace ostra::lark {

namespace {

// Full turn and a sixth of it, as the conversions take them.
constexpr float kTwoPi = 6.2831855f;
constexpr float kThirdPi = 1.0471976f;

// A null result is the single test the drawing functions make before they touch the image or the
// Graphics.
Lark::Image* destination_of(Lark::Image* image, Lark::Graphics* g) {
    if (!image || !g)
        return nullptr;
    return g->GetDestImage();
}

// The cast cuts toward zero after the half is added: 2.5 gives 3 and 2.4 gives 2, but -0.7 becomes
// -0.2 and gives 0.
int rounded(float value) {
    return static_cast<int>(value + 0.5f);
}

// Cuts the fraction off instead of rounding, so 254.9 gives 254. The cast comes before the clamp,
// so the value must fit an int.
int clamp_channel(double value) {
    const int channel = static_cast<int>(value);
    return std::clamp(channel, 0, 255);
}

}  // namespace

// ---- Arithmetic --------------------------------------------------------------------------------

float vector_angle(const math::Vector2F& v, const math::Vector2F* other) noexcept {
    if (!other)
        return std::atan2(v.y, v.x);
    // Copies are normalised, so the caller's vectors keep their length. The result carries no
    // direction: (1, 0) against (0, 1) and against (0, -1) both give a quarter turn.
    math::Vector2F a = v;
    math::Vector2F b = *other;
    a.normalize();
    b.normalize();
    return std::acos(a.x * b.x + a.y * b.y);
}

void rotate(math::Vector2F& v, float angle) noexcept {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The old x is needed for the new y after v.x has been overwritten. A quarter turn takes (1,
    // 0) to (0, 1).
    const float x = v.x;
    v.x = c * x - s * v.y;
    v.y = s * x + c * v.y;
}

int random_int(int a, int b) {
    // Both ends are included: for 3 and 7 the modulus is 5, and remainders 0 to 4 give 3 to 7.
    // With b equal to a - 1 the modulus would be zero.
    return a + Lark::Random() % (b - a + 1);
}

// Intensity is the mean of the channels and saturation tells how far the smallest one lies below
// it. Pure red (255, 0, 0) gives intensity 85, saturation 1 and hue 0.
Hsi rgb_to_hsi(double r, double g, double b) noexcept {
    Hsi hsi;
    hsi.i = (r + g + b) / 3.0;
    // Leaving here also keeps the next step from dividing by zero.
    if (hsi.i <= 0.0)
        return hsi;  // black: no saturation, no hue
    hsi.s = 1.0 - std::min({r, g, b}) / hsi.i;
    if (hsi.s == 0.0)
        return hsi;
    const double denominator = std::sqrt((r - g) * (r - g) + (g - b) * (r - b));
    double cosine = denominator > 0.0 ? 0.5 * ((r - b) + (r - g)) / denominator : 1.0;
    cosine = std::clamp(cosine, -1.0, 1.0);  // rounding may step just outside acos's domain
    const double theta = std::acos(cosine);
    // acos covers only half the circle, so g < b selects the other half. Pure blue has a cosine of
    // -0.5 and a theta of a third of a turn, which is turned round to hue 2/3.
    hsi.h = (g < b ? (kTwoPi - theta) : theta) / kTwoPi;
    return hsi;
}

// Each third of the circle has one channel as the smallest, found from the saturation alone; k
// gives the second, and the third is what remains, because the three shares add up to 1. Hue 1/3
// with saturation 1 and intensity 85 gives shares (0, 1, 0) and so (0, 255, 0).
void hsi_to_rgb(double& h, double s, double i, double& r, double& g, double& b) noexcept {
    // Valid for a hue already reduced to 0..1/3: the divisor's angle then runs from 60 to -60
    // degrees, so its cosine stays near 0.5 or above and cannot reach zero.
    auto k = [s](double hue) {
        return (1.0 + s * std::cos(kTwoPi * hue) / std::cos(kThirdPi - kTwoPi * hue)) / 3.0;
    };
    if (h < 1.0 / 3.0) {
        b = (1.0 - s) / 3.0;
        r = k(h);
        g = 1.0 - r - b;
    } else if (h < 2.0 / 3.0) {
        h -= 1.0 / 3.0;
        r = (1.0 - s) / 3.0;
        g = k(h);
        b = 1.0 - g - r;
    } else {
        h -= 2.0 / 3.0;
        g = (1.0 - s) / 3.0;
        b = k(h);
        r = 1.0 - b - g;
    }
    // The shares add up to 1, so multiplying by 3 * i makes the mean of the channels equal the
    // intensity again.
    r *= 3.0 * i;
    g *= 3.0 * i;
    b *= 3.0 * i;
}

boost::shared_ptr<Lark::MemoryImage> shift_hsi(Lark::MemoryImage* image, double dh, double ds, double di) {
    if (!image)
        return {};
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    boost::shared_ptr<Lark::MemoryImage> result(new Lark::MemoryImage());
    result->Create(width, height);
    const std::uint32_t* source = image->GetBits();
    std::uint32_t* target = result->GetBits();
    // Without pixel memory on either side the new image is returned as created, not as an empty
    // pointer.
    if (!source || !target)
        return result;
    for (int index = 0; index < width * height; ++index) {
        const std::uint32_t pixel = source[index];
        const std::uint32_t alpha = pixel & 0xFF000000u;
        if (alpha == 0) {
            target[index] = pixel;
            continue;
        }
        // Pixels are packed as alpha, red, green, blue from the highest byte down; the alpha byte
        // bypasses the conversion and is put back unchanged below.
        Hsi hsi = rgb_to_hsi((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        // A grey pixel arrives with hue 0 and saturation 0, so a positive ds tints it with the hue
        // dh.
        hsi.h += dh;
        hsi.s += ds;
        hsi.i += di;
        // One turn is added or taken off at most, which suffices while dh stays within -1..1: hue
        // 0.9 shifted by 0.3 gives 1.2 and ends at 0.2.
        if (hsi.h < 0.0)
            hsi.h += 1.0;
        if (hsi.h > 1.0)
            hsi.h -= 1.0;
        hsi.s = std::clamp(hsi.s, 0.0, 255.0);
        hsi.i = std::clamp(hsi.i, 0.0, 255.0);
        double r = 0, g = 0, b = 0;
        hsi_to_rgb(hsi.h, hsi.s, hsi.i, r, g, b);
        // A raised saturation or intensity can push a channel past 255; the clamp keeps it from
        // spilling into the neighbouring byte.
        target[index] = alpha | static_cast<std::uint32_t>(clamp_channel(r)) << 16 |
                        static_cast<std::uint32_t>(clamp_channel(g)) << 8 |
                        static_cast<std::uint32_t>(clamp_channel(b));
    }
    // The pixels were written through the raw pointer, so the image has to be told that they
    // changed.
    result->BitsChanged();
    return result;
}

// ---- Drawing -----------------------------------------------------------------------------------

void draw_image_at(Lark::Image* image, Lark::Graphics* g, int x, int y, const Lark::Color& colour,
                   int draw_mode) {
    Lark::Image* dest = destination_of(image, g);
    if (!dest)
        return;
    dest->SetActiveGraphics(g);
    // The blit below takes whole destination pixels, so the translation is added before rounding:
    // 10.4 plus 5 lands on 15.
    const int px = rounded(g->GetTransX() + static_cast<float>(x));
    const int py = rounded(g->GetTransY() + static_cast<float>(y));
    const Lark::Rect placed(px, py, image->GetWidth(), image->GetHeight());
    // Clipping is done here, against both the destination's bounds and the clip rectangle, because
    // this Blt is given no clip rectangle.
    const Lark::Rect visible = placed.Intersection(Lark::Rect(0, 0, dest->GetWidth(), dest->GetHeight()))
                                   .Intersection(g->GetClipRect());
    if (visible.mWidth <= 0 || visible.mHeight <= 0)
        return;
    // The visible part is moved back into image coordinates to find its source. An image 50 wide
    // placed at -20 shows 30 columns from destination column 0, read from source column 20.
    dest->Blt(image, visible.mX, visible.mY,
              Lark::Rect(visible.mX - px, visible.mY - py, visible.mWidth, visible.mHeight), colour,
              draw_mode);
}

void draw_image_scaled(Lark::Image* image, Lark::Graphics* g, int x, int y, const Lark::Color& colour,
                       float scale, int draw_mode) {
    Lark::Image* dest = destination_of(image, g);
    if (!dest || scale <= 0.0f)
        return;
    // At natural size no stretching is needed, so the exact copy with its own clipping is used.
    if (scale == 1.0f) {
        draw_image_at(image, g, x, y, colour, draw_mode);
        return;
    }
    dest->SetActiveGraphics(g);
    // Position and size are rounded separately and the top left corner stays fixed: a width of 5
    // at scale 0.5 becomes 3.
    const Lark::Rect target(rounded(g->GetTransX() + static_cast<float>(x)),
                            rounded(g->GetTransY() + static_cast<float>(y)),
                            rounded(scale * static_cast<float>(image->GetWidth())),
                            rounded(scale * static_cast<float>(image->GetHeight())));
    dest->StretchBlt(image, target, Lark::Rect(0, 0, image->GetWidth(), image->GetHeight()), g->GetClipRect(),
                     colour, draw_mode, false);
}

void draw_image_faded(Lark::Image* image, Lark::Graphics* g, int x, int y, float alpha, int draw_mode) {
    if (alpha <= 0.0f)
        return;
    draw_image_at(image, g, x, y, white_with_alpha(alpha), draw_mode);
}

void draw_image_scaled_faded(Lark::Image* image, Lark::Graphics* g, int x, int y, float alpha, float scale,
                             int draw_mode) {
    if (alpha <= 0.0f || scale <= 0.0f)
        return;
    draw_image_scaled(image, g, x, y, white_with_alpha(alpha), scale, draw_mode);
}

void draw_image(Lark::Image* image, Lark::Graphics* g, int x, int y) {
    draw_image_faded(image, g, x, y, 1.0f, 0);
}

// An empty pointer is allowed: it goes on as null and is stopped by destination_of.
void draw_image(const boost::shared_ptr<Lark::Image>& image, Lark::Graphics* g, int x, int y) {
    draw_image(image.get(), g, x, y);
}

// Takes no colour or draw mode, so those set on the Graphics are left as they are. Only a zero
// size is turned away, not a negative one.
void draw_image_stretched(Lark::Image* image, Lark::Graphics* g, int x, int y, int width, int height) {
    if (!destination_of(image, g) || width == 0 || height == 0)
        return;
    g->DrawImage(image, x, y, width, height);
}

void draw_image_at_float(Lark::Image* image, Lark::Graphics* g, float x, float y, const Lark::Color& colour,
                         int draw_mode) {
    Lark::Image* dest = destination_of(image, g);
    if (!dest)
        return;
    dest->SetActiveGraphics(g);
    // The position is not rounded, so a fraction of a pixel reaches the blit, which gets the clip
    // rectangle instead of a trimmed source.
    dest->BltF(image, g->GetTransX() + x, g->GetTransY() + y,
               Lark::Rect(0, 0, image->GetWidth(), image->GetHeight()), g->GetClipRect(), colour, draw_mode);
}

void draw_image_rotated(Lark::Image* image, Lark::Graphics* g, float x, float y, const Lark::Color& colour,
                        float angle, float centre_x, float centre_y, int draw_mode) {
    Lark::Image* dest = destination_of(image, g);
    if (!dest)
        return;
    dest->SetActiveGraphics(g);
    // The sign of the angle is turned here for all the rotated helpers, so their callers must not
    // turn it again.
    dest->BltRotated(image, g->GetTransX() + x, g->GetTransY() + y,
                     Lark::Rect(0, 0, image->GetWidth(), image->GetHeight()), g->GetClipRect(), colour,
                     draw_mode, -static_cast<double>(angle), centre_x, centre_y);
}

void draw_image_rotated_faded(Lark::Image* image, Lark::Graphics* g, float x, float y, float alpha,
                              float angle, float centre_x, float centre_y, int draw_mode) {
    if (alpha <= 0.0f)
        return;
    draw_image_rotated(image, g, x, y, white_with_alpha(alpha), angle, centre_x, centre_y, draw_mode);
}

void draw_image_rotated_about_centre(Lark::Image* image, Lark::Graphics* g, float x, float y,
                                     const Lark::Color& colour, float angle, int draw_mode) {
    // The image's size is read below, before draw_image_rotated makes its own check. A 64 by 32
    // image turns about (32, 16).
    if (!image)
        return;
    draw_image_rotated(image, g, x, y, colour, angle, static_cast<float>(image->GetWidth()) * 0.5f,
                       static_cast<float>(image->GetHeight()) * 0.5f, draw_mode);
}

void draw_image_rotated_about_centre_faded(Lark::Image* image, Lark::Graphics* g, float x, float y,
                                           float alpha, float angle, int draw_mode) {
    if (alpha <= 0.0f)
        return;
    draw_image_rotated_about_centre(image, g, x, y, white_with_alpha(alpha), angle, draw_mode);
}

void draw_image_transformed(Lark::Image* image, Lark::Graphics* g, float x, float y, float sx, float sy,
                            const Lark::Color& colour, int draw_mode) {
    if (!destination_of(image, g))
        return;
    // The three settings changed below belong to the caller and are put back at the end, so an
    // early return added in between would leak them into later drawing.
    const int saved_mode = g->GetDrawMode();
    const Lark::Color saved_colour = g->GetColor();
    const bool saved_colorize = g->GetColorizeImages();
    g->SetDrawMode(draw_mode);
    g->SetColor(colour);
    g->SetColorizeImages(true);
    const float width = static_cast<float>(image->GetWidth());
    const float height = static_cast<float>(image->GetHeight());
    Lark::Transform transform;
    transform.Translate(-width * 0.5f, -height * 0.5f);
    transform.Scale(sx, sy);
    transform.Translate(sx * width, sy * height);
    transform.Translate(x, y);
    g->DrawImageTransform(image, transform, 0.0f, 0.0f);
    g->SetDrawMode(saved_mode);
    g->SetColor(saved_colour);
    g->SetColorizeImages(saved_colorize);
}

void draw_image_quad(Lark::Image* image, Lark::Graphics* g, FPoint p0, FPoint p1, FPoint p2, FPoint p3,
                     const Lark::Color& colour, int draw_mode) {
    if (!destination_of(image, g))
        return;
    // The colour travels in each vertex, so only the draw mode has to be set on the Graphics and
    // restored.
    const std::uint32_t packed = colour.ToUInt();
    auto vertex = [packed](FPoint p, float u, float v) {
        return Lark::TriVertex{p.x, p.y, 0.0f, 1.0f, u, v, 0.0f, 0.0f, packed};
    };
    // The quadrilateral is cut along the diagonal from p0 to p2, and texture coordinates 0 to 1
    // spread the whole image over it.
    const Lark::TriVertex triangles[6] = {vertex(p0, 0, 0), vertex(p1, 1, 0), vertex(p2, 1, 1),
                                          vertex(p0, 0, 0), vertex(p3, 0, 1), vertex(p2, 1, 1)};
    const int saved_mode = g->GetDrawMode();
    g->SetDrawMode(draw_mode);
    g->DrawTrianglesTex(image, triangles, 2);
    g->SetDrawMode(saved_mode);
}

void draw_image_quad_faded(Lark::Image* image, Lark::Graphics* g, FPoint p0, FPoint p1, FPoint p2, FPoint p3,
                           float alpha, int draw_mode) {
    // Unlike the other faded helpers this one does not leave early at alpha 0; the triangles are
    // still submitted.
    draw_image_quad(image, g, p0, p1, p2, p3, white_with_alpha(alpha), draw_mode);
}

void DrawImageTransform3F(Lark::Graphics* g, Lark::Image* image, int x, int y, int w, int h,
                          const float matrix[4][4]) {
    ProfileScope scope("DrawImageTransform3F");
    // The size check protects the divisions by width and height that follow.
    if (!destination_of(image, g) || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    const double width = image->GetWidth();
    const double height = image->GetHeight();
    // Texture coordinates are fractions of the image: x 64 and w 32 in an image 256 wide run from
    // 0.25 to 0.375. x and y choose only the source; the corners start at (0, 0) and the matrix
    // alone places them.
    const float left = static_cast<float>(x / width);
    const float right = static_cast<float>(x / width + w / width);
    const float top = static_cast<float>(y / height);
    const float bottom = static_cast<float>(y / height + h / height);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
    // Only the right-hand corners carry a colour and second-stage coordinates of their own.
    Lark::TriVertex triangles[6] = {
        {0, 0, 0, 1, left, top, 0, 0, 0},     {fw, 0, 0, 1, right, top, right, top, kOpaqueWhite},
        {0, fh, 0, 1, left, bottom, 0, 0, 0}, {fw, fh, 0, 1, right, bottom, right, bottom, kOpaqueWhite},
        {0, fh, 0, 1, left, bottom, 0, 0, 0}, {fw, 0, 0, 1, right, top, right, top, kOpaqueWhite},
    };
    for (Lark::TriVertex& vertex : triangles) {
        float v[4] = {vertex.x, vertex.y, 0.0f, 1.0f};
        transform_vector4(v, matrix);
        // The matrix must leave v[3] nonzero at each corner. A transformed corner (200, 100) with
        // v[3] = 2 ends at (99.5, 49.5) with rhw 0.5.
        vertex.x = v[0] / v[3] - 0.5f;
        vertex.y = v[1] / v[3] - 0.5f;
        vertex.rhw = 1.0f / v[3];
    }
    g->DrawTrianglesTex(image, triangles, 2);
}

}  // namespace ostra::lark

// The game's small GUI helpers shared by its screens, desktop and renderers: the unpacking of a
// packed colour, the standard button tooltip, a minutes-and-seconds formatter and the green
// outline image that highlights items.
//
//     format_time(125000);                 // "02:05"
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

namespace Lark {
class Image;
class MemoryImage;
}  // namespace Lark

namespace ostra::lark {
class Control;
}

namespace ostra::varnwick::gui {

// The four bytes of a packed 0xAARRGGBB colour, most significant first, each 0 to 255.
std::array<float, 4> color_components(std::uint32_t packed);

// Gives the control the standard text tooltip of "root/tooltip" with the text.
void create_tooltip(lark::Control& control, const std::wstring& text);

// Minutes and seconds of a duration in milliseconds, two digits each, hours dropped:
// 59999 gives "00:59", 3725000 gives "02:05".
std::string format_time(std::uint64_t milliseconds);

// The green outline of the image's opaque pixels: an image 8 pixels larger each way whose
// alpha grows from next to the shape to 255 four pixels away. An image with no opaque pixel
// gives a fully transparent one.
boost::shared_ptr<Lark::MemoryImage> make_outline_image(Lark::Image& image);

}  // namespace ostra::varnwick::gui

// The developer aids' state of an application (the overlay, wireframe drawing), which the
// application object owns, and their installation, which it runs when it is made. The keys and
// the overlay themselves are DevKeys.h's.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Lark {

class Font;
class LarkAppBase;
class MemoryImage;

// The developer state of an application (owned by it).
struct DevState {
    bool overlayOn = false;
    int overlayKind = 0;  // 0 statistics, 1 mouse position
    bool wireframe = false;
    bool restartFrameCounter = false;
    // The overlay: frames counted since the last refresh, when it was (high-resolution timer,
    // ms), the lines it shows, its image (made on first use) and font ("Tahoma" 8).
    int frames = 0;
    double refreshedAt = 0;
    std::vector<std::string> lines;
    boost::shared_ptr<MemoryImage> image;
    boost::shared_ptr<Font> font;
};

// Makes the developer keys (DevKeys.h) the application's debug keys and draws the overlay on
// every presented frame while it is on.
void InstallDevKeys(LarkAppBase& app);

}  // namespace Lark

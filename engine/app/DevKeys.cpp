// The developer keys, the statistics overlay, screenshots and the image dump.
#include "engine/app/DevKeys.h"

#include "engine/app/LarkAppBase.h"

#include <map>

namespace Lark {

DevState& GetDevState(LarkAppBase& app) {
    static std::map<LarkAppBase*, DevState> states;
    return states[&app];
}

bool DebugKeyDown(LarkAppBase&, int) {
    return false;
}

int HighestScreenshotNumber(const std::string&) {
    return 0;
}

std::string TakeScreenshot(LarkAppBase&) {
    return {};
}

std::string BuildVideoStats(LarkAppBase&) {
    return {};
}

void ShowVideoStats(LarkAppBase&) {}

std::string DumpImageList(LarkAppBase&) {
    return {};
}

std::vector<std::string> OverlayLines(const FrameStats&) {
    return {};
}

}  // namespace Lark

// The application object's developer aids: the keys active once the debug keys are on (or while
// a demo plays), the statistics overlay, the video statistics report, screenshots and the image
// dump.
//
//   F3         overlay on/off; Shift+F3 overlay on and the next kind (statistics, mouse position)
//   F5         wireframe drawing on/off
//   F8         video statistics
//   F10        run one update step and halt; Shift+F10 run normally; Ctrl+F10 speed 0.25 <-> 1
//   F11        screenshot ("_screenshots/image<N>.png"); Shift+F11 image dump ("_dump")
//
// F3 and F5 also reach the focused widget (DebugKeyDown answers false for them).
#pragma once

#include "engine/app/DevState.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Lark {

class Graphics;
class LarkAppBase;

// The application's developer state (LarkAppBase::GetDevState).
DevState& GetDevState(LarkAppBase& app);

// The overlay refresh of a drawing pass: counts the frame and, once a second (or when a restart
// was asked), rebuilds the lines and the image. Then the draw: the image at the bottom right
// corner, 10 pixels in.
void RefreshOverlay(LarkAppBase& app);
void DrawOverlay(LarkAppBase& app, Graphics& g);

// The keys above; true when the key was used and must not reach the widgets.
bool DebugKeyDown(LarkAppBase& app, int key);

// The highest n of the names "image<n>.png" in the folder, 0 when none.
int HighestScreenshotNumber(const std::string& folder);
// Draws the widget tree into a memory image of the logical size and saves it as PNG under the
// next number in the application data folder's "_screenshots"; answers the file written, empty
// on failure.
std::string TakeScreenshot(LarkAppBase& app);

// The report of F8: images and texture bytes per texture format.
std::string BuildVideoStats(LarkAppBase& app);
void ShowVideoStats(LarkAppBase& app);

// "_dump/imagelist.html" with a thumbnail and the full picture of every live image; answers the
// page's path, empty on failure.
std::string DumpImageList(LarkAppBase& app);

// The overlay's lines for the statistics kind.
struct FrameStats {
    int fps = 0;
    int triangles = 0;
    int renderStates = 0;
    int videoTime = 0;
    int drawCalls = 0;
    int channels[3] = {};
    int soundsInUse = 0;
    int memoryMb = 0;
    int peakMemoryMb = 0;
    int freeMemoryMb = 0;
};
std::vector<std::string> OverlayLines(const FrameStats& stats);

}  // namespace Lark

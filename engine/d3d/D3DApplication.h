// What the 3D interface asks of the application object that owns it, as a small hook class the
// application core fills in: the logical screen size, the window's minimised and stretch-to-window
// state, the wireframe debug switch, the count of drawing passes since the last flush and the
// registry value that records the last Direct3D failure. The defaults are what a program without
// an application object needs: an 800 x 600 screen, never minimised, nothing recorded.
//
// Also the process-wide "application's 3D interface" that render-target images and the widget
// fader make their images on when they are not given one. Main thread only.
#pragma once

#include <string>

namespace Lark {

class D3DInterface;

class D3DApplication {
public:
    virtual ~D3DApplication() = default;

    // The game's logical screen size.
    virtual int GetWidth() const { return 800; }
    virtual int GetHeight() const { return 600; }
    // The window is minimised: nothing is drawn.
    virtual bool IsMinimized() const { return false; }
    // The debug switch that draws triangles as wireframes.
    virtual bool IsWireframe() const { return false; }
    // The logical screen fills the whole window instead of keeping its aspect ratio.
    virtual bool StretchToWindow() const { return false; }
    // The number of drawing passes since the previous flush; the call resets it to 0. The default
    // counts every flush as drawn.
    virtual int TakeDrawPassCount() { return 1; }
    // Writes a string value under the application's registry key ("Test3D\RuntimeError").
    virtual void WriteRegistryString(const std::string& /*name*/, const std::string& /*value*/) {}
};

// The default application: the hook defaults above.
D3DApplication& DefaultD3DApplication();

// The application's current 3D interface (null until one is set).
D3DInterface* GetAppD3DInterface();
void SetAppD3DInterface(D3DInterface* d3d);

}  // namespace Lark

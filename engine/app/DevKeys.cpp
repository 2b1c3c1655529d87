// The developer keys, the statistics overlay, screenshots and the image dump.
#include "engine/app/DevKeys.h"

#include "base/foundation/log.h"
#include "base/util/StringHelpers.h"
#include "base/util/Utilities.h"
#include "engine/app/LarkAppBase.h"
#include "engine/d3d/D3DInterface.h"
#include "engine/d3d/TextureData.h"
#include "engine/d3d/TextureLayout.h"
#include "engine/font/SysFont.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/media/SoundManager.h"
#include "engine/resources/ImageCodec.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/time.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

namespace Lark {

namespace {

// Virtual keys of the function keys used here.
constexpr int kKeyF3 = 0x72;
constexpr int kKeyF5 = 0x74;
constexpr int kKeyF8 = 0x77;
constexpr int kKeyF10 = 0x79;
constexpr int kKeyF11 = 0x7A;

// Returns the folder with forward slashes and a trailing one, so callers append a file name
// directly. With an empty application data folder the result is relative, such as "_dump/".
// Nothing is created here; the callers do that.
std::string Folder(const std::string& name) {
    std::string folder = GetAppDataFolder();
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name + "/";
}

// Faults of the developer aids' files.
ostra::LogChannel& DevLog() {
    static ostra::LogChannel channel("Lark.DevKeys", ostra::kLogErrorFlag, 0);
    return channel;
}

// Divides before narrowing to int, so totals beyond 2 GB still come out right. The division drops
// the remainder: 2047 bytes show as 1.
std::string Kilobytes(std::int64_t bytes) {
    return platform::cp1251_from_wide(GroupThousands(static_cast<int>(bytes / 1024)));
}

// The default case also serves kTextureNone, which the callers pass for an image without texture
// data.
const char* FormatName(int format) {
    switch (format) {
        case kTextureA8R8G8B8:
            return "A8R8G8B8";
        case kTextureA4R4G4B4:
            return "A4R4G4B4";
        case kTextureR5G6B5:
            return "R5G6B5";
        case kTexturePalette8:
            return "Palette8";
        default:
            return "None";
    }
}

// Copies an image's pixels for the image writers; false when it has none.
bool CopyPixels(MemoryImage& image, ImageCodec::Image& out) {
    const std::uint32_t* bits = image.GetBits();
    if (!bits || !out.Allocate(image.GetWidth(), image.GetHeight()))
        return false;
    std::copy(bits, bits + out.PixelCount(), out.mBits);
    return true;
}

}  // namespace

DevState& GetDevState(LarkAppBase& app) {
    return app.GetDevState();
}

// F3 and F5 return false although they change the state, and so does a key not listed here; F8,
// F10 and F11 return true. The results reach the application through the handler set in
// InstallDevKeys.
bool DebugKeyDown(LarkAppBase& app, int key) {
    DevState& state = GetDevState(app);
    WidgetManager* wm = app.GetWidgetManager();
    // Without a widget manager no modifier counts as held, so each key takes its plain meaning.
    auto held = [wm](int k) { return wm && wm->IsKeyDown(k); };
    switch (key) {
        case kKeyF3:
            // Shift+F3 always turns the overlay on and flips its kind between 0 (frame statistics)
            // and 1 (mouse position); plain F3 shows or hides it and keeps the kind.
            if (held(VK_SHIFT)) {
                state.overlayOn = true;
                state.overlayKind = state.overlayKind >= 1 ? 0 : state.overlayKind + 1;
            } else {
                state.overlayOn = !state.overlayOn;
            }
            if (wm)
                wm->MarkAllDirty();
            // While the overlay is hidden no frames are counted and the last refresh time grows
            // old. The restart flag makes the next statistics refresh show 0 FPS instead of
            // dividing by that stale interval.
            if (state.overlayOn)
                state.restartFrameCounter = true;
            return false;
        case kKeyF5:
            state.wireframe = !state.wireframe;
            return false;
        case kKeyF8:
            ShowVideoStats(app);
            return true;
        case kKeyF10:
            if (held(VK_CONTROL)) {
                // Any speed other than 0.25 goes to 0.25 first, and the next press gives 1.0. The
                // exact comparison works because 0.25 has an exact binary form.
                app.mSpeed = app.mSpeed == 0.25 ? 1.0 : 0.25;
            } else if (held(VK_SHIFT)) {
                app.mStepMode = 0;
                app.ResetTimeBase();
            } else {
                // Each plain press writes 1 again, whatever the mode was; Shift+F10 is the way
                // back to 0.
                app.mStepMode = 1;
            }
            return true;
        case kKeyF11: {
            const bool dump = held(VK_SHIFT);
            // Cleared first so that an error left by some earlier call is not reported as the
            // cause of this one.
            errno = 0;
            if ((dump ? DumpImageList(app) : TakeScreenshot(app)).empty()) {
                // Copied before logging, as the stream calls may change errno. It stays 0 when the
                // failure came from something other than a library call that sets it, and the
                // message then ends after the folder.
                const int error = errno;
                DevLog().record() << (dump ? "The image list" : "The screenshot")
                                  << " could not be written to " << Folder(dump ? "_dump" : "_screenshots")
                                  << (error != 0 ? std::string(": ") + std::strerror(error) : std::string())
                                  << std::endl;
            }
            return true;
        }
        default:
            return false;
    }
}

// Returns 0 for a folder that is missing, unreadable or without numbered screenshots, which makes
// the first screenshot number 1.
int HighestScreenshotNumber(const std::string& folder) {
    int highest = 0;
    std::error_code ec;
    // The error code overload turns a folder that cannot be opened into an empty loop instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(platform::resolve_path(folder), ec)) {
        const std::string name = entry.path().filename().string();
        // The scan finds the number and rebuilding the name checks the rest. "image12.png" gives n
        // = 12 and end = 'g' and matches; "image012.png" also scans as 12 but is rebuilt as
        // "image12.png" and is skipped, as is "image12.png.bak".
        int n = 0;
        char end = 0;
        // "image<N>.png" exactly: the character after ".png" must not exist.
        if (std::sscanf(name.c_str(), "image%d.pn%c", &n, &end) == 2 && end == 'g' &&
            name == "image" + std::to_string(n) + ".png" && n > highest)
            highest = n;
    }
    return highest;
}

// Returns the path of the written file, or an empty string when there is nothing to draw or the
// file could not be saved. The caller reads the empty string as failure.
std::string TakeScreenshot(LarkAppBase& app) {
    WidgetManager* wm = app.GetWidgetManager();
    const int width = app.GetLogicalWidth(), height = app.GetLogicalHeight();
    if (!wm || width <= 0 || height <= 0)
        return {};
    MemoryImage image(&app);
    image.Create(width, height);
    // The whole tree, drawn into the image instead of the screen.
    Image* screen = wm->mImage;
    wm->mImage = &image;
    // Everything must be marked, since the new image starts without the earlier drawing and a
    // partial redraw would leave gaps in it.
    wm->MarkAllDirty();
    wm->DrawScreen();
    wm->mImage = screen;
    // The draw above went into the image, so the widgets are marked again for the real screen. The
    // screen image must be back in place by now: the temporary one is destroyed when this function
    // returns.
    wm->MarkAllDirty();

    const std::string folder = Folder("_screenshots");
    platform::create_folders(folder);
    // Counts on from the highest number and does not fill gaps: with image1.png and image3.png
    // present, the next is image4.png.
    const std::string path = folder + "image" + std::to_string(HighestScreenshotNumber(folder) + 1) + ".png";
    ImageCodec::Image pixels;
    const bool saved = CopyPixels(image, pixels) && ImageCodec::SavePng(path, pixels);
    // Drawing and encoding can take a while, so the time base is reset after both, whether or not
    // the save worked.
    app.ResetTimeBase();
    return saved ? path : std::string();
}

std::string BuildVideoStats(LarkAppBase& app) {
    struct Sum {
        int images = 0;
        std::int64_t bytes = 0;
    };
    // Indexing creates missing entries with zero sums, so the four format lines below are printed
    // even for formats no image uses.
    std::map<int, Sum> byFormat;
    std::int64_t texture = 0, packed = 0, unpacked = 0;
    int images = 0;
    if (D3DInterface* d3d = app.GetD3DInterface()) {
        // Held for the whole walk over the image list, and released before the text is put
        // together.
        AutoCrit hold(d3d->GetLock());
        for (MemoryImage* image : app.GetMemoryImages()) {
            ++images;
            // A null pointer or another type of texture data gives null here. Such an image counts
            // as kTextureNone, which the list below does not print, so the format counts can add
            // up to less than "Num Images".
            auto* data = dynamic_cast<TextureData*>(image->mTextureData);
            const std::int64_t bytes = data ? data->GetTextureBytes() : 0;
            const int format = data ? data->mFormat : kTextureNone;
            Sum& sum = byFormat[format];
            ++sum.images;
            // A packed image counts with its packed size, any other with its texture bytes.
            sum.bytes += image->mPackedSize > 0 ? image->mPackedSize : bytes;
            texture += bytes;
            // An image without a packed copy counts as four bytes per pixel, whether or not it has
            // a texture: 256 x 128 adds 131072 bytes, or 128 KB. The width is widened first so
            // that the product cannot overflow an int.
            if (image->mPackedSize > 0)
                packed += image->mPackedSize;
            else
                unpacked += static_cast<std::int64_t>(image->GetWidth()) * image->GetHeight() * 4;
        }
    }
    const int sounds = app.GetSoundManager() ? app.GetSoundManager()->GetSoundCount() : 0;
    char line[256];
    std::string text;
    std::snprintf(line, sizeof line, "3D-Mode is %s (3D is %s on this system)\r\n", "On", "Recommended");
    text += line;
    std::snprintf(line, sizeof line, "VSyncUpdates is %s\r\n\r\n", app.mVSyncUpdates ? "On" : "Off");
    text += line;
    std::snprintf(line, sizeof line, "Num Images: %d\r\n", images);
    text += line;
    std::snprintf(line, sizeof line, "Num Sounds: %d\r\n", sounds);
    text += line;
    text += "Texture Memory: " + Kilobytes(texture) + " KB\r\n";
    text += "Usage memmory:\n";
    for (int format : {kTextureA8R8G8B8, kTextureA4R4G4B4, kTextureR5G6B5, kTexturePalette8}) {
        const Sum& sum = byFormat[format];
        std::snprintf(line, sizeof line, "%s: %d - %s KB\r\n", FormatName(format), sum.images,
                      Kilobytes(sum.bytes).c_str());
        text += line;
    }
    text += "Texture Packed Memory: " + Kilobytes(packed) + " KB\r\n";
    text += "Texture UnPacked Memory: " + Kilobytes(unpacked) + " KB\r\n";
    return text;
}

void ShowVideoStats(LarkAppBase& app) {
    app.ShowMessageBox(BuildVideoStats(app), "Video Stats", 0);
    // The time the report stood open is not game time.
    app.SetLastModeSwitch(timeGetTime());
}

// Opens the page before touching any image, so a failure there returns an empty string with no
// image files written. Once the page is open its path is returned, even if single image files
// fail.
std::string DumpImageList(LarkAppBase& app) {
    const std::string folder = Folder("_dump");
    platform::create_folders(folder);
    const std::string page = folder + "imagelist.html";
    std::FILE* html = platform::fopen(page, "w");
    if (!html)
        return {};
    // The memory parts of an image, in column order; the flags count no bytes.
    constexpr int kSizes = 5;  // pixels, packed copy, palette, texture, run-length copies
    std::int64_t sums[kSizes] = {};
    // Clamps to the largest int, which is what GroupThousands is given here, and fills a zero cell
    // with a non-breaking space.
    auto bytes = [](std::int64_t n) {
        return n > 0 ? platform::cp1251_from_wide(GroupThousands(
                           static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max()))))
                     : std::string("&nbsp;");
    };
    // The rows are gathered in memory because the total printed above the table is known only
    // after the last image.
    std::string rows;
    std::int64_t total = 0;
    int index = 0;
    if (D3DInterface* d3d = app.GetD3DInterface()) {
        AutoCrit hold(d3d->GetLock());
        for (MemoryImage* image : app.GetMemoryImages()) {
            const std::int64_t area = static_cast<std::int64_t>(image->GetWidth()) * image->GetHeight();
            auto* data = dynamic_cast<TextureData*>(image->mTextureData);
            // Estimated from the dimensions where no size is stored. A palette counts 1024 bytes
            // plus one per pixel when there are indices: 64 x 32 gives 1024 + 2048 = 3072. Each
            // run-length copy counts one byte per pixel.
            const std::int64_t sizes[kSizes] = {
                image->mBits ? area * 4 : 0,
                image->mPackedSize,
                image->mColorTable ? 1024 + (image->mColorIndices ? area : 0) : 0,
                data ? data->GetTextureBytes() : 0,
                (image->mRLAlphaData ? area : 0) + (image->mRLAdditiveData ? area : 0),
            };
            std::int64_t own = 0;
            for (int k = 0; k < kSizes; ++k) {
                sums[k] += sizes[k];
                own += sizes[k];
            }
            total += own;
            char name[32], thumb[32];
            std::snprintf(name, sizeof name, "img%04d.png", index);
            std::snprintf(thumb, sizeof thumb, "thumb%04d.jpg", index);
            ImageCodec::Image copy;
            // An image without pixels writes no files but keeps its row and its index, so the
            // numbering follows the image list.
            if (CopyPixels(*image, copy)) {
                ImageCodec::SavePng(folder + name, copy);
                ImageCodec::SaveJpeg(folder + thumb, copy, 60);
            }
            char cell[160];
            std::snprintf(cell, sizeof cell, "%d x %d<BR>%s bytes", image->GetWidth(), image->GetHeight(),
                          bytes(own).c_str());
            rows += std::string("<TR><TD><A HREF=\"") + name + "\"><IMG SRC=\"" + thumb +
                    "\" WIDTH=64></A></TD><TD>" + FormatName(data ? data->mFormat : kTextureNone) +
                    "</TD><TD>" + cell + "</TD>";
            // The fifth size is written after the flag columns, to match the header; the totals
            // row below follows the same order.
            for (int k = 0; k < 4; ++k)
                rows += "<TD>" + bytes(sizes[k]) + "</TD>";
            rows += std::string("<TD>") + (image->mIsVolatile ? "volatile" : "&nbsp;") + "</TD><TD>" +
                    (image->mForcedMode ? "forced" : "&nbsp;") + "</TD><TD>" +
                    (image->mHasAlpha   ? "alpha"
                     : image->mHasTrans ? "trans"
                                        : "&nbsp;") +
                    "</TD><TD>" + bytes(sizes[4]) + "</TD></TR>\n";
            ++index;
        }
    }
    const std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    std::fprintf(html, "<HTML><BODY>%s<BR>Total Image Allocation: %lld bytes<BR>\n<TABLE BORDER=1>\n", date,
                 static_cast<long long>(total));
    std::fputs(
        "<TR><TH>Image</TH><TH>Format</TH><TH>Size</TH><TH>Pixels</TH><TH>Packed</TH><TH>Palette</TH>"
        "<TH>Texture</TH><TH>Volatile</TH><TH>Forced</TH><TH>Alpha</TH><TH>Run-length</TH></TR>\n",
        html);
    std::fputs(rows.c_str(), html);
    std::fprintf(html, "<TR><TD>Totals</TD><TD>%d</TD><TD>%s bytes</TD>", index, bytes(total).c_str());
    for (int k = 0; k < 4; ++k)
        std::fprintf(html, "<TD>%s</TD>", bytes(sums[k]).c_str());
    std::fprintf(html,
                 "<TD>&nbsp;</TD><TD>&nbsp;</TD><TD>&nbsp;</TD><TD>%s</TD></TR>\n</TABLE></BODY></HTML>\n",
                 bytes(sums[4]).c_str());
    std::fclose(html);
    return page;
}

std::vector<std::string> OverlayLines(const FrameStats& s) {
    std::vector<std::string> lines;
    char line[96];
    // The snprintf in the argument runs before the body, so the line is already filled when it is
    // copied. Text beyond 95 characters is cut.
    auto add = [&](int n) {
        if (n > 0)
            lines.emplace_back(line);
    };
    add(std::snprintf(line, sizeof line, "FPS: %d", s.fps));
    add(std::snprintf(line, sizeof line, "Triangles: %d", s.triangles));
    add(std::snprintf(line, sizeof line, "RenderStates: %d", s.renderStates));
    add(std::snprintf(line, sizeof line, "VP8 time: %d", s.videoTime));
    add(std::snprintf(line, sizeof line, "n_dp: %d", s.drawCalls));
    add(std::snprintf(line, sizeof line, "c(a, p, f): %d, %d, %d", s.channels[0], s.channels[1],
                      s.channels[2]));
    add(std::snprintf(line, sizeof line, "snds: %d/ %d", s.soundsInUse, 512));
    add(std::snprintf(line, sizeof line, "memory (MB): %d / peak: %d", s.memoryMb, s.peakMemoryMb));
    add(std::snprintf(line, sizeof line, "mem free (MB): %d", s.freeMemoryMb));
    return lines;
}

namespace {

// The process's resident memory and its peak, in MB ("VmRSS" and "VmHWM" of /proc/self/status).
void ProcessMemory(int& residentMb, int& peakMb) {
    // Both stay 0 when the status file cannot be opened.
    residentMb = peakMb = 0;
    std::ifstream status("/proc/self/status");
    std::string name;
    long kb = 0;
    // Reads word by word, so units and other fields pass as names that match nothing. "VmRSS: 5120
    // kB" gives 5.
    while (status >> name) {
        if (name == "VmRSS:" && status >> kb)
            residentMb = static_cast<int>(kb / 1024);
        else if (name == "VmHWM:" && status >> kb)
            peakMb = static_cast<int>(kb / 1024);
    }
}

// Without a sound manager, or when the memory query fails, the matching fields keep their
// defaults.
FrameStats CollectFrameStats(LarkAppBase& app, int fps) {
    FrameStats s;
    s.fps = fps;
    const RenderStatistics& most = app.GetFrameMaxima();
    s.triangles = most.triangles;
    s.renderStates = most.renderStates;
    s.videoTime = most.videoTime;
    s.drawCalls = most.drawCalls;
    if (SoundManager* sounds = app.GetSoundManager()) {
        sounds->GetChannelStats(s.channels[0], s.channels[1], s.channels[2]);
        s.soundsInUse = sounds->GetSoundCount();
    }
    ProcessMemory(s.memoryMb, s.peakMemoryMb);
    MEMORYSTATUSEX memory{};
    // The structure's size must be set before the call, or the call fails.
    memory.dwLength = sizeof memory;
    if (GlobalMemoryStatusEx(&memory))
        s.freeMemoryMb = static_cast<int>(memory.ullAvailPhys / (1024 * 1024));
    return s;
}

// Redraws the overlay image: white lines on a dark blue box.
void RenderOverlayImage(LarkAppBase& app, DevState& state) {
    if (!state.font)
        state.font.reset(new SysFont("Tahoma", 8, false, false, false));
    const int advance = state.font->GetHeight() + 4;
    int width = 0;
    for (const std::string& line : state.lines)
        width = std::max(width, state.font->StringWidth(platform::wide_from_cp1251(line)));
    // The text starts 2 pixels from the left, which leaves 6 on the right of the longest line.
    width += 8;
    // At least one line is reckoned, so an empty list still gives a valid image. Nine lines with a
    // font height of 13 give 9 * 17 + 2 = 155 pixels.
    const int height = std::max<int>(1, static_cast<int>(state.lines.size())) * advance + 2;
    if (!state.image)
        state.image.reset(new MemoryImage(&app));
    state.image->Create(width, height);
    Graphics g(state.image.get());
    g.SetColor(Color(0, 0, 80));
    g.FillRect(0, 0, width, height);
    g.SetFont(state.font);
    g.SetColor(Color(255, 255, 255));
    int y = 2;
    for (const std::string& line : state.lines) {
        // y is the top of the line; the ascent moves it down to the baseline at which the text is
        // drawn.
        g.DrawString(platform::wide_from_cp1251(line), 2, y + state.font->GetAscent());
        y += advance;
    }
}

}  // namespace

// Counts a frame on each call in the statistics kind but rebuilds the image at most about once a
// second, unless a restart is pending or no image exists. DrawOverlay then shows the stored image.
void RefreshOverlay(LarkAppBase& app) {
    DevState& state = GetDevState(app);
    if (!state.overlayOn)
        return;
    const double now = static_cast<double>(timeGetTime());
    if (state.overlayKind == 1) {
        WidgetManager* wm = app.GetWidgetManager();
        char line[32];
        std::snprintf(line, sizeof line, "%d,%d", wm ? wm->mLastMouseX : 0, wm ? wm->mLastMouseY : 0);
        // The image is rebuilt only when the text differs, so a resting mouse costs no redraw. The
        // line count also catches the statistics lines left from the other kind.
        if (state.lines.size() != 1 || state.lines[0] != line || !state.image) {
            state.lines.assign(1, line);
            RenderOverlayImage(app, state);
        }
        return;
    }
    ++state.frames;
    if (!state.restartFrameCounter && now - state.refreshedAt < 1000 && state.image)
        return;
    // The real interval is used, not a nominal second: 90 frames in 1500 ms give 60. A restart or
    // an empty interval gives 0, which also avoids dividing by zero.
    const double seconds = (now - state.refreshedAt) / 1000.0;
    const int fps =
        state.restartFrameCounter || seconds <= 0 ? 0 : static_cast<int>(std::lround(state.frames / seconds));
    state.restartFrameCounter = false;
    state.refreshedAt = now;
    state.frames = 0;
    state.lines = OverlayLines(CollectFrameStats(app, fps));
    RenderOverlayImage(app, state);
}

void DrawOverlay(LarkAppBase& app, Graphics& g) {
    DevState& state = GetDevState(app);
    if (!state.overlayOn || !state.image)
        return;
    // Anchored to the bottom right corner with a 10 pixel margin: on a logical width of 800, an
    // image 150 wide starts at x = 640.
    g.DrawImage(state.image.get(), app.GetLogicalWidth() - state.image->GetWidth() - 10,
                app.GetLogicalHeight() - state.image->GetHeight() - 10);
}

// The handlers keep a reference to the application, so it must outlive them.
void InstallDevKeys(LarkAppBase& app) {
    app.SetDebugKeyHandler([&app](int key) { return DebugKeyDown(app, key); });
    app.SetFrameOverlay([&app] { RefreshOverlay(app); }, [&app](Graphics& g) { DrawOverlay(app, g); });
}

}  // namespace Lark

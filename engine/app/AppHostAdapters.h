// The application object's side of the hooks other libraries leave for it: fonts ask it for
// layer images and error boxes, the crash catcher for its information and windows, the HTTP
// transfer for the demo, the engine's resource description for sounds. Each adapter forwards to
// the application; LarkAppBase installs them in its constructor and removes them (only where
// they are still its own) in its destructor.
#pragma once

#include <boost/shared_ptr.hpp>

#include <string>

#include "base/util/Buffer.h"
#include "base/util/CrashCatcher.h"
#include "base/util/HTTPTransfer.h"
#include "engine/font/FontHost.h"
#include "engine/resources/ResourceHooks.h"

namespace Lark {

class LarkAppBase;
class MemoryImage;

class AppHostAdapters {
public:
    explicit AppHostAdapters(LarkAppBase& app);
    ~AppHostAdapters();
    AppHostAdapters(const AppHostAdapters&) = delete;
    AppHostAdapters& operator=(const AppHostAdapters&) = delete;

    // Installs every adapter as its library's process-wide host.
    void Install();
    // Removes those still installed.
    void Remove();

    class Fonts : public FontHost {
    public:
        explicit Fonts(LarkAppBase& app) : mApp(app) {}
        boost::shared_ptr<MemoryImage> GetImage(const std::string& path) override;
        void ShowErrorMessage(const std::string& text) override;

    private:
        LarkAppBase& mApp;
    };

    class Crashes : public CrashHost {
    public:
        explicit Crashes(LarkAppBase& app) : mApp(app) {}
        void OnCrash() override;
        std::string GetCrashInfo() override;
        void CopyToClipboard(const std::string& text) override;
        bool SaveDemoForCrash(std::string& demoFile) override;
        void ShowErrorWindow(const std::string& title, const std::string& text,
                             const std::string& demoFile) override;

    private:
        LarkAppBase& mApp;
    };

    class HttpDemo : public HTTPDemoHost {
    public:
        explicit HttpDemo(LarkAppBase& app) : mApp(app) {}
        bool IsPlayingDemo() const override;
        bool IsRecordingDemo() const override;
        bool PrepareNextDemoCommand(int& longCommandNumber) override;
        void ConsumeDemoCommand() override;
        void WriteDemoTiming() override;
        Buffer& DemoBuffer() override;

    private:
        LarkAppBase& mApp;
        Buffer mSpare;
    };

    class Sounds : public ResourceSoundHost {
    public:
        explicit Sounds(LarkAppBase& app) : mApp(app) {}
        int GetFreeSoundId() override;
        bool LoadSoundFileAt(int id, const std::string& path) override;
        void SetBaseVolume(int id, double volume) override;
        void SetBasePan(int id, int pan) override;
        void ReleaseSound(int id) override;

    private:
        LarkAppBase& mApp;
    };

    Fonts mFonts;
    Crashes mCrashes;
    HttpDemo mHttpDemo;
    Sounds mSounds;
    bool mInstalled = false;
};

}  // namespace Lark

// The application object's settings: the music and sound volumes with their mutes, the registry
// values it keeps, and the command line with the numbered demos it names.
#include "engine/app/LarkAppBase.h"

#include "base/foundation/log.h"
#include "base/util/Utilities.h"
#include "engine/app/DemoHooks.h"
#include "engine/app/internal.h"
#include "engine/media/MusicInterface.h"
#include "engine/media/SoundManager.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace Lark {

namespace {

// Widens char by char without decoding, which is exact for ASCII text such as parameter names.
std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

ostra::LogChannel& SettingsLog() {
    static ostra::LogChannel channel("Lark.Settings", ostra::kLogWarningFlag, 0);
    return channel;
}

}  // namespace

// ---- Volumes --------------------------------------------------------------------------------

void LarkAppBase::SetMusicVolume(double volume) {
    // The wanted volume is stored even while muted and only the music interface gets 0, so Unmute
    // can bring the same volume back.
    mMusicVolume = volume;
    if (mMusicInterface)
        mMusicInterface->SetMasterVolume(mMuteCount > 0 ? 0.0 : volume);
}

void LarkAppBase::SetSfxVolume(double volume) {
    mSfxVolume = volume;
    if (mSoundManager)
        mSoundManager->SetVolume(mMuteCount > 0 ? 0.0 : volume);
}

// Mutes nest: two calls need two Unmute calls before sound returns. Automatic mutes are also
// counted apart, so that WriteToRegistry can leave them out of the saved state.
void LarkAppBase::Mute(bool automatic) {
    ++mMuteCount;
    if (automatic)
        ++mAutoMuteCount;
    // Setting each volume to itself changes no setting; it sends 0 or the stored volume on,
    // according to the new count.
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

void LarkAppBase::Unmute(bool automatic) {
    // An Unmute without a matching Mute leaves the count at 0, so it cannot cancel a later Mute.
    if (mMuteCount > 0) {
        --mMuteCount;
        if (automatic && mAutoMuteCount > 0)
            --mAutoMuteCount;
    }
    SetMusicVolume(mMusicVolume);
    SetSfxVolume(mSfxVolume);
}

void LarkAppBase::ToggleVolumes() {
    // With volume 0.85 the first call saves 0.85 and returns 0; the next returns 0.85 and clears
    // the saved value. A volume of 0 with nothing saved stays 0. Music and sound each go through
    // this on their own.
    auto toggle = [](double volume, double& saved) {
        if (volume != 0) {
            saved = volume;
            return 0.0;
        }
        const double back = saved;
        saved = 0;
        return back;
    };
    SetMusicVolume(toggle(mMusicVolume, mSavedMusicVolume));
    SetSfxVolume(toggle(mSfxVolume, mSavedSfxVolume));
}

// ---- Registry -------------------------------------------------------------------------------

bool LarkAppBase::RegistryKeyPath(const std::string& name, std::string* key, std::string* value) const {
    // Without a registry key no value has a place, so both reads and writes fail here before they
    // reach the registry or a demo.
    if (mRegKey.empty())
        return false;
    *key = "SOFTWARE\\" + mRegKey;
    // The part before the last backslash becomes a subkey: "Test3D\RuntimeError" gives the key
    // SOFTWARE\<mRegKey>\Test3D and the value name RuntimeError.
    size_t cut = name.rfind('\\');
    if (cut == std::string::npos) {
        *value = name;
    } else {
        // Appended in place: a literal joined to a temporary string draws a false overlap warning
        // from the optimiser.
        key->append("\\").append(name, 0, cut);
        *value = name.substr(cut + 1);
    }
    return true;
}

bool LarkAppBase::RegistryWrite(const std::string& name, DWORD type, const void* data, DWORD length) {
    std::string key, value;
    if (!RegistryKeyPath(name, &key, &value))
        return false;
    if (Playing()) {
        // The recorded run's answer; the machine's registry is left alone.
        if (mQuittingByClose || !mDemo)
            return true;
        return mDemo->PlayRegistryWrite();
    }
    HKEY h = nullptr;
    // Opens the key or creates it with its missing parents, so a first run needs no setup.
    bool ok = RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                              nullptr) == ERROR_SUCCESS;
    if (ok) {
        ok = RegSetValueExA(h, value.c_str(), 0, type, static_cast<const BYTE*>(data), length) ==
             ERROR_SUCCESS;
        RegCloseKey(h);
    }
    // The result is recorded after the real call, failures included, so that playback can give the
    // caller the same answer.
    if (mDemo && Recording())
        mDemo->RecordRegistryWrite(ok);
    return ok;
}

bool LarkAppBase::RegistryWriteString(const std::string& name, const std::string& text) {
    return RegistryWrite(name, REG_SZ, text.data(), static_cast<DWORD>(text.size()));
}

void LarkAppBase::WriteRegistryString(const std::string& name, const std::string& value) {
    RegistryWriteString(name, value);
}

// On entry *length is the room in data, on success the size of the value. In playback the demo
// fills type, data and length in place of the registry.
bool LarkAppBase::RegistryRead(const std::string& name, DWORD* type, void* data, DWORD* length) {
    std::string key, value;
    if (!RegistryKeyPath(name, &key, &value))
        return false;
    if (Playing())
        return !mQuittingByClose && mDemo && mDemo->PlayRegistryRead(type, data, length);
    HKEY h = nullptr;
    bool ok = RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) == ERROR_SUCCESS;
    if (ok) {
        ok = RegQueryValueExA(h, value.c_str(), nullptr, type, static_cast<BYTE*>(data), length) ==
             ERROR_SUCCESS;
        RegCloseKey(h);
    }
    // After a failed call type and length describe no value, so 0 is recorded for both.
    if (mDemo && Recording())
        mDemo->RecordRegistryRead(ok, ok ? *type : 0, data, ok ? *length : 0);
    return ok;
}

void LarkAppBase::ReadFromRegistry() {
    // Set even when there is no key: it tells BeginRun that the settings stage was passed.
    mRegistryRead = true;
    if (mRegKey.empty())
        return;
    auto read = [this](const char* name, int* out) {
        DWORD type = 0, v = 0, len = sizeof v;
        // Only a 4-byte REG_DWORD is accepted. On anything else the caller's member is left
        // untouched, which is how the defaults survive.
        if (!RegistryRead(name, &type, &v, &len) || type != REG_DWORD || len != sizeof v) {
            ReportUnreadableRegistryValue(name);
            return false;
        }
        *out = static_cast<int>(v);
        return true;
    };
    int v = 0;
    // Volumes are kept as whole hundredths, so 85 is read as 0.85. The member is assigned
    // directly; nothing is sent to the music interface here.
    if (read("MusicVolume", &v))
        mMusicVolume = v / 100.0;
    if (read("SfxVolume", &v))
        mSfxVolume = v / 100.0;
    // WriteToRegistry stores 0 or 1, so a saved mute comes back as a single one that one Unmute
    // lifts.
    if (read("Muted", &v))
        mMuteCount = v;
    if (read("PreferredX", &v))
        mPreferredX = v;
    if (read("PreferredY", &v))
        mPreferredY = v;
    if (read("CustomCursors", &v)) {
        mCustomCursors = v != 0;
        EnforceCursor();
    }
    if (read("WaitForVSync", &v))
        mWaitForVSync = v != 0;
    // The value itself is not used, but the call still goes through RegistryRead and so is among
    // those a demo records and plays.
    read("InProgress", &v);
}

void LarkAppBase::ReportUnreadableRegistryValue(const std::string& name) {
    std::string key, value;
    if (Playing() || !RegistryKeyPath(name, &key, &value))
        return;  // a demo's values are the recorded run's
    // Asks the registry directly and not through RegistryRead, so this extra lookup adds no entry
    // to a demo being recorded.
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return;
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size only, which tells a missing value from one of the
    // wrong kind.
    const bool there = RegQueryValueExA(h, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    if (!there)
        return;  // not kept yet: the default is the value
    SettingsLog().record() << "The registry value \"" << value << "\" in "
                           << platform::registry_values_file(key) << " is not a number of 4 bytes (type "
                           << type << ", " << size << " bytes): the setting keeps its default" << std::endl;
}

void LarkAppBase::BeginRun() {
    if (mRunBegun)
        return;
    mRunBegun = true;
    // Written once the start is over, so that a start that fails leaves the registry as it was.
    if (mRegistryRead && !mScreensaver) {
        // WriteToRegistry sets this back to 0, so a 1 found later means a run that did not get
        // that far.
        DWORD one = 1;
        RegistryWrite("InProgress", REG_DWORD, &one, sizeof one);
    }
}

void LarkAppBase::WriteToRegistry() {
    auto write = [this](const char* name, int value) {
        // Negative positions survive the unsigned type: -5 is stored as 0xFFFFFFFB and cast back
        // to -5 on reading.
        DWORD v = static_cast<DWORD>(value);
        RegistryWrite(name, REG_DWORD, &v, sizeof v);
    };
    write("MusicVolume", static_cast<int>(mMusicVolume * 100));
    write("SfxVolume", static_cast<int>(mSfxVolume * 100));
    // One user mute plus one automatic gives 2 - 1 = 1 and is saved as muted; an automatic mute
    // alone gives 1 - 1 = 0 and is not.
    write("Muted", mMuteCount - mAutoMuteCount > 0 ? 1 : 0);
    write("PreferredX", mPreferredX);
    write("PreferredY", mPreferredY);
    write("CustomCursors", mCustomCursors ? 1 : 0);
    write("InProgress", 0);
    write("WaitForVSync", mWaitForVSync ? 1 : 0);
}

// ---- Command line ---------------------------------------------------------------------------

void LarkAppBase::ParseCommandLine() {
    // The process command line, each argument with spaces quoted again.
    std::string text;
    // Linux separates the arguments in this file with zero bytes. If it cannot be opened, the text
    // stays empty and no parameter is handled.
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        std::string arg;
        int c;
        auto add = [&] {
            if (!text.empty())
                text += ' ';
            text += arg.find(' ') != std::string::npos ? '"' + arg + '"' : arg;
            arg.clear();
        };
        while ((c = std::fgetc(f)) != EOF) {
            if (c == 0)
                add();
            else
                arg += static_cast<char>(c);
        }
        // Takes a last argument that no zero byte closed.
        if (!arg.empty())
            add();
        std::fclose(f);
    }
    size_t i = 0;
    // Skips the program's own path, which was quoted above if it holds a space: from "/opt/my
    // game/run" -play only -play is passed on.
    if (!text.empty() && text[0] == '"') {
        size_t close = text.find('"', 1);
        if (close == std::string::npos) {
            mCommandLineParsed = true;
            return;
        }
        i = close + 1;
    }
    size_t space = text.find(' ', i);
    if (space != std::string::npos)
        ParseCommandLineText(text.substr(space + 1));
    mCommandLineParsed = true;
}

// Splits at spaces outside quotes, and at '=' into name and value. The text -playnum=2
// "-demofile=my run.dmo" gives (-playnum, 2) and (-demofile, my run.dmo). A closing quote ends its
// parameter at once.
void LarkAppBase::ParseCommandLineText(const std::string& text) {
    std::string name, value;
    bool inQuotes = false, afterEquals = false;
    auto flush = [&] {
        // An empty name is skipped, which covers repeated spaces and the space after a closing
        // quote.
        if (!name.empty())
            HandleCommandLineParam(name, value);
        name.clear();
        value.clear();
        afterEquals = false;
    };
    for (char c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            if (!inQuotes)
                flush();
        } else if (c == ' ' && !inQuotes) {
            flush();
        } else if (c == '=') {
            afterEquals = true;
        } else if (afterEquals) {
            value += c;
        } else {
            name += c;
        }
    }
    // The last parameter has no space after it to end it.
    flush();
}

std::string LarkAppBase::InAppDataFolder(const std::string& path) {
    // Joined without a separator, so the folder's text must end in one.
    return IsRelativeDemoPath(path) ? GetAppDataFolder() + path : path;
}

// Returns the highest number in use, not a free one, and 0 when there is none; callers add or
// subtract from it.
int LarkAppBase::NextDemoNumber(const std::string& prefix, int keep, bool deleteOldest) {
    std::vector<int> numbers;
    std::error_code ec;
    // The numbered demos are counted where they are written.
    const std::string folder = GetAppDataFolder().empty() ? std::string(".") : GetAppDataFolder();
    // With ec a folder that cannot be opened gives an empty loop instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(platform::resolve_path(folder), ec)) {
        std::string file = entry.path().filename().string();
        // Demands at least one character between prefix and extension, which also keeps the
        // comparisons below within the name.
        if (file.size() <= prefix.size() + 4 || file.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (file.compare(file.size() - 4, 4, ".dmo") != 0)
            continue;
        std::string digits = file.substr(prefix.size(), file.size() - prefix.size() - 4);
        // Nine digits at most, so the number fits an int.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            digits.size() > 9)
            continue;
        numbers.push_back(std::atoi(digits.c_str()));
    }
    if (numbers.empty())
        return 0;
    std::sort(numbers.begin(), numbers.end());
    // Makes room for the demo about to be written: with keep 5 and five files, 4 < 5 removes the
    // lowest number. One call removes at most one file.
    if (deleteOldest && keep - 1 < static_cast<int>(numbers.size())) {
        std::filesystem::remove(
            platform::resolve_path(InAppDataFolder(prefix + std::to_string(numbers.front()) + ".dmo")), ec);
    }
    return numbers.back();
}

bool LarkAppBase::HandleCommandLineParam(const std::string& name, const std::string& value) {
    if (name == "-play") {
        // Playing and recording exclude each other, so the later parameter on the line wins.
        mPlaying = true;
        mRecording = false;
    } else if (name == "-playnum") {
        mPlaying = true;
        mRecording = false;
        // Counts back from the newest demo: with 7 the highest, -playnum=3 gives k = 2 and plays
        // number 5. A missing value or 0 plays the newest.
        int k = std::max(std::atoi(value.c_str()) - 1, 0);
        mDemoFileName =
            InAppDataFolder(mDemoPrefix + std::to_string(NextDemoNumber(mDemoPrefix, 0, false) - k) + ".dmo");
    } else if (name == "-record") {
        mRecording = true;
        mPlaying = false;
    } else if (name == "-recnum") {
        mRecording = true;
        mPlaying = false;
        int keep = std::atoi(value.c_str());
        if (keep <= 0)
            keep = 5;
        // With demos 3 to 7 and keep 5, number 3 is deleted and 8 is recorded.
        mDemoFileName = InAppDataFolder(mDemoPrefix +
                                        std::to_string(NextDemoNumber(mDemoPrefix, keep, true) + 1) + ".dmo");
    } else if (name == "-demofile") {
        // A relative name is the user's, typed where the program was started (the program
        // itself works in its game's folder by then).
        mDemoFileName = IsRelativeDemoPath(value) ? platform::from_start_folder(value) : value;
    } else if (name == "-crash") {
        std::abort();
    } else if (name == "-screensaver") {
        mScreensaver = true;
    } else if (name == "-changedir") {
        mChangeDir = platform::from_start_folder(value);
    } else if (!HandleUnknownParam(name, value)) {
        std::wstring text = L"Invalid command line parameter: " + Widen(name);
        MessageBoxW(nullptr, text.c_str(), L"FATAL ERROR", MB_ICONERROR);
        // A refused command line is a failure, not a normal end.
        std::exit(detail::kExitBadCommandLine);
    }
    return true;
}

// Accepts nothing; false makes HandleCommandLineParam show its message and exit, while true would
// let the parameter pass.
bool LarkAppBase::HandleUnknownParam(const std::string&, const std::string&) {
    return false;
}

}  // namespace Lark

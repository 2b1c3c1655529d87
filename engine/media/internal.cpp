/*
 * Reads whole files through the pack layer, resolves a library's exports by name at run time, and
 * reads or sets a mixer's wave-out volume. The two classes take their handles in the constructor
 * and give them back in the destructor. A failed step is recorded in members instead of thrown, so
 * a user has to test ok() or the results of Get and Set.
 */
#include "engine/media/internal.h"

#include <cstdio>

#include "base/pak/PakInterface.h"
#include "platform/modules.h"
#include "platform/sound.h"

namespace Lark::detail {

ostra::LogChannel gMediaLog("Lark.Media", ostra::kLogErrorFlag, 0);

bool ReadPackFile(const std::string& path, std::vector<std::uint8_t>& out) {
    packlib::PakFile* file = packlib::pak_fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // A failed seek or tell leaves size at -1, which stops the chain before a negative length
    // could become a huge resize.
    bool ok = packlib::pak_fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? packlib::pak_ftell(file) : -1;
    ok = ok && size >= 0 && packlib::pak_fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(static_cast<std::size_t>(size));
        // An empty file succeeds without a read. After a short read the result is false, but `out`
        // already has the full size.
        ok = size == 0 || packlib::pak_fread(out.data(), 1, out.size(), file) == out.size();
    }
    packlib::pak_fclose(file);
    return ok;
}

LibraryTable::LibraryTable(const std::string& library, const std::vector<Export>& exports) {
    mModule = LoadLibraryA(library.c_str());
    if (!mModule)
        return;
    mExports.reserve(exports.size());
    for (const Export& e : exports) {
        FARPROC address = GetProcAddress(mModule, e.name);
        if (!address && e.required && mMissing.empty())
            mMissing = e.name;
        // An absent export is stored as null too, so that at(i) still matches entry i of the list.
        mExports.push_back(address);
    }
}

LibraryTable::~LibraryTable() {
    if (mModule)
        FreeLibrary(mModule);
}

namespace {

// The result keeps a pointer to `value`, so `value` must outlive the mixer call that uses it.
MIXERCONTROLDETAILS details_of(DWORD control, MIXERCONTROLDETAILS_UNSIGNED& value) {
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof(details);
    details.dwControlID = control;
    details.cChannels = 1;
    details.cMultipleItems = 0;
    details.cbDetails = sizeof(value);
    details.paDetails = &value;
    return details;
}

}  // namespace

WaveOutVolume::WaveOutVolume() {
    if (mixerOpen(&mMixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
        mMixer = nullptr;
        return;
    }
    MIXERCAPSA caps{};
    if (mixerGetDevCapsA(0, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
        return;
    MIXERLINEA line{};
    line.cbStruct = sizeof(line);
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    const auto object = reinterpret_cast<HMIXEROBJ>(mMixer);
    if (mixerGetLineInfoA(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) !=
        MMSYSERR_NOERROR)
        return;
    MIXERCONTROLA control{};
    control.cbStruct = sizeof(control);
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof(controls);
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof(control);
    controls.pamxctrl = &control;
    if (mixerGetLineControlsA(object, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
        MMSYSERR_NOERROR)
        return;
    // Only a complete lookup gets this far. After an earlier return the mixer may be open for the
    // destructor to close, while mReady stays false and makes Get and Set fail.
    mControl = control.dwControlID;
    mReady = true;
}

WaveOutVolume::~WaveOutVolume() {
    if (mMixer)
        mixerClose(mMixer);
}

bool WaveOutVolume::Get(DWORD& value) {
    MIXERCONTROLDETAILS_UNSIGNED v{};
    MIXERCONTROLDETAILS details = details_of(mControl, v);
    if (!mReady ||
        mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(mMixer), &details,
                                MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return false;
    value = v.dwValue;
    return true;
}

bool WaveOutVolume::Set(DWORD value) {
    MIXERCONTROLDETAILS_UNSIGNED v{value};
    MIXERCONTROLDETAILS details = details_of(mControl, v);
    return mReady &&
           mixerSetControlDetails(reinterpret_cast<HMIXEROBJ>(mMixer), &details,
                                  MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) == MMSYSERR_NOERROR;
}

}  // namespace Lark::detail

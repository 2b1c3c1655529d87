/*
 * Plays music through a library whose functions are looked up by name at run time. The first half
 * turns the library's exports into typed function pointers and shares one such table among its
 * users. The second half keeps a map from track id to a loaded module or stream, plus a fade
 * record, and turns each request into calls on the track's handle. Volume changes go through the
 * fade record first and then to the library by ApplyVolume, and Update must be called for fades to
 * advance. When the library cannot be used, mBass stays null, no track can be loaded and the
 * requests do nothing.
 */
#include "engine/media/BassMusicInterface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/foundation/log.h"
#include "base/pak/PakInterface.h"
#include "base/util/StringHelpers.h"
#include "engine/media/internal.h"
#include "platform/files.h"

namespace {

// The exports in the order they are resolved, and whether each is required.
const std::vector<Lark::detail::LibraryTable::Export>& bass_exports() {
    // The position of a name here is its index in the LibraryTable built from this list, so
    // index_of and the table must use the same list. Exports marked false may be absent; their
    // pointers are then null and need a check before use.
    static const std::vector<Lark::detail::LibraryTable::Export> exports = {
        {"BASS_Init", true},
        {"BASS_Free", true},
        {"BASS_Stop", true},
        {"BASS_Start", true},
        {"BASS_SetGlobalVolumes", false},
        {"BASS_SetVolume", false},
        {"BASS_SetConfig", false},
        {"BASS_GetConfig", false},
        {"BASS_GetVolume", true},
        {"BASS_GetInfo", true},
        {"BASS_GetVersion", true},
        {"BASS_ChannelStop", true},
        {"BASS_ChannelPlay", true},
        {"BASS_ChannelPause", true},
        {"BASS_ChannelSetAttributes", true},
        {"BASS_ChannelGetAttributes", true},
        {"BASS_ChannelSetPosition", true},
        {"BASS_ChannelGetPosition", true},
        {"BASS_ChannelIsActive", true},
        {"BASS_ChannelSetFlags", true},
        {"BASS_ChannelSlideAttributes", true},
        {"BASS_ChannelIsSliding", true},
        {"BASS_ChannelGetLevel", true},
        {"BASS_ChannelSetSync", true},
        {"BASS_ChannelRemoveSync", true},
        {"BASS_ChannelGetData", true},
        {"BASS_FXSetParameters", true},
        {"BASS_FXGetParameters", true},
        {"BASS_ChannelSetFX", true},
        {"BASS_ChannelRemoveFX", true},
        {"BASS_MusicLoad", true},
        {"BASS_MusicFree", true},
        {"BASS_MusicGetAttribute", true},
        {"BASS_MusicSetAttribute", true},
        {"BASS_StreamCreateFile", true},
        {"BASS_StreamFree", true},
        {"BASS_MusicGetOrders", true},
        {"BASS_MusicGetOrderPosition", true},
        {"BASS_SampleLoad", true},
        {"BASS_SampleFree", true},
        {"BASS_SampleSetInfo", true},
        {"BASS_SampleGetInfo", true},
        {"BASS_SampleGetChannel", true},
        {"BASS_SampleStop", true},
        {"BASS_ErrorGetCode", true},
        {"BASS_PluginLoad", false},
        {"BASS_ChannelGetLength", false},
        {"BASS_ChannelPreBuf", false},
    };
    return exports;
}

// A linear search, run while the table is being set up. An unknown name gives the list's size, one
// past the last valid index, so each name passed to bind must also stand in bass_exports.
std::size_t index_of(const char* name) {
    const auto& exports = bass_exports();
    for (std::size_t i = 0; i < exports.size(); ++i) {
        if (std::string(exports[i].name) == name)
            return i;
    }
    return exports.size();
}

template <typename Function>
void bind(Function& target, const Lark::detail::LibraryTable& table, const char* name) {
    // The cast takes its signature from the target's declared type. Nothing compares that type
    // with the real export, so the declaration in the header has to match the library.
    target = reinterpret_cast<Function>(table.at(index_of(name)));
}

}  // namespace

// Each early return leaves the function pointers null. IsLoaded and IsUsable tell the outcomes
// apart: a library that did not load leaves mProblem empty, while a loaded one that lacks
// something needed has the reason in it.
BASS_INSTANCE::BASS_INSTANCE(const std::string& library) {
    mTable = std::make_unique<Lark::detail::LibraryTable>(library, bass_exports());
    if (!mTable->loaded())
        return;
    if (!mTable->ok()) {
        mProblem = "\"" + mTable->MissingExport() + "\" function not found in bass.dll";
        return;
    }
    // Both volume functions are optional in the list because either one is enough; only the
    // absence of both makes the table unusable.
    if (!mTable->at(index_of("BASS_SetGlobalVolumes")) && !mTable->at(index_of("BASS_SetVolume"))) {
        mProblem = "Neither BASS_SetGlobalVolumes or BASS_SetVolume found in bass.dll";
        return;
    }
    mNewer = mTable->at(index_of("BASS_SetConfig")) != nullptr;
    // BASS_Init, like BASS_MusicLoad below, is bound twice to one address under two signatures.
    // Callers must choose by IsNewer, because calling the form that does not fit passes the wrong
    // arguments.
    bind(Init, *mTable, "BASS_Init");
    bind(InitOlder, *mTable, "BASS_Init");
    bind(Free, *mTable, "BASS_Free");
    bind(Stop, *mTable, "BASS_Stop");
    bind(Start, *mTable, "BASS_Start");
    bind(SetGlobalVolumes, *mTable, "BASS_SetGlobalVolumes");
    bind(SetConfig, *mTable, "BASS_SetConfig");
    bind(ChannelStop, *mTable, "BASS_ChannelStop");
    bind(ChannelPlay, *mTable, "BASS_ChannelPlay");
    bind(ChannelPause, *mTable, "BASS_ChannelPause");
    bind(ChannelSetAttributes, *mTable, "BASS_ChannelSetAttributes");
    bind(ChannelSetPosition, *mTable, "BASS_ChannelSetPosition");
    bind(ChannelIsActive, *mTable, "BASS_ChannelIsActive");
    bind(ChannelSetFlags, *mTable, "BASS_ChannelSetFlags");
    bind(MusicLoad, *mTable, "BASS_MusicLoad");
    bind(MusicLoadOlder, *mTable, "BASS_MusicLoad");
    bind(MusicFree, *mTable, "BASS_MusicFree");
    bind(MusicSetAttribute, *mTable, "BASS_MusicSetAttribute");
    bind(StreamCreateFile, *mTable, "BASS_StreamCreateFile");
    bind(StreamFree, *mTable, "BASS_StreamFree");
    bind(ErrorGetCode, *mTable, "BASS_ErrorGetCode");
}

// Defined here and not in the header because the header only forward-declares LibraryTable, and
// unique_ptr needs the complete type to delete it.
BASS_INSTANCE::~BASS_INSTANCE() = default;

bool BASS_INSTANCE::IsLoaded() const {
    return mTable->loaded();
}

bool BASS_INSTANCE::IsUsable() const {
    return mTable->loaded() && mProblem.empty();
}

namespace Lark {

namespace {

using detail::gMediaLog;
using detail::ReadPackFile;

detail::SharedTable<BASS_INSTANCE> gBass;

// What the library's error code of a track that does not load says of the file.
std::string music_problem(int code) {
    switch (code) {
        case BASS_ERROR_FILEFORM:
            return "damaged, cut short or of a kind the music cannot play";
        case BASS_ERROR_FILEOPEN:
            return "it cannot be opened";
        default:
            return "error " + std::to_string(code) + " of the music library";
    }
}

// Cuts toward zero instead of rounding: 0.5 gives 50, but 0.29 gives 28, since 0.29 * 100 is
// slightly under 29 in floating point. Negative input stays negative, so callers that convert to
// DWORD clamp at 0 first.
int percent(double volume) {
    return static_cast<int>(std::trunc(volume * 100.0));
}

}  // namespace

// The factory returns null for both kinds of failure and drops the instance it made, so a caller
// gets either a table with its required functions bound or null, and needs no further check.
BASS_INSTANCE* AcquireSharedBass() {
    return gBass.Acquire([]() -> std::unique_ptr<BASS_INSTANCE> {
        auto instance = std::make_unique<BASS_INSTANCE>(".\\bass.dll");
        if (!instance->IsLoaded()) {
            gMediaLog.record() << "Can't find bass.dll: music is off" << std::endl;
            return nullptr;
        }
        if (!instance->IsUsable()) {
            gMediaLog.record() << instance->Problem() << ": music is off" << std::endl;
            return nullptr;
        }
        return instance;
    });
}

void ReleaseSharedBass() {
    gBass.Release();
}

BassMusicInterface::BassMusicInterface(HWND window) {
    mBass = AcquireSharedBass();
    if (!mBass)
        return;
    // Opening the output must not change the player's wave-out volume.
    detail::WaveOutVolume mixer;
    // The volume is put back only if it was read. Without that condition a failed Get would lead
    // to writing the initial 0, which silences the output.
    DWORD saved = 0;
    const bool haveSaved = mixer.Get(saved);
    if (mBass->IsNewer()) {
        // The newer form takes one more argument than the older one and is given device 1, where
        // the older one is given -1. The buffer length of 2000 is in milliseconds.
        mBass->Init(1, 44100, 0, window, nullptr);
        mBass->SetConfig(BASS_CONFIG_BUFFER, 2000);
    } else {
        mBass->InitOlder(-1, 44100, 0, window);
    }
    if (haveSaved)
        mixer.Set(saved);
    mBass->Start();
    mVolumeScale = 40;
    // 516 is 0x204, the value FadeInTrack also sets for a looping module of the newer library.
    // LoadTrack passes these flags for modules; streams are created with 0.
    mLoadFlags = mBass->IsNewer() ? 516 : 4;
}

// The order matters. The output is stopped and freed while the function table is still held,
// because releasing the last user unloads the library. The track records go last, since streams
// read from the file bytes stored in them until the library has let go.
BassMusicInterface::~BassMusicInterface() {
    if (!mBass)
        return;
    mBass->Stop();
    mBass->Free();
    ReleaseSharedBass();
    mTracks.clear();
}

// Answers null both for an unknown id and when there is no library, so a caller that got a track
// may use mBass without checking it. The pointer stays valid until that track is erased, as map
// nodes do not move.
BassMusicInterface::Track* BassMusicInterface::Find(int id) {
    if (!mBass)
        return nullptr;
    auto it = mTracks.find(id);
    return it == mTracks.end() ? nullptr : &it->second;
}

// The -1 and -101 tell the library to leave frequency and pan as they are. Needs a non-null mBass,
// which callers get from Find or from their own check.
void BassMusicInterface::ApplyVolume(const Track& track) {
    mBass->ChannelSetAttributes(track.Handle(), -1, percent(track.fade.volume), -101);
}

bool BassMusicInterface::LoadTrack(int id, const std::string& path) {
    if (!mBass)
        return false;
    if (mTracks.count(id)) {
        // The track already under the id stays; loading another would only be thrown away.
        gMediaLog.record() << "music track " << id << " is in use: \"" << path << "\" is not loaded"
                           << std::endl;
        return false;
    }
    Track track;
    // The playlist comes round to a track again and again: the log has each file once, named as it
    // lies on disk.
    if (!ReadPackFile(path, track.data) || track.data.empty()) {
        const std::string name = platform::resolve_path(path);
        if (ostra::reported_files().first(name))
            gMediaLog.record() << "The music " << name
                               << (track.data.empty() && packlib::pak_file_exists(path.c_str())
                                       ? " is empty"
                                       : " is missing")
                               << ": the music goes on without it" << std::endl;
        return false;
    }
    // A dot counts as the start of an extension only if it comes after the last slash.
    // "music/Theme.OGG" gives "ogg", while "music.v2/theme" has its dot at 5 and its slash at 8,
    // so it has no extension and loads as a module.
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    const std::string extension = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                      ? ""
                                      : LowerCase(path.substr(dot + 1));
    const auto size = static_cast<DWORD>(track.data.size());
    if (extension == "wav" || extension == "ogg" || extension == "mp3") {
        track.stream = mBass->StreamCreateFile(TRUE, track.data.data(), 0, size, 0);
    } else {
        track.module = mBass->IsNewer() ? mBass->MusicLoad(TRUE, track.data.data(), 0, size, mLoadFlags, 0)
                                        : mBass->MusicLoadOlder(TRUE, track.data.data(), 0, size, mLoadFlags);
        // A module no longer needs the file's bytes once the load call returns. A stream does, so
        // the other branch keeps them.
        track.data.clear();
        track.data.shrink_to_fit();
    }
    // Zero means the load call failed and there is no handle to free. ErrorGetCode reports on the
    // latest library call, so no other one may be put between the load and the message below.
    if (track.Handle() == 0) {
        const std::string name = platform::resolve_path(path);
        if (ostra::reported_files().first(name))
            gMediaLog.record() << "The music " << name << " cannot be read ("
                               << music_problem(mBass->ErrorGetCode()) << "): the music goes on without it"
                               << std::endl;
        return false;
    }
    // The track must be moved, not copied. Moving a vector hands over its heap block, so the
    // address given to StreamCreateFile stays good; a copy would leave the stream reading freed
    // memory.
    mTracks.emplace(id, std::move(track));
    return true;
}

// Packs a module position: the low 16 bits of the offset with the order flag in the lower half,
// and all ones in the upper half. The mask keeps a negative offset from filling the bits above the
// order number. Offset 3 gives 3 plus the flag below 0xFFFFFFFF.
void BassMusicInterface::SetModulePosition(DWORD module, int offset) {
    const QWORD low = (static_cast<DWORD>(offset) & 0xFFFF) | BASS_POSITION_ORDER;
    mBass->ChannelSetPosition(module, (QWORD{0xFFFFFFFF} << 32) | low);
}

// An offset of -1 plays on without a restart, 0 restarts from the beginning, and a larger one
// restarts and then seeks. With 5000 the stream is restarted and moved to byte 5000.
void BassMusicInterface::StartStream(const Track& track, int offset, bool noLoop) {
    mBass->ChannelSetFlags(track.stream, noLoop ? 0 : BASS_SAMPLE_LOOP);
    mBass->ChannelPlay(track.stream, offset != -1 ? TRUE : FALSE);
    if (offset > 0)
        mBass->ChannelSetPosition(track.stream, static_cast<QWORD>(offset));
}

// Cancels a running fade and goes back to the volume limit, so a track that StopTrack or a fade
// left at zero is heard again. The volume is applied before playing starts, so the first sound
// already has the right level.
void BassMusicInterface::PlayTrack(int id, int offset, bool noLoop) {
    Track* track = Find(id);
    if (!track)
        return;
    track->fade.volume = track->fade.volumeLimit;
    track->fade.fadeStep = 0.0;
    track->fade.stopWhenFaded = noLoop;
    ApplyVolume(*track);
    mBass->ChannelStop(track->Handle());
    if (track->module) {
        mBass->ChannelStop(track->module);
        SetModulePosition(track->module, offset);
        // The two newer values differ only in bit 4, which makes the module loop. FadeInTrack uses
        // the same pair without 0x8000, so the two places are not interchangeable.
        if (mBass->IsNewer())
            mBass->ChannelSetFlags(track->module, noLoop ? 0x8200 : 0x8204);
        else
            mBass->ChannelSetFlags(track->module, noLoop ? 0 : BASS_SAMPLE_LOOP);
        // FALSE asks for no restart, which would throw away the position just set.
        mBass->ChannelPlay(track->module, FALSE);
    } else {
        StartStream(*track, offset, noLoop);
    }
}

// The zero volume is what GetTrackVolume then reports and where a later FadeInTrack starts. The
// limit is untouched, so PlayTrack can restore the level.
void BassMusicInterface::StopTrack(int id) {
    if (Track* track = Find(id)) {
        track->fade.volume = 0.0;
        mBass->ChannelStop(track->Handle());
    }
}

void BassMusicInterface::PauseTrack(int id) {
    if (Track* track = Find(id))
        mBass->ChannelPause(track->Handle());
}

void BassMusicInterface::ResumeTrack(int id) {
    if (Track* track = Find(id))
        mBass->ChannelPlay(track->Handle(), FALSE);
}

void BassMusicInterface::StopAllTracks() {
    if (!mBass)
        return;
    for (auto& [id, track] : mTracks) {
        track.fade.volume = 0.0;
        mBass->ChannelStop(track.Handle());
    }
}

// Frees only the library's handle. The record stays in the map with a dead handle, so the caller
// must erase it straight afterwards.
void BassMusicInterface::Free(Track& track) {
    if (track.module)
        mBass->MusicFree(track.module);
    else
        mBass->StreamFree(track.stream);
}

void BassMusicInterface::UnloadTrack(int id) {
    Track* track = Find(id);
    if (!track)
        return;
    StopTrack(id);
    Free(*track);
    mTracks.erase(id);
}

void BassMusicInterface::UnloadAllTracks() {
    if (!mBass)
        return;
    StopAllTracks();
    for (auto& [id, track] : mTracks)
        Free(track);
    mTracks.clear();
}

// Skips tracks that are not playing, so stopped ones do not become paused and are not started by
// ResumeAllTracks. That method resumes whatever is paused, including tracks paused one by one.
void BassMusicInterface::PauseAllTracks() {
    if (!mBass)
        return;
    for (auto& [id, track] : mTracks) {
        if (mBass->ChannelIsActive(track.Handle()) == BASS_ACTIVE_PLAYING)
            mBass->ChannelPause(track.Handle());
    }
}

void BassMusicInterface::ResumeAllTracks() {
    if (!mBass)
        return;
    for (auto& [id, track] : mTracks) {
        if (mBass->ChannelIsActive(track.Handle()) == BASS_ACTIVE_PAUSED)
            mBass->ChannelPlay(track.Handle(), FALSE);
    }
}

// The fade starts from the volume the track has now, not from zero: after StopTrack it rises from
// silence, while a track at 0.4 goes on from 0.4. For a module, offset -1 restarts it and leaves
// its flags as they were.
void BassMusicInterface::FadeInTrack(int id, int offset, double speed, bool noLoop) {
    Track* track = Find(id);
    if (!track)
        return;
    track->fade.fadeStep = speed;
    track->fade.stopWhenFaded = noLoop;
    mBass->ChannelStop(track->Handle());
    ApplyVolume(*track);
    if (track->module) {
        if (offset == -1) {
            mBass->ChannelPlay(track->module, TRUE);
        } else {
            mBass->ChannelStop(track->module);
            SetModulePosition(track->module, offset);
            if (mBass->IsNewer())
                mBass->ChannelSetFlags(track->module, noLoop ? 0x200 : 0x204);
            else
                mBass->ChannelSetFlags(track->module, noLoop ? 0 : BASS_SAMPLE_LOOP);
            mBass->ChannelPlay(track->module, FALSE);
        }
    } else {
        StartStream(*track, offset, noLoop);
    }
}

void BassMusicInterface::FadeOutTrack(int id, bool stopWhenFaded, double speed) {
    if (Track* track = Find(id))
        track->fade.FadeOut(stopWhenFaded, speed);
}

// Needs no check for the library: without one LoadTrack refuses, so the map is empty.
void BassMusicInterface::FadeOutAllTracks(bool stopWhenFaded, double speed) {
    for (auto& [id, track] : mTracks)
        track.fade.FadeOut(stopWhenFaded, speed);
}

void BassMusicInterface::SetTrackVolume(int id, double volume) {
    if (Track* track = Find(id)) {
        track->fade.volume = volume;
        ApplyVolume(*track);
    }
}

// A lower limit pulls the volume down at once, but a higher one does not raise it. From volume
// 0.8, a limit of 0.5 gives 0.5, and a later limit of 1.0 leaves it at 0.5.
void BassMusicInterface::SetTrackVolumeLimit(int id, double volume) {
    if (Track* track = Find(id)) {
        track->fade.volumeLimit = volume;
        track->fade.volume = std::min(volume, track->fade.volume);
        ApplyVolume(*track);
    }
}

double BassMusicInterface::GetTrackVolume(int id) {
    const Track* track = Find(id);
    return track ? track->fade.volume : 0.0;
}

bool BassMusicInterface::IsTrackPlaying(int id) {
    const Track* track = Find(id);
    return track && mBass->ChannelIsActive(track->Handle()) == BASS_ACTIVE_PLAYING;
}

// The newer library takes a percentage for modules and streams separately, the older one a value
// scaled by mVolumeScale: 0.5 gives 50 or 20. The clamp keeps a negative percentage from turning
// into a huge DWORD.
void BassMusicInterface::SetMasterVolume(double volume) {
    if (!mBass)
        return;
    if (mBass->IsNewer()) {
        mBass->SetConfig(BASS_CONFIG_GVOL_MUSIC, static_cast<DWORD>(std::max(0, percent(volume))));
        mBass->SetConfig(BASS_CONFIG_GVOL_STREAM, static_cast<DWORD>(std::max(0, percent(volume))));
    } else if (mBass->SetGlobalVolumes) {
        const int a = static_cast<int>(std::trunc(mVolumeScale * volume));
        mBass->SetGlobalVolumes(a, a, a);
    }
}

void BassMusicInterface::SetTrackAmplification(int id, double factor) {
    if (Track* track = Find(id))
        mBass->MusicSetAttribute(track->Handle(), BASS_MUSIC_ATTRIB_AMPLIFY,
                                 static_cast<DWORD>(std::max(0, percent(factor))));
}

// StepMusicFades walks the tracks and calls back here for the library's part: the first function
// stops a track, the second sends its new volume.
void BassMusicInterface::Update() {
    if (!mBass)
        return;
    StepMusicFades(
        mTracks, [this](int, const Track& track) { mBass->ChannelStop(track.Handle()); },
        [this](int, const Track& track) { ApplyVolume(track); });
}

}  // namespace Lark

/*
 * Does nothing and answers false or 0.0 for every music call, and computes the fade step for the
 * library back-ends. A method that a back-end does not override ends up in these empty bodies.
 */
#include "engine/media/MusicInterface.h"

namespace Lark {

bool MusicInterface::LoadTrack(int, const std::string&) {
    return false;
}
void MusicInterface::PlayTrack(int, int, bool) {}
void MusicInterface::StopTrack(int) {}
void MusicInterface::PauseTrack(int) {}
void MusicInterface::ResumeTrack(int) {}
void MusicInterface::StopAllTracks() {}
void MusicInterface::UnloadTrack(int) {}
void MusicInterface::UnloadAllTracks() {}
void MusicInterface::PauseAllTracks() {}
void MusicInterface::ResumeAllTracks() {}
void MusicInterface::FadeInTrack(int, int, double, bool) {}
void MusicInterface::FadeOutTrack(int, bool, double) {}
void MusicInterface::FadeOutAllTracks(bool, double) {}
void MusicInterface::SetTrackVolume(int, double) {}
void MusicInterface::SetTrackVolumeLimit(int, double) {}
double MusicInterface::GetTrackVolume(int) {
    return 0.0;
}
bool MusicInterface::IsTrackPlaying(int) {
    return false;
}
void MusicInterface::SetMasterVolume(double) {}
void MusicInterface::SetTrackAmplification(int, double) {}
void MusicInterface::Update() {}

bool MusicFade::Step(bool& stopped) {
    stopped = false;
    // A step of 0 means no fade, and false spares the caller from sending an unchanged volume.
    if (fadeStep == 0.0)
        return false;
    volume += fadeStep;
    // The tests are strict, so landing exactly on an end takes one more step to finish: fading out
    // by 0.25 from 0.25 gives 0.0, then -0.25, which is set to 0.0 and reports the stop.
    if (volume > volumeLimit) {
        volume = volumeLimit;
        fadeStep = 0.0;
    } else if (volume < 0.0) {
        volume = 0.0;
        fadeStep = 0.0;
        stopped = stopWhenFaded;
    }
    return true;
}

}  // namespace Lark

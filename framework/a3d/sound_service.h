// What the animations need of the sound layer: loading a sound by name, playing, moving,
// fading and stopping instances, and the engine's random numbers that pick sound variants. The
// application core installs the real service; until then the default one loads nothing and
// plays nothing (every handle it gives is 0, on which every operation does nothing).
#pragma once

#include <memory>
#include <string>

namespace ostra::lark::a3d {

// A loaded sound: its id (-1 when it could not be loaded) and whatever keeps it loaded.
struct LoadedSound {
    int id = -1;
    std::shared_ptr<void> keep;
};

class SoundService {
public:
    virtual ~SoundService();
    // The sound of the name (without extension); with placeholder set, a missing sound may be
    // created silent by the sound layer.
    virtual LoadedSound load(const std::string& name, bool placeholder);
    // A new playing instance; 0 when none could be made.
    virtual int play_instance(int sound_id, bool looping);
    virtual void stop(int handle);
    virtual void set_position(int handle, double seconds);
    virtual void fade_in(int handle, double speed);
    virtual void fade_out(int handle, bool stop_at_end, double speed);
    // The sound's length in seconds.
    virtual float duration(int sound_id);
    // The engine's random generator (picks variants during updates).
    virtual int engine_random();
};

// Installs the service (null restores the default).
void set_sound_service(std::shared_ptr<SoundService> service);
SoundService& sound_service();

}  // namespace ostra::lark::a3d

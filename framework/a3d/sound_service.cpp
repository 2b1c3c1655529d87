/*
 * Keeps one process-wide sound service behind a mutex and supplies the silent default used until
 * another is installed.
 */
#include "framework/a3d/sound_service.h"

#include <mutex>

#include "platform/crt.h"

namespace ostra::lark::a3d {

namespace {
std::mutex service_lock;
// The function-local static builds the default on first use, so initialisation order across source
// files does not matter.
std::shared_ptr<SoundService>& installed() {
    static std::shared_ptr<SoundService> service = std::make_shared<SoundService>();
    return service;
}
}  // namespace

SoundService::~SoundService() = default;
LoadedSound SoundService::load(const std::string&, bool) {
    return {};
}
int SoundService::play_instance(int, bool) {
    return 0;
}
void SoundService::stop(int) {}
void SoundService::set_position(int, double) {}
void SoundService::fade_in(int, double) {}
void SoundService::fade_out(int, bool, double) {}
float SoundService::duration(int) {
    return 0.0f;
}
int SoundService::engine_random() {
    // Unlike the other defaults this one does real work, so random picks still vary without sound.
    return platform::rand();
}

void set_sound_service(std::shared_ptr<SoundService> service) {
    std::lock_guard<std::mutex> guard(service_lock);
    // Null becomes a fresh default, so the pointer is never null and sound_service can dereference
    // it unchecked.
    installed() = service ? std::move(service) : std::make_shared<SoundService>();
}

SoundService& sound_service() {
    std::lock_guard<std::mutex> guard(service_lock);
    return *installed();
}

}  // namespace ostra::lark::a3d

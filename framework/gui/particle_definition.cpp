#include "framework/gui/particle_definition.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/foundation/log.h"
#include "base/pak/PakInterface.h"
#include "platform/bytes.h"
#include "platform/files.h"

namespace ostra::lark {

namespace {

// The most particles a second a definition may ask for; more is taken as a damaged file.
constexpr int kMaxEmission = 100000;
// Larger magnitudes are taken as a damaged file: no effect of the program comes near them, and
// they would overflow the particles' positions and colours within a few steps.
constexpr float kMaxMagnitude = 1.0e6f;

float read_f32(const std::uint8_t* p) {
    const std::uint32_t bits = platform::read_le32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

const LogChannel& particle_log() {
    static LogChannel channel("ostra.particles", kLogErrorFlag | kLogWarningFlag, kLogError);
    return channel;
}

bool parse_particle_definition(const std::uint8_t* bytes, std::size_t size, ParticleEmitterInfo& info) {
    const boost::shared_ptr<Lark::Image> image = info.image;
    info = ParticleEmitterInfo();
    info.image = image;
    if (!bytes || size < kParticleDefinitionSize)
        return false;
    ParticleEmitterInfo read;
    read.image = image;
    const std::int32_t emission = static_cast<std::int32_t>(platform::read_le32(bytes + 4));
    read.emission = emission;
    float* floats[] = {&read.lifetime, &read.life_min, &read.life_max, &read.direction, &read.spread};
    for (int i = 0; i < 5; ++i)
        *floats[i] = read_f32(bytes + 8 + 4 * i);
    read.relative = bytes[28] != 0;
    float* scaled[] = {&read.speed_min,  &read.speed_max,  &read.gravity_min,    &read.gravity_max,
                       &read.radial_min, &read.radial_max, &read.tangential_min, &read.tangential_max};
    for (int i = 0; i < 8; ++i)
        *scaled[i] = read_f32(bytes + 32 + 4 * i) / 100.0f;
    float* rest[] = {
        &read.size_start,     &read.size_end,       &read.size_variation,  &read.spin_start,
        &read.spin_end,       &read.spin_variation, &read.color_start[0],  &read.color_start[1],
        &read.color_start[2], &read.color_start[3], &read.color_end[0],    &read.color_end[1],
        &read.color_end[2],   &read.color_end[3],   &read.color_variation, &read.alpha_variation};
    for (int i = 0; i < 16; ++i)
        *rest[i] = read_f32(bytes + 64 + 4 * i);
    if (emission < 0 || emission > kMaxEmission)
        return false;
    const float* all[] = {
        &read.lifetime,       &read.life_min,       &read.life_max,       &read.direction,
        &read.spread,         &read.speed_min,      &read.speed_max,      &read.gravity_min,
        &read.gravity_max,    &read.radial_min,     &read.radial_max,     &read.tangential_min,
        &read.tangential_max, &read.size_start,     &read.size_end,       &read.size_variation,
        &read.spin_start,     &read.spin_end,       &read.spin_variation, &read.color_start[0],
        &read.color_start[1], &read.color_start[2], &read.color_start[3], &read.color_end[0],
        &read.color_end[1],   &read.color_end[2],   &read.color_end[3],   &read.color_variation,
        &read.alpha_variation};
    for (const float* value : all) {
        if (!std::isfinite(*value) || std::fabs(*value) > kMaxMagnitude)
            return false;
    }
    if (read.lifetime < 0 && read.lifetime != -1.0f)
        return false;
    if (read.life_min < 0 || read.life_max < 0)
        return false;
    info = read;
    return true;
}

namespace {

// An effect is started again and again (every click, every frame of a trail): a file that cannot
// be read is logged the first time in a run only.
ReportedOnce reported;

}  // namespace

bool read_particle_definition(const std::string& file_name, ParticleEmitterInfo& info) {
    std::uint8_t bytes[kParticleDefinitionSize] = {};
    std::size_t size = 0;
    // Named as it lies on disk, so that the log says which file to mend.
    if (packlib::PakFile* file = packlib::pak_fopen(file_name.c_str(), "rb")) {
        size = packlib::pak_fread(bytes, 1, sizeof bytes, file);
        packlib::pak_fclose(file);
    } else {
        parse_particle_definition(nullptr, 0, info);
        if (reported.first(file_name))
            particle_log().record(kLogError)
                << "Particle definition file '" << platform::resolve_path(file_name) << "' cannot be opened"
                << std::endl;
        return false;
    }
    if (!parse_particle_definition(bytes, size, info)) {
        if (reported.first(file_name))
            particle_log().record(kLogError)
                << "Particle definition file '" << platform::resolve_path(file_name) << "' is damaged ("
                << size << " bytes read, " << kParticleDefinitionSize
                << " expected): the effect is left empty" << std::endl;
        return false;
    }
    return true;
}

}  // namespace ostra::lark

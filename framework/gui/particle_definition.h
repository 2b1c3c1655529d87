// The description of a particle effect and its 128-byte definition file: the emission rate and
// lifetime, the particles' life, direction, speed, accelerations, size, spin and colour ranges.
// The particle system (particles.h) copies a description into every emitter; a skin names the
// file of an effect ("psi").
//
//     ostra::lark::ParticleEmitterInfo info;
//     if (!ostra::lark::read_particle_definition("data/particles/click.psi", info)) ...  // empty effect
//
// A definition file that is missing, short or damaged gives an empty description (one log record),
// never a read past its 128 bytes. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

namespace Lark {
class Image;
}

namespace ostra {
class LogChannel;
}

namespace ostra::lark {

// The effect description, copied into every emitter.
struct ParticleEmitterInfo {
    boost::shared_ptr<Lark::Image> image;
    int emission = 0;    // particles per second
    float lifetime = 0;  // seconds of emission; -1 endless
    float life_min = 0, life_max = 0;
    float direction = 0, spread = 0;     // radians
    bool relative = false;               // the direction turns with the emitter's movement
    float speed_min = 0, speed_max = 0;  // pixels per emitter step
    float gravity_min = 0, gravity_max = 0;
    float radial_min = 0, radial_max = 0;
    float tangential_min = 0, tangential_max = 0;
    float size_start = 0, size_end = 0, size_variation = 0;
    float spin_start = 0, spin_end = 0, spin_variation = 0;
    float color_start[4] = {0, 0, 0, 0};  // red, green, blue, alpha 0..1
    float color_end[4] = {0, 0, 0, 0};
    float color_variation = 0, alpha_variation = 0;
};

// The size of a particle definition file.
inline constexpr std::size_t kParticleDefinitionSize = 128;

// Reads a definition from its bytes. A buffer shorter than 128 bytes, a value that is not finite,
// a negative emission or more than 100,000 particles a second make the record damaged: the
// answer is then false with the description all zero (an effect that emits nothing). The image
// is left as it was.
bool parse_particle_definition(const std::uint8_t* bytes, std::size_t size, ParticleEmitterInfo& info);
// Reads the file through the pack layer. A missing, empty or damaged file leaves the description
// all zero (an emitter that emits nothing), logs one record naming the file and answers false.
bool read_particle_definition(const std::string& file_name, ParticleEmitterInfo& info);

// The channel of the particle effects' records ("ostra.particles", errors and warnings).
const LogChannel& particle_log();

}  // namespace ostra::lark

// Reads arbitrary bytes as a particle definition record and, when it is accepted, runs an
// emitter of it for a few steps (emission, motion and the colour packing of drawing).
#include <cstddef>
#include <cstdint>

#include "base/foundation/log.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/particles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Rejected input is the common case here: keep the log quiet.
    static const bool quiet = [] {
        ostra::disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    static boost::shared_ptr<Lark::MemoryImage> image = [] {
        boost::shared_ptr<Lark::MemoryImage> made(new Lark::MemoryImage());
        made->Create(4, 4);
        return made;
    }();
    // A small target: particles of any size are clipped to it, and the drawing path (transform,
    // colour packing, blending) runs without the pixel work of a large surface swamping the run.
    static Lark::MemoryImage target = [] {
        Lark::MemoryImage made;
        made.Create(8, 8);
        return made;
    }();
    ostra::lark::ParticleEmitterInfo info;
    info.image = image;
    if (!ostra::lark::parse_particle_definition(data, size, info))
        return 0;
    ostra::lark::ParticleSystem system(0);
    system.add_emitter(info, 4, 4);
    for (int step = 0; step < 4; ++step)
        system.update(0.01f);
    Lark::Graphics g(&target);
    system.draw(g);
    return 0;
}

// One frame of 1,000 live particles (two emitters of 500 each) updated by one simulation step and
// drawn into an 800 x 600 memory image, against the same 1,000 sprites blitted plainly at the
// particles' places. "frame_us" is the particle frame's time, "x_blits" its ratio to the blits,
// "lit_pixels" what one frame draws into a cleared image.
#include <algorithm>

#include <boost/make_shared.hpp>

#include "bench/bench_support.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/particles.h"

namespace {

using namespace ostra::lark;

void BM_ParticleFrame(benchmark::State& state) {
    auto sprite = boost::make_shared<Lark::MemoryImage>();
    sprite->Create(16, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            sprite->GetBits()[y * 16 + x] = d < 64 ? 0xFFFFE080u : 0;
        }
    }
    sprite->BitsChanged();
    ParticleEmitterInfo info;
    info.image = sprite;
    info.emission = 100000;
    info.lifetime = -1;
    info.life_min = info.life_max = 1000;
    info.spread = 6.28f;
    info.speed_min = 0.05f;
    info.speed_max = 0.2f;
    info.radial_min = info.radial_max = 0.1f;
    info.tangential_min = info.tangential_max = 0.2f;
    info.size_start = 1.0f;
    info.size_end = 0.5f;
    info.size_variation = 1.0f;
    info.spin_start = 0;
    info.spin_end = 3;
    for (int c = 0; c < 4; ++c) {
        info.color_start[c] = 1.0f;
        info.color_end[c] = 0.8f;
    }
    ParticleSystem system(0);
    // Drawn in normal mode: the software rasterizer draws nothing for additive transformed images,
    // so the effects' own additive mode would measure no drawing at all in a memory image.
    system.add_emitter(info, 300, 300)->set_additive(false);
    system.add_emitter(info, 500, 300)->set_additive(false);
    system.update(0.01f);
    Lark::MemoryImage target;
    target.Create(800, 600);
    target.GetBits();
    Lark::Graphics g(&target);
    bench::Best particles, blits, updates;
    for (auto _ : state) {
        particles.add(bench::cpu_seconds_of([&] {
            system.update(0.01f);
            system.draw(g);
        }));
        updates.add(bench::cpu_seconds_of([&] { system.update(0.01f); }));
        blits.add(bench::cpu_seconds_of([&] {
            for (int e = 0; e < system.emitter_count(); ++e) {
                const ParticleEmitter& emitter = *system.emitter(e);
                for (int i = 0; i < emitter.particle_count(); ++i)
                    g.DrawImage(sprite.get(), static_cast<int>(emitter.particle(i).x) - 8,
                                static_cast<int>(emitter.particle(i).y) - 8);
            }
        }));
    }
    // What one frame lights in a cleared image: drawing that silently drew nothing would look fast.
    std::fill(target.GetBits(), target.GetBits() + 800 * 600, 0u);
    target.BitsChanged();
    system.draw(g);
    int lit = 0;
    for (int i = 0; i < 800 * 600; ++i)
        lit += target.GetBits()[i] != 0;
    int live = 0;
    for (int e = 0; e < system.emitter_count(); ++e)
        live += system.emitter(e)->particle_count();
    bench::report_ratio(state, "x_blits", particles, blits);
    state.counters["frame_us"] = particles.seconds * 1e6;
    state.counters["blits_us"] = blits.seconds * 1e6;
    state.counters["update_us"] = updates.seconds * 1e6;
    state.counters["particles"] = live;
    state.counters["lit_pixels"] = lit;
}
BENCHMARK(BM_ParticleFrame)->Iterations(bench::iterations(300));

}  // namespace

BENCHMARK_MAIN();

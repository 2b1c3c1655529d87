// One frame of an animation of 2,000 textured triangles over 100 objects, every object moved,
// turned and faded by its controllers: the evaluation of the tracks (set_time) against the whole
// frame (evaluation, projection and drawing into a memory image). The ratio "eval_share" is the
// evaluation's share of the frame; "frame_us" the frame's time.
#include <boost/make_shared.hpp>
#include <cmath>

#include "bench/bench_support.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/factories.h"

namespace {

using namespace ostra::lark::a3d;

constexpr int kObjects = 100;
// Must stay even: the strip is built as kTrianglesPerObject / 2 quads of two triangles, so an odd
// count would lose one triangle.
constexpr int kTrianglesPerObject = 20;

// Builds the objects with their keys already set, so the timed code only evaluates and draws. The
// texture is shared by all materials, not copied per object.
std::shared_ptr<Animation> make_scene(const boost::shared_ptr<Lark::Image>& texture) {
    auto animation = std::make_shared<Animation>();
    for (int i = 0; i < kObjects; ++i) {
        auto object = std::make_shared<Object>();
        object->type = 0;
        object->material.alpha = 1;
        object->material.red = object->material.green = object->material.blue = 255;
        object->material.map.image = texture;
        // A strip of 20 triangles, 6 pixels wide each.
        for (int k = 0; k <= kTrianglesPerObject / 2; ++k) {
            // Eleven columns, k = 0 to 10, give 22 vertices; x runs from 0 to 60, so x / 60 spans
            // the texture once, from 0 to 1.
            const float x = static_cast<float>(k) * 6;
            object->mesh.vertices.push_back({x, 0, 0, x / 60, 0, 0});
            object->mesh.vertices.push_back({x, 12, 0, x / 60, 1, 0});
        }
        for (std::uint16_t k = 0; k < kTrianglesPerObject / 2; ++k) {
            // Column k owns vertices 2k and 2k + 1, so a quad joins a ... a + 3: k = 0 gives 0,1,2
            // and 2,1,3. The last, k = 9, starts at 18 and ends at 21, the last vertex.
            const std::uint16_t a = static_cast<std::uint16_t>(2 * k);
            object->mesh.indices.insert(
                object->mesh.indices.end(),
                {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 2),
                 static_cast<std::uint16_t>(a + 2), static_cast<std::uint16_t>(a + 1),
                 static_cast<std::uint16_t>(a + 3)});
        }
        auto& t = object->transformation;
        t.position = ostra::Ptr<ostra::g::LinearVectorTrack>(new ostra::g::LinearVectorTrack());
        t.rotation = ostra::Ptr<ostra::g::LinearRotationTrack>(new ostra::g::LinearRotationTrack());
        for (int k = 0; k < 8; ++k) {
            const float time = static_cast<float>(k) * 0.5f;
            // Objects stand in a grid of ten columns, 60 apart, and ten rows, 50 apart. Object 37
            // goes from (420, -150) at k = 0 to (441, -164) at k = 7.
            const float x = static_cast<float>((i % 10) * 60 + k * 3),
                        y = static_cast<float>(-(i / 10) * 50 - k * 2);
            t.position->add_key({{x, y, 0}, time});
            // A quaternion about z takes the sine and cosine of half the angle, so k = 7 (half =
            // 0.7) is a turn of 1.4 radians.
            const float half = 0.1f * static_cast<float>(k);
            t.rotation->add_key({{0, 0, std::sin(half), std::cos(half)}, time});
        }
        t.position->update_times();
        t.rotation->update_times();
        t.update_range();
        auto fade = std::make_shared<MaterialAlphaController>();
        fade->interpolator = ostra::Ptr<ostra::g::LinearFloatTrack>(new ostra::g::LinearFloatTrack());
        // Value first, then time: alpha 0.5 at time 0, 1.0 at time 4.
        fade->interpolator->add_key({0.5f, 0.0f});
        fade->interpolator->add_key({1.0f, 4.0f});
        fade->interpolator->update_times();
        fade->update_range();
        object->material.add_controller(fade);
        animation->objects.push_back(object);
    }
    return animation;
}

void BM_A3dFrame(benchmark::State& state) {
    register_factories();
    auto texture = boost::make_shared<Lark::MemoryImage>();
    texture->Create(64, 64);
    std::fill(texture->GetBits(), texture->GetBits() + 64 * 64, 0xFF808080u);
    texture->BitsChanged();
    auto animation = make_scene(texture);
    Lark::MemoryImage target;
    target.Create(640, 480);
    target.GetBits();
    Lark::Graphics g(&target);
    const ostra::math::Matrix4 place = identity_matrix();
    float time = 0;
    bench::Best evaluation, frame;
    for (auto _ : state) {
        // Time moves on before each measurement, so the frame is never asked for the time just
        // evaluated and has its own evaluation to do. The first pass evaluates 0.013 and draws
        // 0.026.
        time += 0.013f;
        evaluation.add(bench::cpu_seconds_of([&] { animation->set_time(time); }));
        time += 0.013f;
        frame.add(bench::cpu_seconds_of([&] { animation->render(g, place, time, 255, 255, 255, 255); }));
    }
    bench::report_ratio(state, "eval_share", evaluation, frame);
    state.counters["frame_us"] = frame.seconds * 1e6;
    state.counters["eval_us"] = evaluation.seconds * 1e6;
}
// At 0.026 per pass, 300 passes reach about 7.8, beyond the last movement key at 3.5 and the last
// fade key at 4.
BENCHMARK(BM_A3dFrame)->Iterations(bench::iterations(300));

}  // namespace

BENCHMARK_MAIN();

/*
 * Draws particle effects and plays their sounds. One renderer just forwards drawing and updates to
 * a particle system of its own; the other also decides where and when effects start. A start
 * request there is turned into one effect per usable rectangle listed in the language skin, or a
 * single effect at the given point when there is none. Effects with a delay wait in a queue that
 * the updates empty from the front, so they appear only while updates keep coming.
 */
#include <cstdlib>
#include <list>
#include <sstream>

#include "base/foundation/log.h"
#include "base/properties/config_value.h"
#include "engine/media/sounds.h"
#include "framework/gui/particles.h"
#include "framework/gui/skin.h"
#include "game/logic/random_range.h"
#include "game/scene/effect_renderers.h"
#include "game/scene/internal.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel g_effect_log("Varnwick.EffectRenderer", ostra::kLogInfoFlag, 0);
// Registered so that they appear in the configuration file; nothing reads them.
ostra::lark::ConfigValueReadOnly<float> g_explosion_rotation_speed("renderer/@explosion_rotation_speed",
                                                                   10.0f);
ostra::lark::ConfigValueReadOnly<float> g_explosion_scale_speed("renderer/@explosion_scale_speed", 0.5f);

// "x0;y0;x1;y1": exactly four integers, else all four 0.
void parse_rect(const std::string& text, int (&out)[4]) {
    int values[4] = {0, 0, 0, 0};
    std::size_t count = 0, start = 0;
    bool ok = true;
    while (ok) {
        const std::size_t end = text.find(';', start);
        const std::string item =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        char* stop = nullptr;
        const long value = std::strtol(item.c_str(), &stop, 10);
        // Text after the digits, an empty item or a fifth number rejects the whole string:
        // "1;2;3;4;" fails on the empty item after its last separator.
        if (item.empty() || *stop != '\0' || count >= 4) {
            ok = false;
            break;
        }
        values[count++] = static_cast<int>(value);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = ok && count == 4 ? values[i] : 0;
}

}  // namespace

struct EffectRenderer::Impl {
    ostra::lark::ParticleSystem particles{0};
};

EffectRenderer::EffectRenderer() : BasicRenderer(500), impl_(std::make_unique<Impl>()) {}
EffectRenderer::~EffectRenderer() = default;
void EffectRenderer::draw(Lark::Graphics& g) {
    impl_->particles.draw(g);
}
void EffectRenderer::update(float dt) {
    impl_->particles.update(dt);
}

struct ParticlesRenderer::Impl {
    struct Pending {
        // The place is already drawn at random when the entry is queued; the delay counts from the
        // previous start or the last reset of the timer, not from queueing.
        std::string path;
        int x = 0, y = 0;
        float delay = 0.0f;
    };
    ostra::lark::Control* parent = nullptr;
    ostra::lark::ParticleSystem particles{0};
    std::list<Pending> pending;
    float timer = 0.0f;
    // Declared last, so it is destroyed first, before the particles its draw callback reads.
    std::unique_ptr<detail::RendererControl> control;

    void start_now(const std::string& path, int x, int y) {
        particles.start_effect_at(path, x, y);
        ostra::lark::Skin& language = language_skin();
        // A path without a sound entry plays nothing (the bare data folder is no sound).
        if (!language.string_attribute(path + "/sound", "path", std::string()).empty())
            ostra::lark::play_sound_variant(language.path(path + "/sound"), false);
    }
};

ParticlesRenderer::ParticlesRenderer(ostra::lark::Control* parent)
    : BasicRenderer(40002), impl_(std::make_unique<Impl>()) {
    impl_->parent = parent;
    impl_->control =
        std::make_unique<detail::RendererControl>([this](Lark::Graphics& g) { draw_control(g); });
    impl_->control->attach(parent);
}

ParticlesRenderer::~ParticlesRenderer() = default;

void ParticlesRenderer::start_effect(const std::string& path) {
    const ostra::lark::Point at = language_skin().position(path);
    start_effect_at(path, at.x, at.y);
}

void ParticlesRenderer::start_effect_at(const std::string& path, int x, int y) {
    // With effects off nothing is queued or played, but entries queued earlier still start from
    // the updates.
    if (!effects_enabled())
        return;
    Impl& d = *impl_;
    // The timer is shared by the whole queue, so a new request also makes the entries already
    // waiting begin their delay again.
    d.timer = 0.0f;
    bool placed = false;
    const float delay = common_skin().float_variator(path + "/rects", "delay");
    ostra::lark::Skin& language = language_skin();
    for (int n = 0;; ++n) {
        const std::string name = "rect" + std::to_string(n);
        // The numbering must have no gap: with "rect0" and "rect2" only the first is used.
        if (!language.has_attribute(path + "/rects", name))
            break;
        int r[4];
        parse_rect(language.string_attribute(path + "/rects", name, std::string()), r);
        // An empty or inverted rectangle is skipped, and so is a malformed one, which was parsed
        // as four zeros; the search goes on with the next number.
        if (r[2] <= r[0] || r[3] <= r[1])
            continue;
        const int px =
            static_cast<int>(logic::random_in_range(static_cast<float>(r[0]), static_cast<float>(r[2])));
        const int py =
            static_cast<int>(logic::random_in_range(static_cast<float>(r[1]), static_cast<float>(r[3])));
        if (delay <= 0.0f)
            d.start_now(path, px, py);
        else
            d.pending.push_back({path, px, py, delay});
        placed = true;
    }
    // The fallback starts at once, whatever the delay.
    if (!placed)
        d.start_now(path, x, y);
    // Attaching again brings the effects in front of the parent's other children, so the parent
    // must still exist at every start.
    d.control->attach(d.parent);
}

std::size_t ParticlesRenderer::pending_count() const {
    return impl_->pending.size();
}

void ParticlesRenderer::update(float dt) {
    Impl& d = *impl_;
    if (!d.pending.empty()) {
        d.timer += dt;
        // At most one entry starts per update, and surplus time is dropped: with a delay of 0.5
        // and steps of 0.2 the timer reaches 0.6, starts one and returns to 0, so three entries
        // start at about 0.6, 1.2 and 1.8.
        if (d.timer >= d.pending.front().delay) {
            d.timer = 0.0f;
            // A copy, since removing the entry would leave a reference dangling.
            const Impl::Pending first = d.pending.front();
            d.pending.pop_front();
            d.start_now(first.path, first.x, first.y);
        }
    }
    d.particles.update(dt);
}

void ParticlesRenderer::draw_control(Lark::Graphics& g) {
    impl_->particles.draw(g);
}

ostra::lark::BasicStatic* ParticlesRenderer::control() const {
    return impl_->control.get();
}

const ostra::lark::ParticleSystem& ParticlesRenderer::particles() const {
    return impl_->particles;
}

ostra::lark::ParticleSystem& ParticlesRenderer::particles() {
    return impl_->particles;
}

}  // namespace ostra::varnwick::gui

/*
 * Flies a coin along a path of three keys and sheds stars on the way. The constructor picks the
 * speed, the bend and the star times at random, and attaches a control that calls back into
 * draw_control. Each update advances the path by a scaled time step, places the coin, advances the
 * stars, spawns those now due and finally reports arrival. The star list's own clock decides when
 * the next star is due.
 */
#include "game/scene/coin_renderer.h"

#include <cmath>
#include <numbers>
#include <set>

#include "base/foundation/exception.h"
#include "engine/graphics/Image.h"
#include "framework/a3d/cubic.h"
#include "framework/gui/animation_spot.h"
#include "framework/gui/skin.h"
#include "game/logic/random_range.h"
#include "game/scene/internal.h"
#include "game/scene/skins.h"
#include "platform/crt.h"

namespace ostra::varnwick::gui {

namespace {
const std::string kCoinRoot = "root/coin-renderer";
const std::string kStars = kCoinRoot + "/stars";
}  // namespace

struct CoinRenderer::Impl {
    std::function<void()> arrival_handler;
    ostra::g::InterpolatorsManager path;
    ostra::lark::AnimationSpot coin;
    float base_speed = 0.0f, current_speed = 0.0f, acceleration = 0.0f;
    TimedRendererList stars;
    std::multiset<float> spawn_times;
    bool arrived = false;
    // Declared last and so destroyed first, before the stars and the coin that its callback draws.
    std::unique_ptr<detail::RendererControl> control;

    void spawn_star();
};

CoinRenderer::CoinRenderer(ostra::lark::Control* parent, FloatPoint start)
    : BasicRenderer(40001), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    ostra::lark::Skin& skin = common_skin();
    const float speed = skin.float_variator(kCoinRoot, "speed");
    // Flight times are distances divided by the speed, and the clock is scaled by it.
    if (!(speed > 0.0f))
        OSTRA_THROW_RUNTIME("The coin speed must be positive: parameter 'speed' on a path '" + kCoinRoot +
                            "'");
    // Up to a quarter slower or faster: a skin speed of 200 gives 150 to 250, so coins launched
    // together spread out.
    d.base_speed = speed * logic::random_in_range(0.75f, 1.25f);
    d.current_speed = d.base_speed;
    d.acceleration = skin.float_variator(kCoinRoot, "acceleration") * logic::random_in_range(0.75f, 1.25f);

    const ostra::lark::Point finish = skin.position(kCoinRoot + "/finish-position");
    const float fx = static_cast<float>(finish.x), fy = static_cast<float>(finish.y);
    const float dx = fx - start.x, dy = fy - start.y;
    const float k1 = logic::random_in_range(-0.25f, 0.25f);
    const float k2 = logic::random_in_range(0.4f, 0.6f);
    // The bend point: k2 of the way along the line, pushed sideways by k1 times its length.
    const float cx = start.x + k2 * dx + k1 * dy;
    // From (0, 0) to (100, 0) with k1 = 0.25 and k2 = 0.5 the bend lies at (50, -25).
    const float cy = start.y + k2 * dy - k1 * dx;
    // Key times are the seconds each leg takes at base speed, without acceleration: legs of 300
    // and 200 at speed 100 give t1 = 3 and t2 = 5.
    const float t1 = std::hypot(cx - start.x, cy - start.y) / d.base_speed;
    const float t2 = t1 + std::hypot(fx - cx, fy - cy) / d.base_speed;
    ostra::g::InterpolatorsManager::Keys keys;
    keys.position = {{0.0f, start.x, start.y}, {t1, cx, cy}, {t2, fx, fy}};
    d.path.set_keys(keys);

    d.coin.set_animation(detail::strip_image(skin, kCoinRoot + "/coin", false));
    d.coin.set_loop(true);
    d.coin.set_play_time(skin.float_variator(kCoinRoot + "/coin", "play-time"));
    d.coin.play();

    const float rate = skin.float_variator(kStars, "stars_per_sec");
    const float duration = std::max(0.0f, t2 - 0.0f);
    // The fraction is cut off: 2.55 seconds at 10 stars per second give 25 stars, and a very short
    // flight may give none.
    const int n = static_cast<int>(duration * rate);
    // The times span the flight at base speed, but the star clock runs on unscaled time, so an
    // accelerated coin can arrive with stars still pending. The multiset keeps equal times apart.
    for (int i = 0; i < n; ++i)
        d.spawn_times.insert(d.stars.clock() + logic::random_in_range(0.0f, duration));

    d.control = std::make_unique<detail::RendererControl>([this](Lark::Graphics& g) { draw_control(g); });
    d.control->attach(parent);
}

CoinRenderer::~CoinRenderer() = default;

void CoinRenderer::set_arrival_handler(std::function<void()> handler) {
    impl_->arrival_handler = std::move(handler);
}

bool CoinRenderer::is_finished() {
    // Without a coin image this is true from the start, so RendererList drops the coin without
    // updating it.
    return impl_->path.is_finished() || !impl_->coin.has_animation();
}

// Velocity and acceleration share one random angle, so the star's motion stays on a straight line
// through the coin's current centre. An angle of 0 gives the velocity (speed, 0); the picture's
// rotation is drawn separately.
void CoinRenderer::Impl::spawn_star() {
    ostra::lark::Skin& skin = common_skin();
    const float speed = skin.float_variator(kStars, "speed_abs");
    const float accel = skin.float_variator(kStars, "accel");
    const float life = skin.float_variator(kStars, "play_time");
    boost::shared_ptr<Lark::Image> image = detail::strip_image(skin, kStars, false, "num_rows");
    const float a1 = static_cast<float>(platform::rand()) / static_cast<float>(platform::kRandMax) * 2.0f *
                     std::numbers::pi_v<float>;
    const float cos_a = std::cos(a1), sin_a = std::sin(a1);
    const float rotation = logic::random_in_range(0.0f, 2.0f * std::numbers::pi_v<float>);
    const math::Vector2F at = path.position();
    // Starting at the current clock makes the star due at once: it can be drawn in this frame and
    // is first advanced by the next update.
    stars.add(stars.clock(), std::make_shared<AnimationSpotRenderer>(image, FloatPoint{at.x, at.y}, rotation,
                                                                     FloatPoint{speed * cos_a, speed * sin_a},
                                                                     FloatPoint{accel * cos_a, accel * sin_a},
                                                                     0.0f, life, true, 300, false, true));
}

void CoinRenderer::update(float dt) {
    Impl& d = *impl_;
    d.current_speed += d.acceleration * dt;
    d.coin.update(dt);
    // Acceleration works by stretching the path's time step, so the keys stay as built. With base
    // speed 100, acceleration 50 and dt 0.1 the speed becomes 105 and the path advances by 0.105.
    d.path.update(dt * d.current_speed / d.base_speed);
    if (!d.path.has_no_position_keys() && d.coin.has_animation()) {
        const math::Vector2F at = d.path.position();
        // The path carries the coin's centre, the sprite its top-left: a cel 32 wide centred on x
        // = 100 is placed at 84.
        d.coin.set_exact_position(at.x - d.coin.image()->GetCelWidth() * 0.5f,
                                  at.y - d.coin.image()->GetCelHeight() * 0.5f);
    }
    d.stars.update(dt);
    // The set is ordered, so its first element is the earliest. A long step may release several
    // stars, all from the coin's position after that step.
    while (!d.spawn_times.empty() && *d.spawn_times.begin() <= d.stars.clock()) {
        d.spawn_times.erase(d.spawn_times.begin());
        d.spawn_star();
    }
    // Once: the owner may update a finished coin again before it drops it.
    if (d.path.is_finished() && !d.arrived) {
        // Set before the call, so an update made from inside the handler cannot report the arrival
        // twice.
        d.arrived = true;
        if (d.arrival_handler)
            d.arrival_handler();
    }
}

void CoinRenderer::draw_control(Lark::Graphics& g) {
    // Stars first, so the coin covers them.
    impl_->stars.draw(g);
    impl_->coin.draw(&g);
}

ostra::lark::BasicStatic* CoinRenderer::control() const {
    return nullptr;
}

FloatPoint CoinRenderer::position() const {
    const math::Vector2F at = impl_->path.position();
    return {at.x, at.y};
}
std::size_t CoinRenderer::stars_alive() const {
    return impl_->stars.size();
}
std::size_t CoinRenderer::stars_pending() const {
    return impl_->spawn_times.size();
}

}  // namespace ostra::varnwick::gui

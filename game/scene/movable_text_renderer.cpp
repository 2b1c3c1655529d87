#include "game/scene/movable_text_renderer.h"

#include <algorithm>
#include <cmath>
#include <list>

#include "base/foundation/exception.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/media/sounds.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/logic/random_range.h"
#include "game/scene/internal.h"
#include "game/scene/skins.h"

namespace ostra::varnwick::gui {

namespace {
const std::string kMessagesRoot = "root/game/messages";

struct Message {
    ostra::lark::StringSpot text;
    float x = 0, y = 0;
    float vx = 0, vy = 0;
    float tx = 0, ty = 0;
    float viewing_time_left = 0;
    // Set by its first update: until then the message has not been seen where it starts.
    bool placed = false;
    bool done = false;
};

// Where the message's text is drawn with its top-left corner at (x, y) truncated: its spot is
// centred on x.
IntRect drawn_at(const Message& m, float x, float y) {
    const ostra::lark::Size size = m.text.get_dimensions();
    const int left = detail::to_int(x) - size.width / 2, top = detail::to_int(y);
    return {left, top, left + size.width, top + size.height};
}

bool meets_any(const IntRect& rect, const std::vector<IntRect>& others) {
    for (const IntRect& other : others)
        if (!rect.empty() && !other.empty() && !ostra::g::intersect(rect, other).empty())
            return true;
    return false;
}

// Moves the message and its end up until it starts clear of the rectangles: just above the
// highest top among those it meets, again while it meets others there. False when no place up
// to the top of the scene is clear.
bool lift_clear(Message& m, const std::vector<IntRect>& clear) {
    for (std::size_t tries = 0; tries <= clear.size(); ++tries) {
        const IntRect at = drawn_at(m, m.x, m.y);
        int top = at.top;
        for (const IntRect& other : clear)
            if (!other.empty() && !ostra::g::intersect(at, other).empty())
                top = std::min(top, other.top - at.height());
        if (top == at.top)
            return true;
        if (top < 0)
            return false;
        const float up = static_cast<float>(at.top - top);
        m.y -= up;
        m.ty -= up;
    }
    return !meets_any(drawn_at(m, m.x, m.y), clear);
}
}  // namespace

struct MovableTextRenderer::Impl {
    ostra::lark::Control* parent = nullptr;
    bool attached = false;
    float inertia_k = 0, accel_k = 0, viewing_time = 0;
    std::list<std::shared_ptr<Message>> messages;
    std::unique_ptr<detail::RendererControl> control;
    std::function<std::vector<IntRect>()> keep_clear;

    std::vector<IntRect> rectangles_to_keep_clear() const {
        return keep_clear ? keep_clear() : std::vector<IntRect>();
    }

    void add(const std::wstring& text, boost::shared_ptr<Lark::Font> font, const Lark::Color& color,
             const std::string& sound, IntPoint start, IntPoint end);
    static boost::shared_ptr<Lark::Font> default_font() {
        return common_skin().font_at_path(kMessagesRoot + "/default/font");
    }
    static Lark::Color default_color() { return common_skin().color(kMessagesRoot + "/default"); }
};

MovableTextRenderer::MovableTextRenderer(ostra::lark::Control* parent)
    : BasicRenderer(40000), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.parent = parent;
    d.control = std::make_unique<detail::RendererControl>([this](Lark::Graphics& g) { draw(g); });
    ostra::lark::Skin& skin = common_skin();
    d.inertia_k = skin.float_variator(kMessagesRoot, "inertia_k");
    d.accel_k = skin.float_variator(kMessagesRoot, "accel_k");
    d.viewing_time = skin.float_variator(kMessagesRoot, "viewing_time");
    // The velocity is multiplied by inertia_k at every step: from 1 on it never decays, so a
    // message would never settle on its target and never leave.
    if (!(d.inertia_k < 1.0f))
        OSTRA_THROW_RUNTIME("The messages' inertia must be below 1: parameter 'inertia_k' on a path '" +
                            kMessagesRoot + "'");
}

MovableTextRenderer::~MovableTextRenderer() = default;

void MovableTextRenderer::attach_to_parent() {
    impl_->control->attach(impl_->parent);
    impl_->attached = true;
}

bool MovableTextRenderer::is_idle() const {
    return impl_->messages.empty();
}

void MovableTextRenderer::clear() {
    impl_->messages.clear();
}

void MovableTextRenderer::Impl::add(const std::wstring& text, boost::shared_ptr<Lark::Font> font,
                                    const Lark::Color& color, const std::string& sound, IntPoint start,
                                    IntPoint end) {
    auto m = std::make_shared<Message>();
    m->text.set_font(std::move(font));
    m->text.set_color(color);
    m->text.set_text(text);
    m->text.set_dimensions(m->text.get_text_size());
    m->text.set_centered();
    m->x = static_cast<float>(start.x);
    m->y = static_cast<float>(start.y);
    m->tx = static_cast<float>(end.x);
    m->ty = static_cast<float>(end.y);
    m->viewing_time_left = messages.empty() ? viewing_time : viewing_time * 0.5f;
    m->text.set_position(ostra::lark::Point{detail::to_int(m->x), detail::to_int(m->y)});
    messages.push_back(std::move(m));
    if (!sound.empty())
        ostra::lark::play_sound(sound, false, false);
    // Brings the messages in front of the parent's other children.
    if (attached)
        control->attach(parent);
}

void MovableTextRenderer::show_text(const std::wstring& text, IntPoint start, IntPoint end) {
    impl_->add(text, Impl::default_font(), Impl::default_color(), std::string(), start, end);
}

void MovableTextRenderer::show_message_at(const std::string& path, IntPoint start, IntPoint end) {
    ostra::lark::Skin& skin = common_skin();
    boost::shared_ptr<Lark::Font> font = skin.font_at_path(path + "/font");
    if (!font)
        font = Impl::default_font();
    const Lark::Color color = skin.has_attribute(path, "color") ? skin.color(path) : Impl::default_color();
    // A path without a sound entry plays nothing (the bare data folder is no sound).
    const std::string sound = skin.string_attribute(path + "/sound", "path", std::string()).empty()
                                  ? std::string()
                                  : skin.path(path + "/sound");
    impl_->add(ostra::lark::Skin::text(path), std::move(font), color, sound, start, end);
}

void MovableTextRenderer::show_message(const std::string& path) {
    ostra::lark::Skin& skin = common_skin();
    show_message_at(path, skin.position(path + "/start"), skin.position(path + "/end"));
}

void MovableTextRenderer::show_smile(const std::wstring& text, IntPoint start, IntPoint end) {
    ostra::lark::Skin& skin = common_skin();
    const int n = skin.int_variator(kMessagesRoot + "/smile", "n_smiles");
    const int i = static_cast<int>(logic::random_in_range(0.0f, static_cast<float>(n - 1)));
    impl_->add(text + std::to_wstring(i), skin.font_at_path(kMessagesRoot + "/smile/font"),
               skin.color(kMessagesRoot + "/smile"), std::string(), start, end);
}

void MovableTextRenderer::set_keep_clear(std::function<std::vector<IntRect>()> rectangles) {
    impl_->keep_clear = std::move(rectangles);
}

void MovableTextRenderer::draw(Lark::Graphics& g) {
    const std::vector<IntRect> clear = impl_->rectangles_to_keep_clear();
    for (const auto& m : impl_->messages) {
        const IntRect at = drawn_at(*m, m->x, m->y);
        // A balloon came over the message since the last update: it gives way at once.
        if (meets_any(at, clear))
            continue;
        if (Lark::DrawRecord::Enabled()) {
            Lark::DrawRecordEntry entry;
            entry.mKind = "floating";
            entry.mName = "MovableTextRenderer";
            entry.mText = Lark::DrawRecord::Utf8(m->text.text());
            const int tx = static_cast<int>(g.GetTransX()), ty = static_cast<int>(g.GetTransY());
            entry.mInk = Lark::Rect(at.left + tx, at.top + ty, at.width(), at.height());
            entry.mBox = entry.mInk;
            entry.mClip = g.GetClipRect();
            Lark::DrawRecord::Add(&g, std::move(entry));
        }
        m->text.draw(&g);
    }
}

void MovableTextRenderer::update(float dt) {
    Impl& d = *impl_;
    const std::vector<IntRect> clear = d.rectangles_to_keep_clear();
    for (const auto& m : d.messages) {
        // The messages already shown keep clear of each other as well: a message from the place
        // of another (goods clicked twice) goes above it.
        std::vector<IntRect> around = clear;
        for (const auto& other : d.messages)
            if (other != m && other->placed && !other->done)
                around.push_back(drawn_at(*other, other->x, other->y));
        // Starting over a balloon, a tooltip, a badge or a message, the message starts just above
        // it (and ends as far higher); one that a balloon came over since gives way: the text a
        // player reads there matters more than the message, which ends.
        const IntRect at = drawn_at(*m, m->x, m->y);
        const bool over = m->placed ? meets_any(at, clear) : meets_any(at, around) && !lift_clear(*m, around);
        if (over) {
            m->done = true;
            continue;
        }
        m->placed = true;
        const float from_x = m->x, from_y = m->y;
        const float dx = m->tx - m->x, dy = m->ty - m->y;
        const float distance = std::hypot(dx, dy);
        // A pull proportional to the distance; one step per call, not scaled by dt.
        if (distance > 1.0f) {
            m->vx += dx / distance * (distance * d.accel_k);
            m->vy += dy / distance * (distance * d.accel_k);
        }
        m->vx *= d.inertia_k;
        m->vy *= d.inertia_k;
        m->x += m->vx;
        m->y += m->vy;
        // A step into a balloon, a tooltip, a badge or another message is not taken: the message
        // stops short of it, where it now stays for its viewing time.
        if (meets_any(drawn_at(*m, m->x, m->y), around)) {
            m->x = m->tx = from_x;
            m->y = m->ty = from_y;
            m->vx = m->vy = 0.0f;
        }
        m->text.set_position(ostra::lark::Point{detail::to_int(m->x), detail::to_int(m->y)});
        if (std::hypot(m->tx - m->x, m->ty - m->y) < 1.0f) {
            m->viewing_time_left -= dt;
            if (m->viewing_time_left <= 0.0f) {
                m->x = m->tx;
                m->y = m->ty;
                m->done = true;
            }
        }
    }
    d.messages.remove_if([](const std::shared_ptr<Message>& m) { return m->done; });
}

ostra::lark::BasicStatic* MovableTextRenderer::control() const {
    return impl_->control.get();
}

std::vector<MovableTextRenderer::MessageView> MovableTextRenderer::messages() const {
    std::vector<MessageView> out;
    for (const auto& m : impl_->messages)
        out.push_back({m->text.text(), m->x, m->y, m->viewing_time_left, drawn_at(*m, m->x, m->y)});
    return out;
}

}  // namespace ostra::varnwick::gui

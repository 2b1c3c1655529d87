/*
 * Shows a queue of logos one after another over black, each fading in, staying and fading out,
 * then runs the completion or closes the screen. calculate takes time off the current phase, and
 * on_draw paints the front logo and moves to the next phase once that time is used up, so the
 * screen needs both calls in turn. make_logos refills an empty queue. The default screen fills a
 * list of sources from fixed paths and two folders when it loads, and turns them into logos one at
 * a time. A select press or key press skips.
 */
#include "framework/screens/logo_screen.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <boost/make_shared.hpp>

#include "base/foundation/path.h"
#include "base/pak/PakInterface.h"
#include "base/resources/group_resource_manager.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/SharedResources.h"
#include "framework/a3d/animation_render.h"
#include "framework/a3d/resource_a3d.h"
#include "framework/gui/control.h"
#include "framework/screens/screen_system_host.h"
#include "platform/files.h"

namespace ostra::lark {

namespace {

resources::GroupResourceManager* logo_group_manager() {
    return screen_system_host() ? screen_system_host()->group_resource_manager() : nullptr;
}

// The time of a phase: the logo's own, the default where it answers a negative one.
float phase_time(float own) {
    return own < 0 ? LogoFaderScreen::kDefaultTime : own;
}

// Takes every select press and key press to skip the logos, and leaves them unhandled.
class CancelControl : public Control {
public:
    explicit CancelControl(LogoFaderScreen* screen) : screen_(screen) {}
    EventInterest wants_event(const events::Event& event) override {
        return dynamic_cast<const SelectPressEvent*>(&event) != nullptr ||
               dynamic_cast<const KeyPressEvent*>(&event) != nullptr;
    }
    EventHandled handle_event(const events::Event& event) override {
        (void)event;
        // The press position and key do not matter; wants_event has already narrowed the events
        // down to the two kinds that skip.
        screen_->skip();
        return false;
    }

private:
    LogoFaderScreen* screen_;
};

}  // namespace

// ---- Logo objects --------------------------------------------------------------------------------

ImageLogoFaderObject::ImageLogoFaderObject(boost::shared_ptr<Lark::Image> image) : image_(std::move(image)) {}

ImageLogoFaderObject::~ImageLogoFaderObject() = default;

void ImageLogoFaderObject::draw(Lark::Graphics& g, float alpha) {
    // A logo without an image draws nothing, but its phases still take their time.
    if (!image_)
        return;
    const int width = host_width();
    const int height = host_height();
    // The drawing area is the whole application area: the host knows no smaller one.
    const int area_width = width;
    const int area_height = height;
    // The clip, the colorizing and the colour set below are undone by PopState, so later drawing
    // does not inherit the logo's alpha.
    g.PushState();
    g.ClipRect(0, 0, width, height);
    g.SetColorizeImages(true);
    // Alpha is rounded to the nearest step: 0.5 gives 127.5, then 128. The white tint leaves the
    // image's own colours alone and only fades it.
    g.SetColor(Lark::Color(255, 255, 255, static_cast<int>(std::floor(alpha * 255.0f + 0.5f))));
    // The whole image is stretched over the area, so an image with other proportions than the
    // application is distorted.
    g.DrawImage(image_.get(),
                Lark::Rect((width - area_width) / 2, (height - area_height) / 2, area_width, area_height),
                Lark::Rect(0, 0, image_->GetWidth(), image_->GetHeight()));
    g.PopState();
}

A3DLogoFaderObject::A3DLogoFaderObject(std::shared_ptr<a3d::Animation> animation)
    : render_(std::make_unique<a3d::AnimationRender>()) {
    render_->set_animation(std::move(animation));
    ScreenSystemHost* host = screen_system_host();
    // Shifts the animation back by the host's offset: an offset of 40 places it at -40.
    render_->set_position(host ? static_cast<float>(-host->offset_x()) : 0.0f,
                          host ? static_cast<float>(-host->offset_y()) : 0.0f);
}

A3DLogoFaderObject::~A3DLogoFaderObject() = default;

void A3DLogoFaderObject::update(float dt) {
    render_->update(dt);
}

void A3DLogoFaderObject::draw(Lark::Graphics& g, float alpha) {
    (void)alpha;
    // Alpha has no effect here, so an animation does not fade. Once it has finished, only the
    // black background shows until the phase ends.
    if (render_->has_animation() && !render_->is_finished())
        render_->draw(g);
}

float A3DLogoFaderObject::display_time() const {
    // Without an animation the answer is 0, which is not negative, so the showing phase gets no
    // time instead of the default one.
    return render_->has_animation() ? render_->play_time() : 0.0f;
}

// ---- LogoFaderScreen -----------------------------------------------------------------------------

struct LogoFaderScreen::Impl {
    std::list<std::shared_ptr<LogoFaderObject>> logos;
    boost::shared_ptr<Lark::MemoryImage> fade_image;
    float default_fade_in = kDefaultTime;
    float default_fade_out = kDefaultTime;
    float remaining = 0;
    // Set by on_draw and cleared by calculate, so that time runs only for frames that were drawn.
    // It starts true to let the first step through.
    bool drawn = true;
    int phase = kIdle;
    bool skip_allowed = true;
    float frame_time = 0.032f;
    Completion completion;
    // Set once the logos are over, so that the completion runs once however long the screen
    // stays; a logo added later clears it.
    bool finished = false;
    std::unique_ptr<CancelControl> cancel;
};

LogoFaderScreen::LogoFaderScreen() : impl_(std::make_unique<Impl>()) {
    const int width = host_width();
    const int height = host_height();
    control().set_position(Point{0, 0});
    control().set_dimensions(Size{width, height});
    impl_->fade_image = boost::make_shared<Lark::MemoryImage>();
    // One opaque black pixel for each pixel of the application area, painted behind the logos. The
    // size is read once, here, and the cast makes the product a size_t rather than an int.
    std::vector<std::uint32_t> black(static_cast<std::size_t>(width) * height, 0xFF000000u);
    impl_->fade_image->SetBits(black.data(), width, height);
    impl_->cancel = std::make_unique<CancelControl>(this);
    control().add_child(impl_->cancel.get());
    impl_->cancel->set_dimensions(Size{width, height});
}

LogoFaderScreen::~LogoFaderScreen() {
    // The cancel control is a child of the root control, which belongs to the base class and is
    // still there at this point.
    impl_->cancel.reset();
}

void LogoFaderScreen::load() {
    // Logos added before loading are kept; make_logos is asked only when there are none.
    if (impl_->logos.empty())
        make_logos();
}

void LogoFaderScreen::on_attached() {
    // The pause entered here is left in on_detached, so the two hooks must stay paired.
    if (ScreenSystemHost* host = screen_system_host())
        host->enter_loading_pause();
    lark::BasicScreen::on_attached();
}

void LogoFaderScreen::on_detached() {
    if (ScreenSystemHost* host = screen_system_host())
        host->leave_loading_pause();
    lark::BasicScreen::on_detached();
}

void LogoFaderScreen::finish_() {
    if (impl_->finished)
        return;
    // Set before the completion runs, so a completion that leads back here does not run a second
    // time.
    impl_->finished = true;
    if (impl_->completion) {
        // Called through a copy, so a completion that sets another one does not destroy the
        // function while it runs.
        Completion completion = impl_->completion;
        completion();
    } else {
        close();
    }
}

void LogoFaderScreen::calculate() {
    lark::BasicScreen::calculate();
    ScreenSystemHost* host = screen_system_host();
    impl_->frame_time = host ? static_cast<float>(host->step_time_ms()) / 1000.0f : 0.0f;
    // Logos may become available only after loading, so an empty queue is asked for more before
    // the screen is finished.
    if (impl_->logos.empty()) {
        make_logos();
        if (impl_->logos.empty()) {
            finish_();
            return;
        }
    }
    // Several steps without a drawing between them count as one: with three steps of 0.01 s before
    // the next draw, the phase loses 0.01 s, not 0.03. A long stall therefore cannot swallow a
    // logo unseen.
    if (!impl_->drawn)
        return;
    impl_->drawn = false;
    LogoFaderObject& front = *impl_->logos.front();
    // Only the first logo starts from the idle phase; the later ones are started by on_draw when
    // the one before has faded out.
    if (impl_->phase == kIdle) {
        impl_->phase = kFadingIn;
        impl_->remaining = phase_time(front.fade_in_time());
    }
    front.update(impl_->frame_time);
    impl_->remaining -= impl_->frame_time;
}

void LogoFaderScreen::on_draw(Lark::Graphics& g) {
    impl_->drawn = true;
    g.DrawImage(impl_->fade_image.get(), 0, 0);
    if (impl_->phase == kIdle || impl_->logos.empty())
        return;

    const float d = impl_->default_fade_in;
    float alpha = 1.0f;
    if (impl_->phase == kFadingIn)
        alpha = (d - impl_->remaining) / d;
    else if (impl_->phase == kFadingOut)
        alpha = 1.0f - (d - impl_->remaining) / d;
    // remaining can be below zero on the last drawing of a phase, because calculate takes off a
    // whole frame; in a fade-in that would bring alpha above 1.
    if (alpha > 1.0f)
        alpha = 1.0f;
    const bool fading = impl_->phase == kFadingIn || impl_->phase == kFadingOut;
    // Keep the front logo alive through its drawing even if a hook empties the queue.
    const std::shared_ptr<LogoFaderObject> front = impl_->logos.front();
    if (!fading || alpha > 0.0f)
        front->draw(g, alpha);

    // The phase changes after the drawing, so each phase is seen at least once even when its time
    // is 0. Time overshot is not carried over: a phase ending at -0.01 is followed by one with its
    // full time.
    if (impl_->logos.empty() || impl_->remaining > 0)
        return;
    switch (impl_->phase) {
        case kFadingIn:
            impl_->phase = kShowing;
            impl_->remaining = phase_time(front->display_time());
            break;
        case kShowing:
            impl_->phase = kFadingOut;
            impl_->remaining = phase_time(front->fade_out_time());
            break;
        case kFadingOut:
            // Only the queue's reference goes here; the local one keeps the old logo alive to the
            // end of this call.
            impl_->logos.pop_front();
            // The queue is refilled before it is judged empty, so a make_logos that gives one logo
            // per call keeps the show going until its sources run out.
            if (impl_->logos.empty())
                make_logos();
            if (impl_->logos.empty()) {
                impl_->phase = kIdle;
                finish_();
            } else {
                impl_->phase = kFadingIn;
                impl_->remaining = phase_time(impl_->logos.front()->fade_in_time());
            }
            break;
        default:
            break;
    }
}

void LogoFaderScreen::set_completion(const Completion& completion) {
    impl_->completion = completion;
}

void LogoFaderScreen::set_skip_allowed(bool allowed) noexcept {
    impl_->skip_allowed = allowed;
}

bool LogoFaderScreen::skip_allowed() const noexcept {
    return impl_->skip_allowed;
}

void LogoFaderScreen::add_image_logo(const boost::shared_ptr<Lark::Image>& image) {
    add_logo(std::make_shared<ImageLogoFaderObject>(image));
}

void LogoFaderScreen::add_animation_logo(const std::shared_ptr<a3d::Animation>& animation) {
    add_logo(std::make_shared<A3DLogoFaderObject>(animation));
}

void LogoFaderScreen::add_logo(const std::shared_ptr<LogoFaderObject>& logo) {
    if (!logo)
        return;
    impl_->logos.push_back(logo);
    impl_->finished = false;
}

void LogoFaderScreen::skip() {
    if (!impl_->skip_allowed)
        return;
    // Drops the logo on show along with those waiting, so there is no fade-out and the screen
    // finishes within this call.
    impl_->logos.clear();
    finish_();
}

int LogoFaderScreen::phase() const noexcept {
    return impl_->phase;
}

float LogoFaderScreen::remaining() const noexcept {
    return impl_->remaining;
}

std::size_t LogoFaderScreen::logo_count() const noexcept {
    return impl_->logos.size();
}

LogoFaderObject* LogoFaderScreen::front_logo() const noexcept {
    // Borrowed from the queue: the pointer is good until the logo is popped or skipped.
    return impl_->logos.empty() ? nullptr : impl_->logos.front().get();
}

// ---- DefaultLogoScreen ---------------------------------------------------------------------------

namespace {

constexpr int kModeNeededNow = 3;

}  // namespace

struct DefaultLogoScreen::Impl {
    // Sources not yet tried, taken from the front; kind 0 is an image and any other kind an
    // animation.
    std::list<Source> pending;
};

DefaultLogoScreen::DefaultLogoScreen() : impl_(std::make_unique<Impl>()) {
    if (resources::GroupResourceManager* grm = logo_group_manager())
        grm->set_group_mode(kGroup, kModeNeededNow);
    set_resource_group(kGroup);
}

DefaultLogoScreen::~DefaultLogoScreen() {
    if (resources::GroupResourceManager* grm = logo_group_manager())
        grm->release_group(kGroup);
}

const std::list<DefaultLogoScreen::Source>& DefaultLogoScreen::pending() const noexcept {
    return impl_->pending;
}

void DefaultLogoScreen::load() {
    // The order of the pushes is the order of showing: these two images, then what publisher/logo
    // holds, then data/logo.
    impl_->pending.push_back({0, "fsdata/splash2"});
    impl_->pending.push_back({0, "fsdata/splash1"});
    resources::GroupResourceManager* grm = logo_group_manager();
    if (grm)
        grm->group(kGroup)->clear_resources();
    scan_("publisher/logo", false);
    // The publisher's folder is made on disk when missing, so that it can be filled later.
    create_directories(std::string("publisher/logo/"));
    scan_("data/logo", false);
    if (grm)
        grm->set_group_mode(kGroup, kModeNeededNow);
    // Comes last because the base class calls make_logos, which needs the pending list filled.
    LogoFaderScreen::load();
}

// Queues a folder's files and goes down into its subfolders. The top folder is scanned for images
// and the subfolders for animations: publisher/logo/a.png is queued with kind 0,
// publisher/logo/x/b.a3d with kind 1.
void DefaultLogoScreen::scan_(const std::string& folder, bool animations) {
    const std::string pattern = folder + (animations ? "/*.a3d" : "/*.*");
    WIN32_FIND_DATAA found{};
    HANDLE search = packlib::pak_find_first_file(pattern.c_str(), &found);
    // A missing folder or one with no match adds nothing, and there is no search handle to close.
    if (search == INVALID_HANDLE_VALUE)
        return;
    resources::GroupResourceManager* grm = logo_group_manager();
    do {
        const std::string name = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Going into "." or ".." would scan the same folders without end.
            if (name != "." && name != "..")
                scan_(folder + "/" + name, true);
            continue;
        }
        const std::string path = folder + "/" + name;
        // Queued even without a resource manager; only the registration with the group depends on
        // one.
        impl_->pending.push_back({animations ? 1 : 0, path});
        if (grm)
            grm->group(kGroup)->add_resource(
                animations ? resources::kAnimationKind : Lark::ResourceImageKind(), path, std::string());
    } while (packlib::pak_find_next_file(search, &found));
    packlib::pak_find_close(search);
}

// Adds at most one logo per call. A source that cannot be loaded is dropped and the next one
// tried: if splash2 is missing and splash1 loads, splash1 is added and the rest stay pending. When
// no source is left the logo queue stays empty, which the base class takes as the end.
void DefaultLogoScreen::make_logos() {
    while (!impl_->pending.empty()) {
        const Source source = impl_->pending.front();
        impl_->pending.pop_front();
        if (source.kind == 0) {
            if (boost::shared_ptr<Lark::MemoryImage> image = Lark::GetSharedImage(source.path)) {
                add_image_logo(image);
                return;
            }
        } else if (std::shared_ptr<a3d::Animation> animation = get_a3d_animation(source.path)) {
            add_animation_logo(animation);
            return;
        }
    }
}

void DefaultLogoScreen::calculate() {
    // Repeated in each step, so a set_skip_allowed(false) on this screen lasts only until the next
    // one.
    set_skip_allowed(true);
    LogoFaderScreen::calculate();
}

}  // namespace ostra::lark

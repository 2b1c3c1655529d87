/*
 * Runs one frame of the scene's drawables: each is advanced, those still alive are drawn layer by
 * layer, and the finished ones leave the list last. The timed list wraps each renderer in an
 * adapter and leaves start times and the clock to the framework's delayed list. Both add methods
 * ignore a null renderer.
 */
#include "game/scene/basic_renderer.h"

#include <algorithm>

#include "framework/a3d/cubic.h"

namespace ostra::varnwick::gui {

BasicRenderer::~BasicRenderer() {
    finish_condition_ = nullptr;
}

void RendererList::add(BasicRendererPtr renderer) {
    if (renderer)
        renderers_.push_back(std::move(renderer));
}

void RendererList::remove(const BasicRendererPtr& renderer) {
    // Erases every entry equal to the pointer, so a renderer added twice goes completely; an
    // absent one changes nothing.
    renderers_.erase(std::remove(renderers_.begin(), renderers_.end(), renderer), renderers_.end());
}

void RendererList::advance_and_draw(Lark::Graphics& g, float dt, bool paused) {
    // Raw pointers are enough, since the copy below keeps each renderer alive until the function
    // returns. A renderer removed during the updates may still be drawn in this pass, and one
    // added then first runs in the next.
    std::vector<BasicRenderer*> to_draw;
    // Copied: a renderer's update may add to or remove from the list.
    const std::vector<BasicRendererPtr> current = renderers_;
    std::vector<BasicRendererPtr> finished;
    for (const BasicRendererPtr& r : current) {
        if (r->is_finished()) {
            finished.push_back(r);
            continue;
        }
        r->update(dt);
        if (r->is_finished()) {
            finished.push_back(r);
            continue;
        }
        if (paused && !r->visible_when_paused())
            continue;
        if (r->layer() != -1)
            to_draw.push_back(r.get());
    }
    std::stable_sort(to_draw.begin(), to_draw.end(),
                     [](const BasicRenderer* a, const BasicRenderer* b) { return a->layer() < b->layer(); });
    // Sorted layers 10, 20, 20 give the runs [0, 1) and [1, 3). Both underlays of layer 20 are
    // drawn before either picture, so no shadow covers a neighbour of the same layer.
    for (std::size_t begin = 0; begin < to_draw.size();) {
        std::size_t end = begin;
        while (end < to_draw.size() && to_draw[end]->layer() == to_draw[begin]->layer())
            ++end;
        for (std::size_t i = begin; i < end; ++i)
            to_draw[i]->draw_underlay(g);
        for (std::size_t i = begin; i < end; ++i)
            to_draw[i]->draw(g);
        begin = end;
    }
    for (const BasicRendererPtr& r : finished)
        remove(r);
}

namespace {

// A scene renderer as an entry of the delayed list.
class DelayedEntry : public ostra::g::DelayedRendererList::Renderer {
public:
    explicit DelayedEntry(BasicRendererPtr renderer) : renderer_(std::move(renderer)) {}
    void update(float dt) override { renderer_->update(dt); }
    bool is_finished() const override { return renderer_->is_finished(); }
    // Only draw is forwarded: underlays and layers play no part in a timed list.
    void draw(Lark::Graphics& g) override { renderer_->draw(g); }

private:
    BasicRendererPtr renderer_;
};

}  // namespace

TimedRendererList::TimedRendererList() : list_(std::make_unique<ostra::g::DelayedRendererList>()) {}
TimedRendererList::~TimedRendererList() = default;

void TimedRendererList::add(float start_time, BasicRendererPtr renderer) {
    if (renderer)
        list_->add(start_time, std::make_shared<DelayedEntry>(std::move(renderer)));
}

void TimedRendererList::update(float dt) {
    list_->update(dt);
}

void TimedRendererList::draw(Lark::Graphics& g) {
    list_->draw(g);
}

float TimedRendererList::clock() const noexcept {
    return list_->clock();
}

std::size_t TimedRendererList::size() const noexcept {
    return list_->size();
}

}  // namespace ostra::varnwick::gui

/*
 * Updates and draws a scene's renderers and drops the finished ones. RendererList orders drawing
 * by layer, while TimedRendererList holds renderers back until its own clock reaches their start
 * time and draws them in the order added.
 */
#include "Gui/scene/basic_renderer.h"

#include <algorithm>

#include "platform/crt.h"

namespace ostra::varnwick::gui {

BasicRenderer::~BasicRenderer() {
    finish_condition_ = nullptr;
}

void RendererList::add(BasicRendererPtr renderer) {
    if (renderer)
        renderers_.push_back(std::move(renderer));
}

void RendererList::remove(const BasicRendererPtr& renderer) {
    renderers_.erase(std::remove(renderers_.begin(), renderers_.end(), renderer), renderers_.end());
}

void RendererList::advance_and_draw(Lark::Graphics& g, float dt, bool paused) {
    std::vector<BasicRenderer*> to_draw;
    // Copied: a renderer's update may add to or remove from the list.
    const std::vector<BasicRendererPtr> current = renderers_;
    std::vector<BasicRendererPtr> finished;
    for (const BasicRendererPtr& r : current) {
        if (r->is_finished()) {
            finished.push_back(r);
            continue;
        }
        // Runs during a pause too; paused affects drawing alone.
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
    // Stable, so renderers of one layer keep their list order.
    std::stable_sort(to_draw.begin(), to_draw.end(),
                     [](const BasicRenderer* a, const BasicRenderer* b) { return a->layer() < b->layer(); });
    // Handles one layer at a time, with all its underlays before its drawings, so no underlay
    // covers a neighbour of the same layer.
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

void TimedRendererList::add(float start_time, BasicRendererPtr renderer) {
    if (renderer)
        entries_.emplace_back(start_time, std::move(renderer));
}

void TimedRendererList::update(float dt) {
    clock_ += dt;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->first <= clock_) {
            it->second->update(dt);
            if (it->second->is_finished()) {
                // erase returns the next entry, so the increment is skipped.
                it = entries_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void TimedRendererList::draw(Lark::Graphics& g) {
    for (auto& [start, renderer] : entries_) {
        if (start <= clock_)
            renderer->draw(g);
    }
}

float random_in_range(float min, float max) {
    const float r = static_cast<float>(platform::rand()) / static_cast<float>(platform::kRandMax);
    // The range is widened by 1 and cut back to max. From 1 to 3, r = 0.5 gives 2.5, while r = 0.8
    // gives 3.4 and returns 3.
    const float value = min + r * (max - min + 1.0f);
    return value > max ? max : value;
}

}  // namespace ostra::varnwick::gui

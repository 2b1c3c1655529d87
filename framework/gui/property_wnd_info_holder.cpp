/*
 * Keeps drawables in two registries, one keyed by element name and one by manager id, element and
 * property, and composes those whose mask shares a bit with the request into one 32-bit picture.
 * Size queries and rendering both rely on size_of_, so height times row_bytes from a query is the
 * buffer size that render_ then demands. Registration and removal take a manager id directly,
 * while lookups start from a file name that list_for_ translates first. The one instance is null
 * until it is created, and again once it is destroyed.
 */
#include "framework/gui/property_wnd_info_holder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "base/properties/property_manager_selecter.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

namespace ostra::lark {

namespace {
PropertyWndInfoHolder* g_holder = nullptr;
}

void PropertyWndInfoHolder::create_instance() {
    // A repeated call keeps the existing holder together with everything registered in it.
    if (!g_holder)
        g_holder = new PropertyWndInfoHolder();
}

PropertyWndInfoHolder* PropertyWndInfoHolder::instance() noexcept {
    return g_holder;
}

void PropertyWndInfoHolder::destroy_instance() {
    PropertyWndInfoHolder* holder = g_holder;
    // The pointer is cleared before the delete, so code run by the destruction of released sources
    // sees no holder instead of a half-destroyed one.
    g_holder = nullptr;
    delete holder;
}

void PropertyWndInfoHolder::add_preview(const std::string& element,
                                        const boost::shared_ptr<PreviewSource>& source, int mask) {
    // Entries accumulate in call order and duplicates are kept: a source added twice is drawn
    // twice.
    by_name_[element].push_back({mask, source});
}

void PropertyWndInfoHolder::add_preview_for(const std::string& element, const std::string& property,
                                            const std::string& manager_id,
                                            const boost::shared_ptr<PreviewSource>& source, int mask) {
    by_file_[manager_id][element][property].push_back({mask, source});
}

void PropertyWndInfoHolder::remove_preview(const std::string& element) {
    // Drops the element's whole list whatever the masks; an unknown name is no error.
    by_name_.erase(element);
}

void PropertyWndInfoHolder::remove_preview_for(const std::string& element, const std::string& property,
                                               const std::string& manager_id) {
    const auto manager = by_file_.find(manager_id);
    if (manager == by_file_.end())
        return;
    const auto found = manager->second.find(element);
    if (found == manager->second.end())
        return;
    // Levels left empty are pruned from the inside out, so the outer emptiness test has to come
    // after the inner erase.
    found->second.erase(property);
    if (found->second.empty())
        manager->second.erase(found);
    if (manager->second.empty())
        by_file_.erase(manager);
}

const PropertyWndInfoHolder::Entries* PropertyWndInfoHolder::list_for_(const std::string& element,
                                                                       const std::string& property,
                                                                       const std::string& file_name) const {
    // Uses find at every level, so a failed lookup inserts nothing. The returned pointer refers
    // into the map and holds until that property's list is removed.
    PropertyManagerSelecter* selecter = property_manager_selecter();
    const std::string id = selecter ? selecter->property_manager_id(file_name) : std::string();
    const auto manager = by_file_.find(id);
    if (manager == by_file_.end())
        return nullptr;
    const auto found = manager->second.find(element);
    if (found == manager->second.end())
        return nullptr;
    const auto entries = found->second.find(property);
    return entries == found->second.end() ? nullptr : &entries->second;
}

bool PropertyWndInfoHolder::size_of_(const Entries& entries, int& width, int& height, int& row_bytes,
                                     int& format, int mask) {
    // Starting from INT_MIN instead of 0 lets a picture lying wholly off the origin report its
    // true edge: x -30 with width 20 gives -10, which render_ then rejects.
    int right = INT_MIN;
    int bottom = INT_MIN;
    bool any = false;
    for (const Entry& entry : entries) {
        if (!(entry.mask & mask))
            continue;
        int x = 0, y = 0, w = 0, h = 0;
        entry.source->position(x, y);
        entry.source->dimensions(w, h);
        // The extent runs from the origin to the furthest edges. A 10x10 drawable at (0,0) and a
        // 20x5 one at (15,8) give 35 by 13, with 140 bytes a row.
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
        any = true;
    }
    if (!any)
        return false;
    width = right;
    height = bottom;
    row_bytes = width * 4;
    format = kPictureFormat;
    return true;
}

std::size_t PropertyWndInfoHolder::render_(const Entries& entries, void* buffer, std::size_t size, int mask) {
    int width = 0, height = 0, row_bytes = 0, format = 0;
    // A picture with no area (drawables placed left of or above the origin) has nothing to show.
    if (!size_of_(entries, width, height, row_bytes, format, mask) || width <= 0 || height <= 0)
        return 0;
    const std::size_t needed = static_cast<std::size_t>(height) * static_cast<std::size_t>(row_bytes);
    // Checked before any drawing, so a short buffer is left untouched. A 35 by 13 picture needs
    // 1820 bytes.
    if (size < needed)
        return 0;
    Lark::MemoryImage image;
    image.Create(width, height);
    Lark::Graphics g(&image);
    g.BeginDraw();
    // Drawn in registration order, so a later entry covers an earlier one where they overlap.
    for (const Entry& entry : entries) {
        if (!(entry.mask & mask))
            continue;
        int x = 0, y = 0;
        entry.source->position(x, y);
        g.Translate(x, y);
        entry.source->draw(g);
        // Undoes this entry's offset; otherwise it would add to the next entry's position.
        g.Translate(-x, -y);
    }
    g.EndDraw();
    const std::uint32_t* bits = image.GetBits();
    if (!bits)
        return 0;
    // Rows carry no padding at four bytes a pixel, so one copy moves the whole picture.
    std::memcpy(buffer, bits, needed);
    return needed;
}

void PropertyWndInfoHolder::picture_size(const std::string& element, int& width, int& height, int& row_bytes,
                                         int& format, int mask) const {
    const auto found = by_name_.find(element);
    // An unknown element leaves the outputs alone, just as a mask without a match does, so callers
    // need to preset them.
    if (found != by_name_.end())
        size_of_(found->second, width, height, row_bytes, format, mask);
}

void PropertyWndInfoHolder::picture_size_for(const std::string& element, const std::string& property,
                                             const std::string& file_name, int& width, int& height,
                                             int& row_bytes, int& format, int mask) const {
    if (const Entries* entries = list_for_(element, property, file_name))
        size_of_(*entries, width, height, row_bytes, format, mask);
}

std::size_t PropertyWndInfoHolder::render_picture(const std::string& element, void* buffer, std::size_t size,
                                                  int mask) const {
    const auto found = by_name_.find(element);
    return found == by_name_.end() ? 0 : render_(found->second, buffer, size, mask);
}

std::size_t PropertyWndInfoHolder::render_picture_for(const std::string& element, const std::string& property,
                                                      const std::string& file_name, void* buffer,
                                                      std::size_t size, int mask) const {
    const Entries* entries = list_for_(element, property, file_name);
    return entries ? render_(*entries, buffer, size, mask) : 0;
}

}  // namespace ostra::lark

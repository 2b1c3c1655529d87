// Preview pictures for the developer property window: game code registers drawables under an
// element's name (or under one property of an element in one property file), and the window
// asks for the picture's size and then for its pixels, choosing the drawables by a bit mask.
//
//     PropertyWndInfoHolder::create_instance();
//     PropertyWndInfoHolder::instance()->add_preview("root/shop/ok", source, 1);
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

namespace Lark {
class Graphics;
}

namespace ostra::lark {

// A drawable shown in a preview: it draws at its position inside the picture.
class PreviewSource {
public:
    virtual ~PreviewSource() = default;
    virtual void position(int& x, int& y) const = 0;
    virtual void dimensions(int& width, int& height) const = 0;
    virtual void draw(Lark::Graphics& g) = 0;
};

class PropertyWndInfoHolder {
public:
    // 32-bit pixels as the engine's memory images hold them.
    static constexpr int kPictureFormat = 5;

    virtual ~PropertyWndInfoHolder() = default;

    static void create_instance();
    static PropertyWndInfoHolder* instance() noexcept;
    static void destroy_instance();

    void add_preview(const std::string& element, const boost::shared_ptr<PreviewSource>& source, int mask);
    void add_preview_for(const std::string& element, const std::string& property,
                         const std::string& manager_id, const boost::shared_ptr<PreviewSource>& source,
                         int mask);
    void remove_preview(const std::string& element);
    void remove_preview_for(const std::string& element, const std::string& property,
                            const std::string& manager_id);

    // The picture of the drawables that share a bit with the mask: wide and high enough for each
    // one's position plus size. With none the outputs are left as they are.
    void picture_size(const std::string& element, int& width, int& height, int& row_bytes, int& format,
                      int mask) const;
    // The property file is named by its file; a file never registered matches nothing.
    void picture_size_for(const std::string& element, const std::string& property,
                          const std::string& file_name, int& width, int& height, int& row_bytes, int& format,
                          int mask) const;
    // Renders into the buffer; the bytes written, 0 when the buffer is too small or nothing drew.
    std::size_t render_picture(const std::string& element, void* buffer, std::size_t size, int mask) const;
    std::size_t render_picture_for(const std::string& element, const std::string& property,
                                   const std::string& file_name, void* buffer, std::size_t size,
                                   int mask) const;

private:
    struct Entry {
        int mask;
        boost::shared_ptr<PreviewSource> source;
    };
    using Entries = std::list<Entry>;

    const Entries* list_for_(const std::string& element, const std::string& property,
                             const std::string& file_name) const;
    static bool size_of_(const Entries& entries, int& width, int& height, int& row_bytes, int& format,
                         int mask);
    static std::size_t render_(const Entries& entries, void* buffer, std::size_t size, int mask);

    std::map<std::string, Entries> by_name_;
    std::map<std::string, std::map<std::string, std::map<std::string, Entries>>> by_file_;
};

}  // namespace ostra::lark

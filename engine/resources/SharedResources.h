// Images and image fonts loaded from files, shared through the maker's resource registry under the
// kinds "lark::image" and "lark::font": one file is loaded once and held by everyone who asks for
// it. Each resource watches the file it came from (ReloadWatch) and, when the group manager asks
// its resources to reload what changed, loads the file again into the very same image or font
// object, so that every holder sees the new pixels or glyphs.
//
//     grm.register_loader(Lark::ResourceImageKind(), std::make_shared<Lark::ResourceImageLoader>());
//     boost::shared_ptr<Lark::MemoryImage> back = Lark::GetSharedImage("data/menu/back.png");
//
// Failures: a missing or undecodable file gives an empty resource and an empty image or font;
// nothing is reported here (the engine's resource manager reports its own resources).
//
// Threads: the loaders run on the group manager's loading threads, several at once; reloads run
// on the thread that asks for them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "base/resources/resource.h"
#include "engine/resources/ImageCodec.h"

namespace ostra::resources {
class ResourceManager;
}

namespace Lark {

class ImageFont;
class MemoryImage;

}  // namespace Lark

namespace ostra::lark {

// A file and its last-write time as the disk reports it (0 for a file that exists only inside a
// pack, which therefore never changes).
class ReloadWatch {
public:
    ReloadWatch() = default;
    void set_callback(std::function<void()> callback) { callback_ = std::move(callback); }
    // Starts watching the path (nothing for an empty one): its time is read now.
    void set_path(const std::string& path);
    // Calls the callback when the file's time differs from the stored one, and stores the new
    // time. An empty callback then throws std::bad_function_call.
    void check();

    const std::string& path() const { return path_; }
    std::uint64_t time() const { return time_; }

private:
    std::function<void()> callback_;
    std::string path_;
    std::uint64_t time_ = 0;
};

}  // namespace ostra::lark

namespace Lark {

const char* ResourceImageKind();  // "lark::image"
const char* ResourceFontKind();   // "lark::font"

// The data text of an image request whose alpha-only pixels take a colour other than white
// (empty for white, so that ordinary requests keep their key).
std::string ImageRequestData(std::uint32_t alphaOnlyColor);

// The shared image of a file (empty when it cannot be loaded). An image that exists only as an
// alpha file gets alphaOnlyColor (0xRRGGBB) under its alpha.
boost::shared_ptr<MemoryImage> GetSharedImage(
    const std::string& path, std::uint32_t alphaOnlyColor = ImageCodec::kDefaultAlphaOnlyColor);
// The shared image font of a descriptor file (empty when the file does not exist).
boost::shared_ptr<ImageFont> GetSharedFont(const std::string& path);

class ResourceImage : public ostra::resources::Resource {
public:
    // Loads the image: a view of an atlas texture when an image-link file names one, else the
    // image file with its alpha file.
    ResourceImage(const std::string& path, const std::string& data);
    ~ResourceImage() override;

    std::uint64_t memory_size() const override;
    bool is_empty() const override;
    // True without an image, or while someone else holds it.
    bool is_in_use() const override;
    void reload_if_changed() override;
    // Loads the file again into the same image (cleared to transparent black when the file no
    // longer loads), then notifies the listeners. Nothing for a view or without an image.
    virtual void reload();

    const boost::shared_ptr<MemoryImage>& image() const { return image_; }
    const ostra::lark::ReloadWatch& image_watch() const { return image_watch_; }
    const ostra::lark::ReloadWatch& alpha_watch() const { return alpha_watch_; }

private:
    boost::shared_ptr<MemoryImage> image_;
    ostra::lark::ReloadWatch image_watch_;
    ostra::lark::ReloadWatch alpha_watch_;
    std::uint32_t alpha_only_color_;
};

class ResourceFont : public ostra::resources::Resource {
public:
    ResourceFont(const std::string& path, const std::string& data);
    ~ResourceFont() override;

    std::uint64_t memory_size() const override;
    bool is_empty() const override;
    // True while someone else holds the font; false without a font.
    bool is_in_use() const override;
    void reload_if_changed() override;

    const boost::shared_ptr<ImageFont>& font() const { return font_; }

private:
    void reload();

    boost::shared_ptr<ImageFont> font_;
    ostra::lark::ReloadWatch watch_;
};

class ResourceImageLoader : public ostra::resources::ResourceLoader {
public:
    std::shared_ptr<ostra::resources::Resource> load(const std::string& path,
                                                     const std::string& data) override;
};

class ResourceFontLoader : public ostra::resources::ResourceLoader {
public:
    std::shared_ptr<ostra::resources::Resource> load(const std::string& path,
                                                     const std::string& data) override;
};

// Registers both loaders with a registry (the application does this at start-up).
void RegisterResourceLoaders(ostra::resources::ResourceManager& manager);

}  // namespace Lark

/*
 * Turns a path, and for images a colour, into an image or font object that its holders share.
 * GetSharedImage and GetSharedFont hand kind, path and data text to LoadShared, which asks the
 * application's registry or, when there is none, builds the resource itself. Later
 * reload_if_changed compares file times through ReloadWatch, whose callback leads to reload. That
 * refills the existing object instead of replacing the pointer, so pointers given out earlier stay
 * valid, and then tells the listeners.
 */
#include "engine/resources/SharedResources.h"

#include <cstdio>
#include <memory>

#include "base/foundation/path.h"
#include "base/pak/PakInterface.h"
#include "base/resources/resource_manager.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLinkCache.h"
#include "engine/resources/ResourceHooks.h"

namespace ostra::lark {

void ReloadWatch::set_path(const std::string& path) {
    path_ = path;
    if (!path_.empty())
        time_ = ostra::file_write_time(path_.c_str());
}

void ReloadWatch::check() {
    if (path_.empty())
        return;
    const std::uint64_t now = ostra::file_write_time(path_.c_str());
    if (now == time_)
        return;
    // Stored before the call, so a callback that throws is not run again until the file's time
    // changes once more.
    time_ = now;
    callback_();  // an empty callback throws std::bad_function_call
}

}  // namespace ostra::lark

namespace Lark {
namespace {

constexpr const char* kAlphaColorPrefix = "alphacolor=";

// Reads back what ImageRequestData writes: "alphacolor=FF8000" gives 0xFF8000. Text without the
// prefix, or with no hex digits after it, leaves the default colour, since sscanf then does not
// touch the variable.
std::uint32_t AlphaOnlyColorOf(const std::string& data) {
    unsigned color = ImageCodec::kDefaultAlphaOnlyColor;
    if (data.rfind(kAlphaColorPrefix, 0) == 0)
        std::sscanf(data.c_str() + std::char_traits<char>::length(kAlphaColorPrefix), "%x", &color);
    return color & 0xFFFFFF;
}

// Keeps the pixels the image was given, or lets them go once uploaded, as the application says.
void SettleLoadedImage(MemoryImage& image) {
    if (GetPurgeLoadedImages())
        image.PurgeBits();
    else
        image.mPurgeAfterUpload = false;
}

std::shared_ptr<ostra::resources::Resource> LoadShared(const char* kind, const std::string& path,
                                                       const std::string& data) {
    if (ostra::resources::ResourceManager* manager = GetSharedResourceManager())
        return manager->load(kind, path, data);
    // Without the application's registry every request makes its own.
    if (std::string(kind) == ResourceImageKind())
        return std::make_shared<ResourceImage>(path, data);
    return std::make_shared<ResourceFont>(path, data);
}

}  // namespace

const char* ResourceImageKind() {
    return "lark::image";
}

const char* ResourceFontKind() {
    return "lark::font";
}

std::string ImageRequestData(std::uint32_t alphaOnlyColor) {
    // The top byte goes before the comparison, so 0x80FF8000 and 0x00FF8000 both become
    // "alphacolor=FF8000" and make the same request.
    alphaOnlyColor &= 0xFFFFFF;
    if (alphaOnlyColor == ImageCodec::kDefaultAlphaOnlyColor)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%s%06X", kAlphaColorPrefix, alphaOnlyColor);
    return text;
}

boost::shared_ptr<MemoryImage> GetSharedImage(const std::string& path, std::uint32_t alphaOnlyColor) {
    const auto resource = LoadShared(ResourceImageKind(), path, ImageRequestData(alphaOnlyColor));
    const auto* image = dynamic_cast<const ResourceImage*>(resource.get());
    // The returned pointer owns the image independently of the resource. Without a registry the
    // resource, and its watches with it, is gone on return, so such an image is not reloaded.
    return image ? image->image() : boost::shared_ptr<MemoryImage>();
}

boost::shared_ptr<ImageFont> GetSharedFont(const std::string& path) {
    const auto resource = LoadShared(ResourceFontKind(), path, std::string());
    const auto* font = dynamic_cast<const ResourceFont*>(resource.get());
    return font ? font->font() : boost::shared_ptr<ImageFont>();
}

// ---- ResourceImage ---------------------------------------------------------------------------

ResourceImage::ResourceImage(const std::string& path, const std::string& data)
    : Resource(path, data), alpha_only_color_(AlphaOnlyColorOf(data)) {
    image_ = ImageLinkCache::Instance().LoadLinkedImage(path, true);
    if (image_)
        return;  // a view of an atlas: nothing to watch
    std::pair<std::string, std::string> files;
    std::unique_ptr<ImageCodec::Image> loaded(
        ImageCodec::LoadImageFile(path, true, alpha_only_color_, files));
    // Nothing is watched after a failed load, so this resource stays empty even if the file
    // appears later.
    if (!loaded)
        return;
    image_.reset(new MemoryImage());
    image_->mFilePath = path;
    const int width = loaded->mWidth, height = loaded->mHeight;
    image_->AdoptBits(loaded->ReleaseBits(), width, height, true);
    SettleLoadedImage(*image_);
    loaded.reset();

    image_watch_.set_path(files.first);
    // The callbacks capture this, so the resource must stay at the address where it was built;
    // copying or moving it would leave them pointing at the old object.
    image_watch_.set_callback([this] { reload(); });
    alpha_watch_.set_path(files.second);
    alpha_watch_.set_callback([this] { reload(); });
}

ResourceImage::~ResourceImage() = default;

std::uint64_t ResourceImage::memory_size() const {
    return image_ ? static_cast<std::uint64_t>(image_->GetMemorySize()) : 0;
}

bool ResourceImage::is_empty() const {
    return !image_;
}

bool ResourceImage::is_in_use() const {
    return !image_ || image_.use_count() > 1;
}

void ResourceImage::reload_if_changed() {
    // When both files have changed, each watch calls reload, so the image is loaded and the
    // listeners are notified twice.
    image_watch_.check();
    alpha_watch_.check();
}

void ResourceImage::reload() {
    // A view has no watches, but reload is public, so direct calls are turned away here too.
    if (!image_ || image_->GetParent())
        return;
    std::unique_ptr<ImageCodec::Image> loaded(ImageCodec::LoadImageFile(path(), true, alpha_only_color_));
    if (loaded) {
        const int width = loaded->mWidth, height = loaded->mHeight;
        image_->AdoptBits(loaded->ReleaseBits(), width, height, true);
        SettleLoadedImage(*image_);
    } else {
        // image_ itself stays set, so is_empty remains false and a later good version of the file
        // can fill the same object.
        image_->Clear();
    }
    notify_listeners();
}

// ---- ResourceFont ----------------------------------------------------------------------------

ResourceFont::ResourceFont(const std::string& path, const std::string& data) : Resource(path, data) {
    if (!packlib::pak_file_exists(path.c_str()))
        return;
    font_.reset(new ImageFont(path));
    // Only the descriptor file is watched; a change to another file the font draws on does not by
    // itself cause a reload here.
    watch_.set_path(path);
    watch_.set_callback([this] { reload(); });
}

ResourceFont::~ResourceFont() = default;

std::uint64_t ResourceFont::memory_size() const {
    return font_ ? static_cast<std::uint64_t>(font_->GetMemorySize()) : 0;
}

bool ResourceFont::is_empty() const {
    return !font_;
}

bool ResourceFont::is_in_use() const {
    return font_ && font_.use_count() > 1;
}

void ResourceFont::reload_if_changed() {
    watch_.check();
}

void ResourceFont::reload() {
    if (!font_)
        return;
    font_->Reload();
    notify_listeners();
}

// ---- Loaders ---------------------------------------------------------------------------------

std::shared_ptr<ostra::resources::Resource> ResourceImageLoader::load(const std::string& path,
                                                                      const std::string& data) {
    return std::make_shared<ResourceImage>(path, data);
}

std::shared_ptr<ostra::resources::Resource> ResourceFontLoader::load(const std::string& path,
                                                                     const std::string& data) {
    return std::make_shared<ResourceFont>(path, data);
}

void RegisterResourceLoaders(ostra::resources::ResourceManager& manager) {
    // The kinds come from the same functions that GetSharedImage and GetSharedFont use, so
    // requests and loaders meet under the same text.
    manager.register_loader(ResourceImageKind(), std::make_shared<ResourceImageLoader>());
    manager.register_loader(ResourceFontKind(), std::make_shared<ResourceFontLoader>());
}

}  // namespace Lark

#include "framework/gui/skin.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/foundation/profiler.h"
#include "base/pak/PakInterface.h"
#include "base/properties/config_value.h"
#include "base/properties/language_text.h"
#include "base/properties/properties.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "base/properties/value_updater.h"
#include "base/properties/xml_parser.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "engine/resources/ResourceManager.h"
#include "engine/resources/SharedResources.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/animation_data.h"
#include "framework/a3d/animation_render.h"
#include "framework/a3d/resource_a3d.h"
#include "framework/gui/font_property.h"
#include "framework/gui/particle_definition.h"

namespace ostra::lark {

namespace {

struct Settings {
    Skin* language_skin = nullptr;
    Skin* common_skin = nullptr;
    std::string language_skin_file;
    std::string common_skin_file;
    std::string language;
    std::string texts_file;
    std::string resources_file = "properties/resources.xml";
    std::string override_resources_file;
    std::string data_folder = "data/";
    int screen_width = 0;
    int screen_height = 0;
    boost::shared_ptr<LanguageText> texts;
    SkinImageSource image_source;
    bool load_on_demand = false;
};

Settings& settings() {
    static Settings s;
    return s;
}

// One lock per cache, shared by both skins. Where two are held, the frame-data lock comes
// first, then the image lock.
std::recursive_mutex& image_lock() {
    static std::recursive_mutex lock;
    return lock;
}
std::recursive_mutex& animation_lock() {
    static std::recursive_mutex lock;
    return lock;
}
std::recursive_mutex& frame_data_lock() {
    static std::recursive_mutex lock;
    return lock;
}
std::mutex& load_resources_lock() {
    static std::mutex lock;
    return lock;
}

// "Data/Gui/coin.png" gives "Data/Gui/coin_anim.dat".
std::string frame_file_of(const std::string& image_path) {
    const std::size_t slash = image_path.find_last_of("/\\");
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = image_path.rfind('.');
    if (dot == std::string::npos || dot < name)
        dot = image_path.size();
    return image_path.substr(0, dot) + "_anim.dat";
}

boost::shared_ptr<AnimationData> optimized_frame_data(const std::string& image_path) {
    auto data = boost::make_shared<AnimationOptimizedData>();
    if (!data->load(frame_file_of(image_path)))
        return {};
    return data;
}

std::string local_path_of(const std::string& path) {
    const SkinImageSource& source = settings().image_source;
    return source.local_path ? source.local_path(path) : path;
}

ConfigValueReadOnly<bool> g_create_path_in_language_xml("debug/@create_path_in_language_xml", false);

std::string narrow(const std::wstring& text) {
    std::string out;
    narrow_from_wide(text.c_str(), text.size(), out);
    return out;
}

[[noreturn]] void report_cast_error(const std::string& name, const std::string& path) {
    OSTRA_THROW_RUNTIME("Attempt to read incorrect value of parameter '" + name + "' on a path '" + path +
                        "'");
}

// The whole text as a float; false for an empty text or one with characters left over.
bool read_float(const std::string& text, float& out) {
    try {
        out = boost::lexical_cast<float>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

// The font records of an engine resource manager, which keeps them for its derived classes: a
// pointer to the member taken through a derived class reads them from any manager.
struct FontRecords : Lark::ResourceManager {
    static const ResMap& of(const Lark::ResourceManager& resources) {
        return resources.*(&FontRecords::mFontMap);
    }
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void replace(Skin*& slot, Skin* skin) {
    Skin* previous = slot;
    slot = skin;
    delete previous;
}

}  // namespace

void set_skin_image_source(const SkinImageSource& source) {
    settings().image_source = source;
}

const SkinImageSource& skin_image_source() {
    return settings().image_source;
}

int parse_number_list(const std::string& text, int* numbers, int room) {
    std::istringstream in(text);
    for (int i = 0; i < room; ++i) {
        if (!(in >> numbers[i]))
            return i;
        in.get();
    }
    return room;
}

Skin::Skin(bool common, const std::string& file_name, Lark::ResourceManager* resources)
    : common_(common), file_name_(file_name), language_(settings().language), resources_(resources) {
    load_file_(file_name);
}

void Skin::load_file_(const std::string& file_name) {
    if (file_name.empty())
        return;
    Lark::XMLParser parser;
    if (!parser.OpenFile(file_name))
        return;  // a missing file leaves the skin empty: every reader falls back
    Lark::XMLElement element;
    while (parser.NextElement(&element)) {
        if (element.type == Lark::ElementStart && !element.attributes.empty()) {
            const std::string path = narrow(element.path) + "/" + narrow(element.value);
            for (const auto& [name, value] : element.attributes)
                attributes_[path + "/@" + narrow(name)] = value;
        } else if (element.type == Lark::ElementText) {
            attributes_[narrow(element.path)] = element.value;
        }
    }
}

// ---- The two skins ---------------------------------------------------------------------------------

Skin* Skin::language_skin() noexcept {
    return settings().language_skin;
}
Skin* Skin::common_skin() noexcept {
    return settings().common_skin;
}

void Skin::create_language_skin(Lark::ResourceManager* resources) {
    Settings& s = settings();
    if (resources) {
        resources->ParseResourcesFile(s.resources_file);
        resources->ParseResourcesFile(s.override_resources_file.empty() ? local_resources_file()
                                                                        : s.override_resources_file);
    }
    replace(s.language_skin, new Skin(false, s.language_skin_file, resources));
    s.texts = LanguageText::open(s.texts_file);
    LanguageText::set_create_missing(g_create_path_in_language_xml.value());
    set_font_lookup([](const std::string& name) {
        Skin* skin = language_skin();
        return skin ? skin->font_resource(name) : boost::shared_ptr<Lark::Font>();
    });
}

void Skin::create_common_skin(Lark::ResourceManager* resources) {
    Settings& s = settings();
    replace(s.common_skin, new Skin(true, s.common_skin_file, resources));
}

void Skin::create_language_skin_with_resources(Lark::ResourceManager* resources, const std::string& group) {
    create_language_skin(resources);
    language_skin()->load_resources(group);
}

void Skin::create_common_skin_with_resources(Lark::ResourceManager* resources, const std::string& group) {
    create_common_skin(resources);
    common_skin()->load_resources(group);
}

void Skin::destroy_language_skin() {
    set_font_lookup(FontLookup());
    replace(settings().language_skin, nullptr);
}

void Skin::destroy_common_skin() {
    replace(settings().common_skin, nullptr);
}

void Skin::set_language_skin_file(const char* file) {
    settings().language_skin_file = file;
}
void Skin::set_common_skin_file(const char* file) {
    settings().common_skin_file = file;
}
void Skin::set_language(const char* language) {
    settings().language = language;
}
void Skin::set_texts_file(const char* file) {
    settings().texts_file = file;
}
void Skin::set_resources_file(const char* file) {
    settings().resources_file = file;
}
void Skin::set_override_resources_file(const char* file) {
    settings().override_resources_file = file;
}
void Skin::set_data_folder(const char* folder) {
    std::string text = folder;
    if (text.empty() || text.back() != '/')
        text += '/';
    settings().data_folder = text;
}
std::string Skin::language_skin_file() {
    return settings().language_skin_file;
}
std::string Skin::common_skin_file() {
    return settings().common_skin_file;
}
std::string Skin::language() {
    return settings().language;
}
std::string Skin::texts_file() {
    return settings().texts_file;
}
std::string Skin::resources_file() {
    return settings().resources_file;
}
std::string Skin::override_resources_file() {
    return settings().override_resources_file;
}
std::string Skin::data_folder() {
    return settings().data_folder;
}

std::string Skin::local_resources_file() {
    const std::string& file = settings().resources_file;
    const std::size_t slash = file.find_last_of("/\\");
    std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = file.size();
    return file.substr(0, dot) + "_" + settings().language + file.substr(dot);
}

void Skin::set_screen_size(int width, int height) {
    settings().screen_width = width;
    settings().screen_height = height;
}
std::pair<int, int> Skin::screen_size() {
    return {settings().screen_width, settings().screen_height};
}

void Skin::set_load_on_demand(bool on) {
    settings().load_on_demand = on;
}
bool Skin::load_on_demand() {
    return settings().load_on_demand;
}

std::string Skin::element_of(const std::string& full_path) {
    const std::size_t at = full_path.rfind("/@");
    return at == std::string::npos ? full_path : full_path.substr(0, at);
}

std::string Skin::attribute_name_of(const std::string& full_path) {
    const std::size_t at = full_path.rfind("/@");
    return at == std::string::npos ? std::string() : full_path.substr(at + 2);
}

// ---- Texts ---------------------------------------------------------------------------------------

std::wstring Skin::text(const std::string& path) {
    const boost::shared_ptr<LanguageText>& texts = settings().texts;
    return texts ? texts->text(path) : std::wstring(path.begin(), path.end());
}

std::wstring Skin::formatted_text(const std::string& path, const WideSubstitutions& substitutions) {
    std::wstring out = text(path);
    substitutions.apply(out);
    return out;
}

bool Skin::text_exists(const std::string& path) {
    const boost::shared_ptr<LanguageText>& texts = settings().texts;
    return texts && texts->has_text(path);
}

bool Skin::text_attribute_exists(const std::string& path, const std::string& name) {
    return text_exists(path + "/@" + name);
}

void Skin::set_text(const std::string& path, const std::wstring& text) {
    if (const boost::shared_ptr<LanguageText>& texts = settings().texts)
        texts->set_text(path, text);
}

void Skin::remove_text(const std::string& path) {
    if (const boost::shared_ptr<LanguageText>& texts = settings().texts)
        texts->remove_text(path);
}

void Skin::remove_text_attribute(const std::string& path, const std::string& name) {
    remove_text(path + "/@" + name);
}

boost::shared_ptr<LanguageText> Skin::texts() {
    return settings().texts;
}

void Skin::add_text_listener(LanguageTextListener* listener) {
    if (const boost::shared_ptr<LanguageText>& texts = settings().texts)
        texts->add_listener(listener);
}

void Skin::remove_text_listener(LanguageTextListener* listener) {
    if (const boost::shared_ptr<LanguageText>& texts = settings().texts)
        texts->remove_listener(listener);
}

// ---- Raw attributes ------------------------------------------------------------------------------

std::string Skin::attribute(const std::string& path, const std::string& name,
                            const std::string& default_text) const {
    const auto found = attributes_.find(path + "/@" + name);
    return found == attributes_.end() ? default_text : narrow(found->second);
}

bool Skin::value_exist(const std::string& full_path) {
    const std::size_t at = full_path.rfind('@');
    if (at == std::string::npos)
        OSTRA_THROW_RUNTIME("Invalid path at attempt to check up existence of attribute");
    const std::string path = full_path.substr(0, at == 0 ? 0 : at - 1);
    const std::string name = full_path.substr(at + 1);
    if (property_manager_selecter())
        move_property(path, name, common_);
    // Looked up without a holder, which would leave an empty object behind for a missing path.
    if (PropertyManagerSelecter* selecter = property_manager_selecter())
        if (properties::PropertyManager* manager =
                selecter->property_manager(common_ ? kCommonPropertyManagerId : kLangPropertyManagerId))
            if (properties::Properties* object = manager->find_properties(path))
                if (object->property(name))
                    return true;
    if (attributes_.find(full_path) == attributes_.end())
        return false;
    LarkPropertyHolder holder(path, common_);
    holder.set_property(name, attribute(path, name, std::string()));
    return true;
}

bool Skin::has_attribute(const std::string& path, const std::string& name) {
    return value_exist(path + "/@" + name);
}

// ---- Resources ---------------------------------------------------------------------------------------

boost::shared_ptr<Lark::Image> Skin::image_resource(const std::string& name) const {
    if (!resources_)
        return {};
    return load_on_demand() ? resources_->LoadImageById(name) : resources_->FindImage(name);
}

boost::shared_ptr<Lark::Font> Skin::font_resource(const std::string& name) const {
    if (!resources_)
        return {};
    return load_on_demand() ? resources_->LoadFontById(name) : resources_->FindFont(name);
}

void Skin::load_resources(const std::string& group) {
    std::lock_guard<std::mutex> guard(load_resources_lock());
    if (load_on_demand() || !resources_)
        return;
    if (!resources_->LoadGroup(group)) {
        anonymous_log0.record() << resources_->GetErrorText() << std::endl;
        Lark::ThrowRecordedError(*resources_);
    }
}

void Skin::release_resources(const std::string& group) {
    std::lock_guard<std::mutex> guard(load_resources_lock());
    if (load_on_demand() || !resources_)
        return;
    resources_->ReleaseGroup(group);
}

boost::shared_ptr<Lark::Image> Skin::image(const std::string& name) const {
    boost::shared_ptr<Lark::Image> found = image_resource(name);
    if (found)
        return found;
    // A described image whose file is missing or damaged names that file.
    const Lark::ResourceManager::ImageRes* described = resources_ ? resources_->GetImageRes(name) : nullptr;
    if (!described)
        OSTRA_THROW_RUNTIME("Image resource not found: " + name);
    const auto [file, missing] = Lark::FailedImageFile(described->mPath);
    throw_data_file_error(OSTRA_HERE, "Image resource not found: " + name + " (no picture from " + file + ")",
                          file, missing);
}

boost::shared_ptr<Lark::Font> Skin::font(const std::string& name) const {
    boost::shared_ptr<Lark::Font> found = font_resource(name);
    if (found)
        return found;
    // A described font whose file is missing or damaged names that file.
    const std::string file = resources_ ? resources_->FontPath(name) : std::string();
    if (file.empty())
        OSTRA_THROW_RUNTIME("Font resource not found: " + name);
    throw_data_file_error(OSTRA_HERE, "Font resource not found: " + name + " (no font from " + file + ")",
                          file, !packlib::pak_file_exists(file.c_str()));
}

boost::shared_ptr<Lark::Image> Skin::get_image(const std::string& path, bool no_cache) {
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    const auto cached = image_cache_.find(path);
    if (cached != image_cache_.end())
        return cached->second;
    const SkinImageSource& source = settings().image_source;
    boost::shared_ptr<Lark::Image> image;
    if (source.image_by_path) {
        if (source.local_path)
            image = source.image_by_path(source.local_path(path));
        if (!image)
            image = source.image_by_path(path);
    }
    if (!no_cache)
        image_cache_[path] = image;
    return image;
}

void Skin::clear_image_cache() {
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    image_cache_.clear();
}

std::shared_ptr<a3d::Animation> Skin::get_a3d_animation(const std::string& path, bool no_cache) {
    ProfileScope scope("Skin::get_a3d_animation");
    std::lock_guard<std::recursive_mutex> guard(animation_lock());
    const auto cached = animation_cache_.find(path);
    if (cached != animation_cache_.end()) {
        ProfileScope hit("exists in cache");
        return cached->second;
    }
    std::shared_ptr<a3d::Animation> animation;
    {
        ProfileScope local("load by resource_local_path");
        animation = lark::get_a3d_animation(local_path_of(path));
    }
    if (!animation) {
        ProfileScope plain("load by orig path");
        animation = lark::get_a3d_animation(path);
    }
    if (!no_cache)
        animation_cache_[path] = animation;
    return animation;
}

void Skin::clear_animation_cache() {
    std::lock_guard<std::recursive_mutex> guard(animation_lock());
    animation_cache_.clear();
}

boost::shared_ptr<AnimationData> Skin::animation_data(const Lark::Image& image, bool no_cache) {
    std::lock_guard<std::recursive_mutex> guard(frame_data_lock());
    const std::string& path = image.mFilePath;
    if (path.empty())
        return boost::make_shared<AnimationRegularData>(image);
    const auto cached = frame_data_cache_.find(path);
    if (cached != frame_data_cache_.end())
        return cached->second;
    boost::shared_ptr<AnimationData> data = optimized_frame_data(path);
    if (!data)
        data = boost::make_shared<AnimationRegularData>(image);
    if (!no_cache)
        frame_data_cache_[path] = data;
    return data;
}

boost::shared_ptr<AnimationData> Skin::frame_data_by_path(const std::string& path, int width, int height,
                                                          int columns, int rows, bool no_cache) {
    std::lock_guard<std::recursive_mutex> guard(frame_data_lock());
    const auto cached = frame_data_cache_.find(path);
    if (cached != frame_data_cache_.end())
        return cached->second;
    boost::shared_ptr<AnimationData> data;
    if (!path.empty())
        data = optimized_frame_data(path);
    if (!data)
        data = boost::make_shared<AnimationRegularData>(width, height, columns, rows);
    if (!no_cache && !path.empty())
        frame_data_cache_[path] = data;
    return data;
}

boost::shared_ptr<AnimationData> Skin::frame_data_at_path(const std::string& path, bool no_cache) {
    std::lock_guard<std::recursive_mutex> guard(frame_data_lock());
    const auto cached = frame_data_cache_.find(path);
    if (cached != frame_data_cache_.end())
        return cached->second;
    if (boost::shared_ptr<AnimationData> data = optimized_frame_data(path)) {
        if (!no_cache)
            frame_data_cache_[path] = data;
        return data;
    }
    if (const boost::shared_ptr<Lark::Image> image = get_image(path, true))
        return animation_data(*image, no_cache);
    return {};
}

boost::shared_ptr<Lark::Font> Skin::font_by_path(const std::string& path, bool no_cache) {
    if (path.empty())
        return {};
    std::string normal = path;
    std::replace(normal.begin(), normal.end(), '\\', '/');
    normal = lower(normal);
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    for (const std::string& key : {local_path_of(normal), normal}) {
        const auto cached = font_cache_.find(key);
        if (cached != font_cache_.end())
            return cached->second;
    }
    boost::shared_ptr<Lark::Font> font = Lark::GetSharedFont(normal);
    if (font && !no_cache)
        font_cache_[normal] = font;
    return font;
}

void Skin::collect_loaded_fonts() {
    if (!resources_)
        return;
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    for (const auto& [id, record] : FontRecords::of(*resources_)) {
        const auto* font = static_cast<const Lark::ResourceManager::FontRes*>(record.get());
        if (!font->mFont)
            continue;
        std::string normal = font->mPath;
        std::replace(normal.begin(), normal.end(), '\\', '/');
        font_cache_[lower(normal)] = font->mFont;
    }
}

void Skin::clear_font_cache() {
    std::lock_guard<std::recursive_mutex> guard(image_lock());
    font_cache_.clear();
}

// ---- Typed readers -----------------------------------------------------------------------------------

bool Skin::xml_pair_(const std::string& path, const char* name, int& first, int& second) const {
    first = second = 0;
    const std::string text = attribute(path, name, std::string());
    int numbers[3];
    if (text.empty() || parse_number_list(text, numbers, 3) != 2)
        return false;
    first = numbers[0];
    second = numbers[1];
    return true;
}

Point Skin::xml_position(const std::string& path) const {
    Point out;
    xml_pair_(path, "position", out.x, out.y);
    return out;
}

Size Skin::xml_dimensions(const std::string& path) const {
    Size out;
    xml_pair_(path, "dimensions", out.width, out.height);
    return out;
}

math::Vector2<int> Skin::xml_offset(const std::string& path) const {
    math::Vector2<int> out{0, 0};
    xml_pair_(path, "offset", out.x, out.y);
    return out;
}

Point Skin::xml_hot_spot(const std::string& path, Size frame) const {
    Point out;
    if (!xml_pair_(path, "hot-spot", out.x, out.y))
        out = Point{frame.width / 2, frame.height / 2};
    return out;
}

Lark::Color Skin::xml_color(const std::string& path) const {
    const std::string text = attribute(path, "color", std::string());
    int numbers[5];
    const int count = text.empty() ? 0 : parse_number_list(text, numbers, 5);
    if (count < 3)
        return Lark::Color(0, 0, 0, 255);
    return Lark::Color(numbers[0], numbers[1], numbers[2], count > 3 ? numbers[3] : 255);
}

namespace {

properties::Property* find_property(LarkPropertyHolder& holder, const std::string& name) {
    return holder.properties() ? holder.properties()->property(name) : nullptr;
}

}  // namespace

Point Skin::position(const std::string& path) {
    LarkPropertyHolder holder(path, common_);
    if (properties::Property* property = find_property(holder, "position")) {
        Point out;
        parse_int_pair(property->value(), out.x, out.y);
        return out;
    }
    const Point value = xml_position(path);
    holder.add_point_property("position", value);
    return value;
}

Size Skin::dimensions(const std::string& path) {
    LarkPropertyHolder holder(path, common_);
    if (properties::Property* property = find_property(holder, "dimensions")) {
        Size out;
        parse_int_pair(property->value(), out.width, out.height);
        return out;
    }
    const Size value = xml_dimensions(path);
    holder.add_dimensions_property("dimensions", value);
    return value;
}

math::Vector2<int> Skin::offset(const std::string& path) {
    LarkPropertyHolder holder(path, common_);
    if (properties::Property* property = find_property(holder, "offset")) {
        math::Vector2<int> out{0, 0};
        parse_int_pair(property->value(), out.x, out.y);
        return out;
    }
    const math::Vector2<int> value = xml_offset(path);
    holder.add_offset_property("offset", value);
    return value;
}

Lark::Color Skin::color(const std::string& path) {
    LarkPropertyHolder holder(path, common_);
    if (properties::Property* property = find_property(holder, "color")) {
        Lark::Color out;
        parse_color(property->value(), out);
        return out;
    }
    const Lark::Color value = xml_color(path);
    holder.add_color_property("color", value);
    return value;
}

bool Skin::boolean(const std::string& path, const std::string& name, bool default_value) {
    LarkPropertyHolder holder(path, common_);
    std::string text;
    if (properties::Property* property = find_property(holder, name)) {
        text = property->value();
    } else {
        text = attribute(path, name, std::string());
        if (text.empty())
            text = default_value ? "true" : "false";
        holder.set_property(name, text);
    }
    return lower(text) == "true";
}

std::string Skin::string_attribute(const std::string& path, const std::string& name,
                                   const std::string& default_text) {
    LarkPropertyHolder holder(path, common_);
    if (properties::Property* property = find_property(holder, name))
        return property->value();
    const std::string text = attribute(path, name, default_text);
    holder.set_property(name, text);
    return text;
}

bool Skin::string_attribute_if_exists(const std::string& path, const std::string& name, std::string& out) {
    if (!has_attribute(path, name))
        return false;
    out = string_attribute(path, name, std::string());
    return true;
}

std::string Skin::path(const std::string& element, const Substitutions& substitutions) {
    std::string text = string_attribute(element, "path", std::string());
    substitutions.apply(text);
    return data_folder() + text;
}

boost::shared_ptr<Lark::Image> Skin::image_from_path_attribute(const std::string& element,
                                                               const Substitutions& substitutions,
                                                               bool no_cache) {
    std::string text = string_attribute(element, "path", std::string());
    substitutions.apply(text);
    if (text.empty())
        return {};
    boost::shared_ptr<Lark::Image> image = get_image(data_folder() + text, no_cache);
    // Without an image source (a program that reads the skins without pictures) nothing loads.
    if (image || !settings().image_source.image_by_path)
        return image;
    const auto [file, missing] = Lark::FailedImageFile(data_folder() + text);
    throw_data_file_error(OSTRA_HERE, "The picture of " + element + " (" + file + ") does not load", file,
                          missing);
}

boost::shared_ptr<Lark::Image> Skin::optional_image_from_path_attribute(const std::string& element,
                                                                        const Substitutions& substitutions) {
    std::string text = string_attribute(element, "path", std::string());
    substitutions.apply(text);
    return text.empty() ? boost::shared_ptr<Lark::Image>() : get_image(data_folder() + text);
}

boost::shared_ptr<Lark::Image> Skin::required_image(const std::string& path, const std::string& what) {
    boost::shared_ptr<Lark::Image> image = get_image(path);
    if (image || !settings().image_source.image_by_path)
        return image;
    const auto [file, missing] = Lark::FailedImageFile(path);
    throw_data_file_error(OSTRA_HERE, "The picture of " + what + " (" + file + ") does not load", file,
                          missing);
}

boost::shared_ptr<Lark::Image> Skin::image_at_path(const std::string& element, bool no_cache) {
    return image_from_path_attribute(element, Substitutions(), no_cache);
}

boost::shared_ptr<a3d::AnimationRender> Skin::animation_from_path_attribute(
    const std::string& element, const Substitutions& substitutions) {
    std::string text = string_attribute(element, "path", std::string());
    substitutions.apply(text);
    auto render = boost::make_shared<a3d::AnimationRender>();
    if (!text.empty())
        if (std::shared_ptr<a3d::Animation> animation = lark::get_a3d_animation(data_folder() + text))
            render->set_animation(std::move(animation));
    return render;
}

boost::shared_ptr<a3d::AnimationRender> Skin::animation_at_path(const std::string& element) {
    return animation_from_path_attribute(element, Substitutions());
}

bool Skin::particle_effect(const std::string& element, ParticleEmitterInfo& info) {
    return read_particle_definition(data_folder() + string_attribute(element, "psi", std::string()), info);
}

boost::shared_ptr<Lark::Font> Skin::font_at_path(const std::string& element) {
    const std::string name = string_attribute(element, "id", std::string());
    if (name.empty())
        return {};
    return font(name);
}

float Skin::float_variator_(const std::string& path, const std::string& name, bool has_default,
                            float default_value) {
    LarkPropertyHolder holder(path, common_);
    float value = 0;
    if (properties::Property* property = find_property(holder, name)) {
        if (!read_float(property->value(), value))
            report_cast_error(name, path);
        return value;
    }
    if (!read_float(attribute(path, name, std::string()), value)) {
        if (!has_default)
            report_cast_error(name, path);
        value = default_value;
    }
    holder.float_property(name, value);
    return value;
}

float Skin::float_variator(const std::string& path, const std::string& name) {
    return float_variator_(path, name, false, 0.0f);
}

float Skin::float_variator_or(const std::string& path, const std::string& name, float default_value) {
    return float_variator_(path, name, true, default_value);
}

int Skin::int_variator(const std::string& path, const std::string& name) {
    return int_of_(float_variator_(path, name, false, 0.0f), path, name);
}

int Skin::int_variator_or(const std::string& path, const std::string& name, int default_value) {
    return int_of_(float_variator_(path, name, true, static_cast<float>(default_value)), path, name);
}

int Skin::int_of_(float value, const std::string& path, const std::string& name) const {
    // A number no int can hold is an error of the file, reported like an unreadable one.
    if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f)
        OSTRA_THROW_RUNTIME("Attempt to read incorrect value of parameter '" + name + "' on a path '" + path +
                            "' in '" + file_name_ + "': the number is beyond the int range");
    return static_cast<int>(value);
}

}  // namespace ostra::lark

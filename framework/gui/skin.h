// The skins: the read-only description of how the screens look, an XML file flattened into a
// map from attribute paths ("root/shop/@position") to text, with typed readers, resources by
// name, images by path and the current language's texts.
//
// Two skins exist: the language skin (its values become properties of the language property
// manager) and the common skin (of the common manager). Every typed reader asks the property
// system first, so a value edited in the property window wins over the file; a value that had
// to come from the file is registered as the property.
//
//     Skin::set_language_skin_file("Data/skin_en.xml");
//     Skin::create_language_skin(&resources);
//     Point ok = Skin::language_skin()->position("root/shop/ok");
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/foundation/text.h"
#include "engine/graphics/Color.h"
#include "framework/gui/lark_property_holder.h"

namespace Lark {
class Font;
class Image;
class ResourceManager;
}  // namespace Lark

namespace ostra::lark {

class AnimationData;
class LanguageText;
struct ParticleEmitterInfo;
class LanguageTextListener;
namespace a3d {
class Animation;
class AnimationRender;
}  // namespace a3d

// Where the skins load images by file path: the application installs its shared-image lookup
// and the language-local variant of a path.
struct SkinImageSource {
    boost::function<boost::shared_ptr<Lark::Image>(const std::string& path)> image_by_path;
    boost::function<std::string(const std::string& path)> local_path;
};
void set_skin_image_source(const SkinImageSource& source);
const SkinImageSource& skin_image_source();

class Skin {
public:
    Skin(bool common, const std::string& file_name, Lark::ResourceManager* resources);
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    // ---- The two skins and their settings ----------------------------------------------------
    static Skin* language_skin() noexcept;
    static Skin* common_skin() noexcept;
    // Parses the resources file and its language variant (or the override file), loads the
    // language skin file and the texts file, and installs the font lookup of the property
    // updaters.
    static void create_language_skin(Lark::ResourceManager* resources);
    static void create_common_skin(Lark::ResourceManager* resources);
    // The same, then load_resources of the group on the new skin.
    static void create_language_skin_with_resources(Lark::ResourceManager* resources,
                                                    const std::string& group);
    static void create_common_skin_with_resources(Lark::ResourceManager* resources, const std::string& group);
    static void destroy_language_skin();
    static void destroy_common_skin();

    static void set_language_skin_file(const char* file);
    static void set_common_skin_file(const char* file);
    static void set_language(const char* language);
    static void set_texts_file(const char* file);
    static void set_resources_file(const char* file);
    static void set_override_resources_file(const char* file);
    // A "/" is appended unless the text ends with one.
    static void set_data_folder(const char* folder);
    static std::string language_skin_file();
    static std::string common_skin_file();
    static std::string language();
    static std::string texts_file();
    static std::string resources_file();
    static std::string override_resources_file();
    static std::string data_folder();
    // The resources file with "_<language>" before its extension.
    static std::string local_resources_file();
    static void set_screen_size(int width, int height);
    static std::pair<int, int> screen_size();
    // On: the lookups by name let the resource manager load what is not loaded yet, and
    // load_resources loads nothing.
    static void set_load_on_demand(bool on);
    static bool load_on_demand();
    // A full attribute path split at its last "/@": the element (the whole text without one)
    // and the attribute name (empty without one).
    static std::string element_of(const std::string& full_path);
    static std::string attribute_name_of(const std::string& full_path);

    // ---- Texts of the current language -------------------------------------------------------
    static std::wstring text(const std::string& path);
    static std::wstring formatted_text(const std::string& path, const WideSubstitutions& substitutions);
    static bool text_exists(const std::string& path);
    static bool text_attribute_exists(const std::string& path, const std::string& name);
    static void set_text(const std::string& path, const std::wstring& text);
    static void remove_text(const std::string& path);
    static void remove_text_attribute(const std::string& path, const std::string& name);
    static boost::shared_ptr<LanguageText> texts();
    static void add_text_listener(LanguageTextListener* listener);
    static void remove_text_listener(LanguageTextListener* listener);

    // ---- Raw attributes ----------------------------------------------------------------------
    bool holders_flag() const noexcept { return common_; }
    std::string attribute(const std::string& path, const std::string& name,
                          const std::string& default_text) const;
    // True when this skin's manager has the property or the file has the attribute; a value
    // found in the file is registered as the property. Throws without an '@'.
    bool value_exist(const std::string& full_path);
    bool has_attribute(const std::string& path, const std::string& name);
    const std::map<std::string, std::wstring>& attributes() const noexcept { return attributes_; }

    // ---- Resources ---------------------------------------------------------------------------
    // Loaded resources by name; the first two throw "... resource not found: <name>".
    boost::shared_ptr<Lark::Image> image(const std::string& name) const;
    boost::shared_ptr<Lark::Font> font(const std::string& name) const;
    boost::shared_ptr<Lark::Image> image_resource(const std::string& name) const;
    boost::shared_ptr<Lark::Font> font_resource(const std::string& name) const;
    // The language-local file first, then the path; unless no_cache, the answer (an empty one
    // too) is kept, so a missing file is tried once.
    boost::shared_ptr<Lark::Image> get_image(const std::string& path, bool no_cache = false);
    boost::shared_ptr<Lark::Image> image_by_path(const std::string& path, bool no_cache = false) {
        return get_image(path, no_cache);
    }
    // The picture of a file the game's data names, found as get_image finds it: one that is
    // missing or does not load throws ostra::DataFileError naming the file, `what` (what wanted
    // the picture) in its message. Empty without an image source (set_skin_image_source), where
    // no picture loads.
    boost::shared_ptr<Lark::Image> required_image(const std::string& path, const std::string& what);
    void clear_image_cache();
    // Loads the resource group; throws the resource manager's error text when it fails. Every
    // call adds a reference to the group, also a failed one; release_resources removes one and
    // the last frees the group's objects.
    void load_resources(const std::string& group);
    void release_resources(const std::string& group);
    Lark::ResourceManager* resource_manager() const noexcept { return resources_; }

    // The animation of the file through the animation resources, cached like images.
    std::shared_ptr<a3d::Animation> get_a3d_animation(const std::string& path, bool no_cache = false);
    void clear_animation_cache();
    // The sprite-sheet frame table of the image: the "_anim.dat" file beside the image's file
    // when there is one, else the image's grid. An image without a file gets a new table on
    // every call; others are cached by their path.
    boost::shared_ptr<AnimationData> animation_data(const Lark::Image& image, bool no_cache = false);
    // The table of the path: cached, else its "_anim.dat" file, else a grid of columns x rows
    // cells over the frame size.
    boost::shared_ptr<AnimationData> frame_data_by_path(const std::string& path, int width, int height,
                                                        int columns, int rows, bool no_cache = false);
    // The table of the path: cached, else its "_anim.dat" file, else the table of the image of
    // the path; empty when there is no image either.
    boost::shared_ptr<AnimationData> frame_data_at_path(const std::string& path, bool no_cache = false);
    // The image font of a descriptor file, by its path with "/" separators, lower-cased; the
    // language-local file first. Empty for an empty path or a missing file.
    boost::shared_ptr<Lark::Font> font_by_path(const std::string& path, bool no_cache = false);
    // Puts every loaded font of the resource manager into the font cache under its normalised
    // file path, so that font_by_path finds it without loading the file again.
    void collect_loaded_fonts();
    void clear_font_cache();

    // ---- Typed readers: property first, else the file's value, registered --------------------
    Point position(const std::string& path);
    Size dimensions(const std::string& path);
    math::Vector2<int> offset(const std::string& path);
    Lark::Color color(const std::string& path);
    bool boolean(const std::string& path, const std::string& name, bool default_value);
    std::string string_attribute(const std::string& path, const std::string& name,
                                 const std::string& default_text);
    bool string_attribute_if_exists(const std::string& path, const std::string& name, std::string& out);
    // The data folder followed by the "path" value with the substitutions applied.
    std::string path(const std::string& element, const Substitutions& substitutions = Substitutions());
    // The picture the element's "path" names (the data folder before it, the substitutions
    // applied); empty when it names none. A picture it names that is missing or does not load
    // throws ostra::DataFileError naming the file (not without an image source, where no picture
    // loads); the optional form answers empty for it too, for a picture the screens do without (a
    // fallback follows).
    boost::shared_ptr<Lark::Image> image_from_path_attribute(const std::string& element,
                                                             const Substitutions& substitutions,
                                                             bool no_cache = false);
    boost::shared_ptr<Lark::Image> optional_image_from_path_attribute(const std::string& element,
                                                                      const Substitutions& substitutions);
    boost::shared_ptr<Lark::Image> image_at_path(const std::string& element, bool no_cache = false);
    // A new render in every case, with the animation of the "path" value when there is one.
    boost::shared_ptr<a3d::AnimationRender> animation_from_path_attribute(const std::string& element,
                                                                          const Substitutions& substitutions);
    boost::shared_ptr<a3d::AnimationRender> animation_at_path(const std::string& element);
    // The particle description of the file named by "psi" (under the data folder), read also
    // for an empty name; false, with the reader's defaults, when it cannot be read.
    bool particle_effect(const std::string& element, ParticleEmitterInfo& info);
    // The font resource named by "id"; empty for an empty name, throws for an unknown one.
    boost::shared_ptr<Lark::Font> font_at_path(const std::string& element);
    // Throws "Attempt to read incorrect value of parameter ..." for a value that is no number
    // (from the file only when there is no default).
    float float_variator_(const std::string& path, const std::string& name, bool has_default,
                          float default_value);
    float float_variator(const std::string& path, const std::string& name);
    float float_variator_or(const std::string& path, const std::string& name, float default_value);
    // The value truncated toward zero; throws the same error, naming the skin's file, for a number
    // beyond the int range.
    int int_variator(const std::string& path, const std::string& name);
    int int_variator_or(const std::string& path, const std::string& name, int default_value);

    // The file's values only, registering nothing: exactly two numbers, else (0, 0); colours
    // three or four numbers, else opaque black.
    Point xml_position(const std::string& path) const;
    Size xml_dimensions(const std::string& path) const;
    math::Vector2<int> xml_offset(const std::string& path) const;
    Lark::Color xml_color(const std::string& path) const;
    // A cursor picture's hot spot, the pixel that stands where the pointer points (and a click
    // lands): the element's "hot-spot" pair, else the centre of a frame of the given size.
    Point xml_hot_spot(const std::string& path, Size frame) const;

private:
    void load_file_(const std::string& file_name);
    bool xml_pair_(const std::string& path, const char* name, int& first, int& second) const;
    int int_of_(float value, const std::string& path, const std::string& name) const;

    bool common_;
    std::string file_name_;
    std::map<std::string, std::wstring> attributes_;
    std::string language_;
    Lark::ResourceManager* resources_;
    std::map<std::string, boost::shared_ptr<Lark::Image>> image_cache_;
    std::map<std::string, boost::shared_ptr<AnimationData>> frame_data_cache_;
    std::map<std::string, std::shared_ptr<a3d::Animation>> animation_cache_;
    std::map<std::string, boost::shared_ptr<Lark::Font>> font_cache_;
};

// The integers of the text, each followed by one character taken unchecked, at most `room`;
// answers how many were read.
int parse_number_list(const std::string& text, int* numbers, int room);

}  // namespace ostra::lark

// Texture maps of animation materials. A map names an image, a list of frames cut from texture
// atlases, or a video, and after loading holds the image applied now, its wrap flags and its
// texture matrix. Controllers animate the map's frame, matrix and video position.
//
// Videos come from the media layer through an opener installed with set_video_opener; without
// one, a map whose video file exists loads its still texture instead.
//
// Main thread only (loading reaches the texture cache, which is locked).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "framework/a3d/controller.h"
#include "framework/a3d/type_names.h"

namespace Lark {
class Image;
}

namespace ostra::lark::a3d {

class AnimationLoaderBase;

// A video playing as a map's image.
class MapVideo {
public:
    virtual ~MapVideo();
    // Moves the video to the time in seconds.
    virtual void set_time(float seconds) = 0;
    // The length in seconds.
    virtual float duration() const = 0;
};

struct OpenedVideo {
    boost::shared_ptr<Lark::Image> image;
    std::shared_ptr<MapVideo> video;
};
// Opens the video at the path (looping when asked; the flag is the map's video flag); an empty
// result when it cannot.
using VideoOpener = std::function<OpenedVideo(const std::string& path, bool looping, bool flag)>;
// Installs the media layer's opener (an empty function removes it).
void set_video_opener(VideoOpener opener);

struct TextureFrame {
    std::string texture;
    float left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t x = 0, y = 0;
    std::int32_t width = 0, height = 0;
};

class Map : public g::ControlledObj {
public:
    std::string name;
    std::string video_file;
    std::vector<TextureFrame> frames;
    std::vector<boost::shared_ptr<Lark::Image>> frame_images;
    boost::shared_ptr<Lark::Image> image;
    std::string folder;
    std::int32_t current_frame = 0;
    bool wrap_v = true;
    bool wrap_u = true;
    bool video_flag = false;
    math::Matrix4 matrix = identity_matrix();
    std::shared_ptr<MapVideo> video;

    Map() = default;
    Map(const Map&) = default;
    Map& operator=(const Map&) = default;

    // Loads the image, the frame images or the video (see the map's record for what a map names).
    void load(AnimationLoaderBase& loader, const std::string& folder, int flags);
    // Shows the frame; the image changes only for an index of a loaded frame image.
    void set_frame(std::int32_t index);
    // Replaces the image of a map without frames whose name matches (case ignored, with or
    // without the stored extension).
    bool set_texture(const std::string& texture_name, boost::shared_ptr<Lark::Image> new_image);
    void set_video_time(float t);
    void set_image(boost::shared_ptr<Lark::Image> new_image) { image = std::move(new_image); }
    void set_matrix(const math::Matrix4& m) { matrix = m; }
    int memory_size() const { return 218 + static_cast<int>(name.size() + video_file.size()); }

    // The map record.
    void read_record(io::IStream& in);
    void write_record(io::OStream& out) const;
};

// Appends the frames of a list that names them only (the frame lists of older map and material
// records).
void read_name_frames(io::IStream& in, std::vector<TextureFrame>& frames);

// Hands the time its map receives to the map's video; neither local time nor the enabled flag
// play a part.
class MapVideoTextureController : public g::Controller {
public:
    void apply(float time) override;
    const char* type_name() const override { return names::kMapVideo; }
};

}  // namespace ostra::lark::a3d

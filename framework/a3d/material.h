// Materials of animation objects. A material colours and blends an object's triangles and owns
// two texture maps (map.h; texture stages 0 and 1). Controllers animate the material's alpha and
// colour; the maps' own controllers animate their frame, matrix and video position.
//
// Main thread only (loading reaches the texture cache, which is locked).
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/a3d/controller.h"
#include "framework/a3d/map.h"

namespace Lark {
class Image;
}

namespace ostra::lark::a3d {

class AnimationLoaderBase;

class Material : public g::ControlledObj {
public:
    float alpha = 1.0f;
    std::int32_t red = 0, green = 0, blue = 0, color_alpha = 255;
    bool two_sided = false;
    std::int32_t draw_mode = 0;
    Map map;
    Map second_map;

    Material() { second_map.video_flag = true; }
    Material(const Material&) = default;
    Material& operator=(const Material&) = default;

    void set_alpha(float value) { alpha = value; }
    void set_diffuse_color(RgbaF color);
    void set_draw_mode(std::int32_t mode) { draw_mode = mode; }
    void set_two_sided(bool value) { two_sided = value; }
    void set_time(float t) override;
    void load_textures(AnimationLoaderBase& loader, const std::string& folder, int flags);
    bool set_texture(const std::string& texture_name, boost::shared_ptr<Lark::Image> image) {
        return map.set_texture(texture_name, std::move(image));
    }
    int memory_size() const { return 480 + map.memory_size() + second_map.memory_size(); }

    // The material record (versions 0 to 6; later ones read as 6). The writer writes version 6.
    void read_record(io::IStream& in);
    void write_record(io::OStream& out) const;
};

}  // namespace ostra::lark::a3d

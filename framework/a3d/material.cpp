/*
 * Reads and writes material records, loads the textures of the two maps and passes time on to
 * them. Older records hold a single texture name or frame list and keep the texture controllers
 * with the material; reading brings them into the current form, where the maps own these. Writing
 * produces version 6 only, so an old record comes out in the new layout.
 */
#include "framework/a3d/material.h"

#include "framework/a3d/texture_animation.h"

namespace ostra::lark::a3d {

// The colour's own alpha is ignored and color_alpha becomes 255; transparency lives in the
// separate alpha field. A component of 0.5 is stored as 128.
void Material::set_diffuse_color(RgbaF color) {
    red = unit_to_byte(color.r);
    green = unit_to_byte(color.g);
    blue = unit_to_byte(color.b);
    color_alpha = 255;
}

// The material's own controllers run first, then both maps receive the same time.
void Material::set_time(float t) {
    apply_controllers(t, this);
    map.set_time(t);
    second_map.set_time(t);
}

void Material::load_textures(AnimationLoaderBase& loader, const std::string& folder, int flags) {
    map.load(loader, folder, flags);
    second_map.load(loader, folder, flags);
}

void Material::read_record(io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in)
        return;
    if (version > 6)
        version = 6;
    // From version 6 the name is part of the map record instead.
    if (version < 6)
        in.read_string(map.name);
    g::detail::read_float(in, alpha);
    if (version >= 1) {
        in.read_int32(draw_mode);
        // The range check covers versions 1 and 2 only; later versions keep the stored mode as it
        // is.
        if (version < 3 && (draw_mode < 0 || draw_mode > 2))
            draw_mode = 0;
    } else {
        draw_mode = 0;
    }
    if (!in)
        return;
    if (version >= 2 && version <= 5) {
        map.frames.clear();
        read_name_frames(in, map.frames);
    }
    read_controllers(in);
    if (version >= 4) {
        // Four integers are stored but the first is unused; the writer puts 0 there to keep the
        // layout.
        std::int32_t rgb[4] = {0, 0, 0, 0};
        in.read_raw(rgb, sizeof rgb);
        if (in) {
            red = rgb[1], green = rgb[2], blue = rgb[3];
            color_alpha = 255;
        }
    } else {
        red = green = blue = color_alpha = 255;
    }
    if (version >= 5) {
        std::uint8_t flag = 0;
        io::read_byte(in, flag);
        if (in)
            two_sided = flag != 0;
    } else {
        two_sided = true;
    }
    // Moves texture controllers to the first map. Each is added to the map before it is erased
    // here, and erase supplies the next iterator because the old one is no longer valid.
    if (version < 6) {
        for (auto it = controllers_.begin(); it != controllers_.end();) {
            g::Controller* c = it->get();
            if (dynamic_cast<TextureTransformationController*>(c) ||
                dynamic_cast<TextureAnimationController*>(c) ||
                dynamic_cast<DiscreteTextureTransformationController*>(c)) {
                map.add_controller(*it);
                it = controllers_.erase(it);
            } else {
                ++it;
            }
        }
        return;
    }
    map.read_record(in);
    second_map.read_record(in);
}

void Material::write_record(io::OStream& out) const {
    out.write_int32(std::int32_t{6});
    g::detail::write_float(out, alpha);
    out.write_int32(draw_mode);
    write_controllers(out);
    const std::int32_t rgb[4] = {0, red, green, blue};
    out.write_raw(rgb, sizeof rgb);
    io::write_byte(out, two_sided ? 1 : 0);
    map.write_record(out);
    second_map.write_record(out);
}

}  // namespace ostra::lark::a3d

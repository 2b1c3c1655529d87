/*
 * Reads, writes and loads a texture map, and changes its image, frame and video time afterwards.
 * The record supplies the name, frames, wrap flags and controllers; loading then turns the names
 * into images, trying frames first, a video second and a still texture last. Still images come
 * from the shared texture cache, videos from an installed opener kept under a lock. When a video
 * opens, a controller is attached that passes the map's time on to it.
 */
#include "framework/a3d/map.h"

#include <cctype>
#include <mutex>

#include "base/pak/PakInterface.h"
#include "framework/a3d/texture_cache.h"

namespace ostra::lark::a3d {

namespace {

// Guards the opener below; hold it while using the reference that video_opener returns.
std::mutex video_lock;
VideoOpener& video_opener() {
    static VideoOpener opener;
    return opener;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Replaces the frames with those of a version 2 map record. A frame is appended only once it was
// read whole, so a stream failure keeps the complete frames before it.
void read_frame_vector(io::IStream& in, std::vector<TextureFrame>& frames) {
    frames.clear();
    std::uint32_t count = 0;
    in.read_int32(count);
    if (!in)
        return;
    // This value is a marker, not a count; the real count follows it.
    if (count == 0xFFFFFFFEu) {
        in.read_int32(count);
        if (!in)
            return;
    }
    for (std::uint32_t i = 0; i < count && in; ++i) {
        TextureFrame frame;
        std::uint32_t version = 0;
        in.read_int32(version);
        in.read_string(frame.texture);
        float rect[4] = {0, 0, 0, 0};
        in.read_raw(rect, sizeof rect);
        std::int32_t numbers[4] = {0, 0, 0, 0};
        in.read_raw(numbers, sizeof numbers);
        // Version 1 frames carry 16 more bytes, which must be consumed so that the next frame
        // starts at the right place.
        if (version == 1) {
            char ignored[16];
            in.read_raw(ignored, sizeof ignored);
        }
        if (!in)
            return;
        frame.left = rect[0], frame.top = rect[1], frame.right = rect[2], frame.bottom = rect[3];
        frame.width = numbers[0], frame.height = numbers[1], frame.x = numbers[2], frame.y = numbers[3];
        frames.push_back(std::move(frame));
    }
}

}  // namespace

// Appends without clearing, so a caller that wants a fresh list empties it first. The frames keep
// zero rectangles and sizes.
void read_name_frames(io::IStream& in, std::vector<TextureFrame>& frames) {
    std::uint32_t count = 0;
    if (!g::detail::read_vector_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count && in; ++i) {
        TextureFrame frame;
        in.read_string(frame.texture);
        if (!in)
            return;
        frames.push_back(std::move(frame));
    }
}

MapVideo::~MapVideo() = default;

void set_video_opener(VideoOpener opener) {
    std::lock_guard<std::mutex> guard(video_lock);
    video_opener() = std::move(opener);
}

// The version selects the layout: full frames from version 2, names only before that; wrap flags
// from version 1, with both directions wrapping in version 0.
void Map::read_record(io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);
    in.read_string(name);
    if (!in)
        return;
    if (version >= 2) {
        read_frame_vector(in, frames);
    } else {
        read_name_frames(in, frames);
    }
    if (version >= 1) {
        std::uint8_t u = 1, v = 1;
        io::read_byte(in, u);
        io::read_byte(in, v);
        if (!in)
            return;
        wrap_u = u != 0;
        wrap_v = v != 0;
    } else {
        wrap_u = wrap_v = true;
    }
    read_controllers(in);
}

// Writes map version 2 with frame version 0, so the reader expects no extra 16 bytes. Field order
// must match read_record, including width and height ahead of x and y.
void Map::write_record(io::OStream& out) const {
    out.write_int32(std::int32_t{2});
    out.write_string(name);
    out.write_int32(static_cast<std::uint32_t>(frames.size()));
    for (const TextureFrame& frame : frames) {
        out.write_int32(std::uint32_t{0});
        out.write_string(frame.texture);
        const float rect[4] = {frame.left, frame.top, frame.right, frame.bottom};
        out.write_raw(rect, sizeof rect);
        const std::int32_t numbers[4] = {frame.width, frame.height, frame.x, frame.y};
        out.write_raw(numbers, sizeof numbers);
    }
    io::write_byte(out, wrap_u ? 1 : 0);
    io::write_byte(out, wrap_v ? 1 : 0);
    write_controllers(out);
}

void Map::load(AnimationLoaderBase& loader, const std::string& load_folder, int flags) {
    folder = load_folder;
    // The stored name loses its extension for good, so logo.tga becomes logo; the video lookups
    // and a later write_record use the short form.
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    if (packlib::pak_file_exists((folder + name + ".ogv").c_str()))
        video_file = name + ".ogv";
    else if (packlib::pak_file_exists((folder + name + ".ivf").c_str()))
        video_file = name + ".ivf";

    // Frames take precedence even when a video file was found. frame_images stays parallel to
    // frames, index for index, which set_frame relies on.
    if (!frames.empty()) {
        frame_images.assign(frames.size(), nullptr);
        for (std::size_t i = 0; i < frames.size(); ++i)
            frame_images[i] = TextureCache::instance().get(frames[i].texture, folder, loader, flags);
        image = frame_images[0];
        return;
    }
    if (!video_file.empty()) {
        VideoOpener opener;
        {
            // The opener is copied under the lock and called after its release, so an opener that
            // itself calls set_video_opener does not deadlock on this non-recursive mutex.
            std::lock_guard<std::mutex> guard(video_lock);
            opener = video_opener();
        }
        if (opener) {
            const bool looping = lower(video_file).find("_loop") != std::string::npos;
            OpenedVideo opened = opener(folder + video_file, looping, video_flag);
            // Both halves are required; with either missing, the map falls through to the still
            // texture below.
            if (opened.image && opened.video) {
                image = opened.image;
                video = opened.video;
                // An earlier video controller is taken out before the new one goes in. The loop
                // must end after the removal, since the list it walks has changed.
                for (auto& entry : controllers_) {
                    if (dynamic_cast<MapVideoTextureController*>(entry.get())) {
                        remove_controller(entry.get());
                        break;
                    }
                }
                auto controller = std::make_shared<MapVideoTextureController>();
                controller->range_start = 0.0f;
                // The controller's range covers the whole video, from 0 to its length in seconds.
                controller->range_end = video->duration();
                controller->mode = looping ? 1 : 0;
                add_controller(controller);
                return;
            }
        }
    }
    if (!name.empty())
        image = TextureCache::instance().get(name, folder, loader, flags);
}

// The index is recorded even when it has no image: with three frame images, index 5 sets
// current_frame to 5 and leaves the image alone.
void Map::set_frame(std::int32_t index) {
    current_frame = index;
    if (!frame_images.empty() && index >= 0 && static_cast<std::size_t>(index) < frame_images.size())
        image = frame_images[static_cast<std::size_t>(index)];
}

// Refused for maps with frames, whose image is chosen by set_frame.
bool Map::set_texture(const std::string& texture_name, boost::shared_ptr<Lark::Image> new_image) {
    if (!frames.empty())
        return false;
    const std::string wanted = lower(texture_name);
    const std::string own = lower(name);
    if (wanted == own) {
        image = std::move(new_image);
        return true;
    }
    // Lets a request for LOGO match a stored logo.tga; only the text after the last dot may be
    // left out.
    if (const auto dot = own.rfind('.'); dot != std::string::npos && wanted == own.substr(0, dot)) {
        image = std::move(new_image);
        return true;
    }
    return false;
}

void Map::set_video_time(float t) {
    if (video)
        video->set_time(t);
}

// Does nothing when the target is null or not a map.
void MapVideoTextureController::apply(float time) {
    if (auto* map = dynamic_cast<Map*>(target))
        map->set_video_time(time);
}

}  // namespace ostra::lark::a3d

/*
 * Builds frame tables in two ways, by cutting a sheet into a grid or by parsing a binary stream,
 * and serves both through the same accessors. Each way fills frames_ and size_, which the base
 * class only reads. A table that has not been loaded therefore has no frames and a size of 0 by 0.
 */
#include "framework/a3d/animation_data.h"

#include "base/pak/PakIFStream.h"
#include "base/pak/PakInterface.h"
#include "engine/graphics/Image.h"

namespace ostra::lark {

AnimationData::~AnimationData() = default;

int AnimationData::frame_count() const {
    return static_cast<int>(frames_.size());
}

const std::pair<int, int>& AnimationData::frame_size() const {
    return size_;
}

const SpriteFrame& AnimationData::frame(int index) const {
    static const SpriteFrame none;
    // The cast turns a negative index into a very large one, so a single comparison rejects both
    // ends: -1 becomes 4294967295.
    if (static_cast<unsigned>(index) >= frames_.size())
        return none;
    return frames_[static_cast<std::size_t>(index)];
}

AnimationRegularData::AnimationRegularData(const Lark::Image& image)
    : AnimationRegularData(image.GetWidth(), image.GetHeight(), image.mNumCols, image.mNumRows) {}

AnimationRegularData::AnimationRegularData(int width, int height, int columns, int rows) {
    if (columns < 1)
        columns = 1;
    if (rows < 1)
        rows = 1;
    // Integer division drops the remainder: 100 pixels over 3 columns give cells 33 wide, and the
    // last pixel column belongs to no frame.
    const int w = width / columns, h = height / rows;
    size_ = {w, h};
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            frames_.push_back({0, 0, c * w, r * h, (c + 1) * w, (r + 1) * h});
}

bool AnimationOptimizedData::load(const std::string& path) {
    if (!packlib::pak_file_exists(path.c_str()))
        return false;
    PakIFStream in(path.c_str());
    if (!in.is_open() || !in)
        return false;
    return load(in);
}

bool AnimationOptimizedData::load(io::IStream& in) {
    std::uint8_t ignored = 0;
    io::read_byte(in, ignored);
    std::uint32_t count = 0;
    in.read_int32(count);
    // This value marks a longer header, and the real count follows it.
    if (in && count == 0xFFFFFFFEu)
        in.read_int32(count);
    std::vector<SpriteFrame> frames;
    for (std::uint32_t i = 0; i < count && in; ++i) {
        io::read_byte(in, ignored);
        std::int32_t values[6];
        in.read_raw(values, sizeof values);
        // The record holds the rectangle first and the offset last, the reverse of SpriteFrame.
        if (in)
            frames.push_back({values[4], values[5], values[0], values[1], values[2], values[3]});
    }
    std::int32_t size[2] = {0, 0};
    in.read_raw(size, sizeof size);
    if (!in)
        return false;
    frames_ = std::move(frames);
    size_ = {size[0], size[1]};
    return true;
}

}  // namespace ostra::lark

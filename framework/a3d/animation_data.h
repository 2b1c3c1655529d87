// Frame tables of flat sprite-sheet animations: where each frame lies in the sheet. A regular
// table follows from a grid of equal cells; an optimised table comes from a "_anim.dat" file
// beside the image, each frame a trimmed rectangle with its offset inside the untrimmed frame.
//
//     ostra::lark::AnimationOptimizedData table;
//     if (!table.load("gui/coin_anim.dat")) ...  // fall back to the image's grid
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Lark {
class Image;
}

namespace ostra::io {
class IStream;
}

namespace ostra::lark {

struct SpriteFrame {
    std::int32_t offset_x = 0, offset_y = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

class AnimationData {
public:
    virtual ~AnimationData();
    virtual int frame_count() const;
    // The size of one untrimmed frame.
    virtual const std::pair<int, int>& frame_size() const;
    // The frame; an all-zero frame for an index outside the table.
    virtual const SpriteFrame& frame(int index) const;

protected:
    std::vector<SpriteFrame> frames_;
    std::pair<int, int> size_{0, 0};
};

class AnimationRegularData : public AnimationData {
public:
    // The grid of the image's cel columns and rows over its size.
    explicit AnimationRegularData(const Lark::Image& image);
    // Columns x rows cells over the size, numbered column by column; a grid of 0 (or fewer)
    // columns or rows counts as 1.
    AnimationRegularData(int width, int height, int columns, int rows);
};

class AnimationOptimizedData : public AnimationData {
public:
    AnimationOptimizedData() = default;
    // Reads the frame file through the pack layer. False, with the table as it was, when the
    // file is missing, unopenable, or shorter than its frame count requires.
    bool load(const std::string& path);
    // The same from an open archive stream (header read).
    bool load(io::IStream& in);
};

}  // namespace ostra::lark

// Paths of integer points, made by hand or authored as an image: every non-zero pixel becomes a
// point and the pixel values give the order (a stable sort by value, so pixels of one value keep
// their row order). A path moves, mirrors, rotates and scales as a whole and is saved in the
// library's binary streams. PositionsPathFollower moves a point along a path at a constant
// speed, forwards or backwards, once or in a loop.
//
//     ostra::lark::PositionsPath path(image);
//     ostra::lark::PositionsPathFollower follower(&path);
//     follower.set_speed(500);
//     follower.set_looped(true);
//     follower.start(false);
//     each frame: follower.update(dt); emitter.set_position(follower.position());
//
// Failures: position() throws std::runtime_error for an index outside the path; reading a
// stream stops at its first failure, keeping the points read. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "base/properties/point_types.h"

namespace Lark {
class Image;
}

namespace ostra::io {
class IStream;
class OStream;
}  // namespace ostra::io

namespace ostra::lark {

class PositionsPath {
public:
    using Point = math::Point2<int>;
    struct PixelPoint {
        std::uint32_t value = 0;
        int x = 0;
        int y = 0;
    };
    // Whether the first candidate goes before the second.
    using Comparator = std::function<bool(const PixelPoint&, const PixelPoint&)>;
    // Lower pixel values first, as unsigned numbers.
    static bool by_value(const PixelPoint& a, const PixelPoint& b) noexcept { return a.value < b.value; }

    PositionsPath();
    explicit PositionsPath(Lark::Image* image);
    PositionsPath(Lark::Image* image, const Comparator& comparator);
    PositionsPath(const PositionsPath& other);
    PositionsPath& operator=(const PositionsPath& other);
    ~PositionsPath();

    // Rebuilds from the image's non-zero pixels; a missing or empty image leaves the path.
    void build(Lark::Image* image);
    void build(const boost::shared_ptr<Lark::Image>& image);
    void build(Lark::Image* image, const Comparator& comparator);

    // Throws std::runtime_error "Attempt to take non-existent positions-path's position".
    const Point& position(std::size_t index) const;
    std::size_t size() const noexcept;
    bool is_empty() const noexcept;
    const std::vector<Point>& points() const noexcept;
    // The size of the image the path was last built from (0 x 0 otherwise).
    int width() const noexcept;
    int height() const noexcept;

    void push_back(const Point& point);
    void push_front(const Point& point);
    void append(const Point* points, std::size_t count);
    void clear();

    // Over the image size: x becomes width - x - 1 (y: height - y - 1).
    void mirror_horizontally();
    void mirror_vertically();
    void translate(int dx, int dy);
    // Angle in radians about the centre; coordinates rounded.
    void rotate(float angle, const Point& centre);
    void scale(float sx, float sy, const Point& centre);
    // Every point inside x..x+w, y..y+h, both ends included; true for an empty path.
    bool all_inside(int x, int y, int w, int h) const noexcept;

    // Binary form: tag 0, width, height, count (0xFFFFFFFE: the real count follows), x y pairs.
    void write(io::OStream& out) const;
    // Clears the points, then reads them one by one, stopping at a count of 0 or at the
    // stream's first failure; a large count costs nothing until its points arrive.
    void read(io::IStream& in);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class PositionsPathFollower {
public:
    explicit PositionsPathFollower(const PositionsPath* path);

    // From the last point (backward) or the first.
    void start(bool backward);
    // Moves by dt seconds at the speed; a path of length 0 does not move (and finishes unless
    // looped).
    void update(float dt);
    void finish();
    void set_speed(float pixels_per_second) noexcept { speed_ = pixels_per_second; }
    float speed() const noexcept { return speed_; }
    float x() const noexcept { return x_; }
    float y() const noexcept { return y_; }
    bool is_finished() const noexcept { return finished_; }
    bool is_backward() const noexcept { return backward_; }
    // Travelled / total length; 1 for a path of length 0.
    float progress() const noexcept;
    float travelled() const noexcept { return travelled_; }
    float total_length() const noexcept { return total_length_; }
    void set_looped(bool looped) noexcept { looped_ = looped; }
    bool is_looped() const noexcept { return looped_; }
    int index() const noexcept { return index_; }
    // The point after the current one in the direction of travel, wrapping when looped; -1 at
    // the end.
    int next_index() const noexcept;

private:
    bool set_up_segment_();

    const PositionsPath* path_;
    float speed_ = 1.0f;
    float segment_time_ = 0.0f;
    int index_ = 0;
    float start_x_ = 0.0f, start_y_ = 0.0f;
    float x_ = 0.0f, y_ = 0.0f;
    float vector_x_ = 0.0f, vector_y_ = 0.0f;
    float segment_length_ = 0.0f;
    bool segment_ready_ = false;
    bool finished_ = true;
    bool backward_ = false;
    float travelled_ = 0.0f;
    float total_length_ = 0.0f;
    bool looped_ = false;
};

}  // namespace ostra::lark

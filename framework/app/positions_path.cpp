/*
 * Turns an image's non-zero pixels into an ordered list of integer points, edits, saves and loads
 * that list, and moves a follower along it. Building collects the pixels row by row, sorts them
 * and keeps only their coordinates. The follower points to a path it does not own, so the path
 * must outlive it. start() measures the path and must come before update(), which does nothing
 * until then; after the points are edited, only another start() measures them again.
 */
#include "framework/app/positions_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/foundation/exception.h"
#include "base/foundation/io_stream.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"

namespace ostra::lark {

namespace {

// A stored count of this value is followed by the real count.
constexpr std::uint32_t kLongCountMarker = 0xFFFFFFFEu;

// Adds 0.5 and truncates; values beyond int saturate (paths read from files may hold any value).
int rounded_to_int(float value) {
    const float shifted = value + 0.5f;
    // Written as a negated test so that NaN, which fails every ordered comparison, also ends here
    // instead of reaching the cast.
    if (!(shifted > -2147483648.0f))
        return std::numeric_limits<int>::min();
    // 2147483648 is exact as a float while the largest int is not, and casting a value outside
    // int's range is undefined, so the limit is tested first.
    if (shifted >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int>(shifted);
}

// Two's-complement wrapping sums, so that any stored coordinate may be moved.
int wrapped(std::int64_t value) {
    // Keeps the low 32 bits of the 64-bit sum: 2147483647 + 1 becomes -2147483648 rather than an
    // int overflow.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The image's pixels as drawn at (0, 0) over zeros; a memory image's own values exactly.
std::vector<std::uint32_t> pixels_of(Lark::Image* image) {
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (auto* memory = dynamic_cast<Lark::MemoryImage*>(image)) {
        if (const std::uint32_t* bits = memory->GetBits())
            std::copy(bits, bits + pixels.size(), pixels.begin());
        return pixels;
    }
    Lark::MemoryImage copy;
    copy.Create(width, height);
    copy.Clear();
    {
        // The inner block ends the Graphics before the copy's bits are read.
        Lark::Graphics g(&copy);
        g.DrawImage(image, 0, 0);
    }
    if (const std::uint32_t* bits = copy.GetBits())
        std::copy(bits, bits + pixels.size(), pixels.begin());
    return pixels;
}

}  // namespace

struct PositionsPath::Impl {
    std::vector<Point> points;
    int width = 0;
    int height = 0;
};

PositionsPath::PositionsPath() : impl_(new Impl) {}

PositionsPath::PositionsPath(Lark::Image* image) : PositionsPath() {
    build(image);
}

PositionsPath::PositionsPath(Lark::Image* image, const Comparator& comparator) : PositionsPath() {
    build(image, comparator);
}

PositionsPath::PositionsPath(const PositionsPath& other) : impl_(new Impl(*other.impl_)) {}

PositionsPath& PositionsPath::operator=(const PositionsPath& other) {
    *impl_ = *other.impl_;
    return *this;
}

PositionsPath::~PositionsPath() = default;

void PositionsPath::build(Lark::Image* image) {
    build(image, &PositionsPath::by_value);
}

void PositionsPath::build(const boost::shared_ptr<Lark::Image>& image) {
    build(image.get());
}

void PositionsPath::build(Lark::Image* image, const Comparator& comparator) {
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return;
    const int width = image->GetWidth();
    const int height = image->GetHeight();
    const std::vector<std::uint32_t> pixels = pixels_of(image);
    impl_->width = width;
    impl_->height = height;
    std::vector<PixelPoint> found;
    bool mixed = false;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = pixels[static_cast<std::size_t>(y) * width + x];
            if (value == 0)
                continue;
            if (!found.empty() && found.back().value != value)
                mixed = true;
            found.push_back(PixelPoint{value, x, y});
        }
    }
    // Values 3, 1, 3, 2 in reading order come out as 1, 2, 3, 3, with the first 3 still ahead of
    // the second. When all values are equal the sort is skipped, so a custom comparator is not
    // asked and the points stay in row order.
    if (mixed)
        std::stable_sort(found.begin(), found.end(), comparator);
    impl_->points.clear();
    for (const PixelPoint& p : found)
        impl_->points.push_back(Point{p.x, p.y});
}

const PositionsPath::Point& PositionsPath::position(std::size_t index) const {
    if (index >= impl_->points.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent positions-path's position");
    return impl_->points[index];
}

std::size_t PositionsPath::size() const noexcept {
    return impl_->points.size();
}

bool PositionsPath::is_empty() const noexcept {
    return impl_->points.empty();
}

const std::vector<PositionsPath::Point>& PositionsPath::points() const noexcept {
    return impl_->points;
}

int PositionsPath::width() const noexcept {
    return impl_->width;
}

int PositionsPath::height() const noexcept {
    return impl_->height;
}

void PositionsPath::push_back(const Point& point) {
    impl_->points.push_back(point);
}

void PositionsPath::push_front(const Point& point) {
    impl_->points.insert(impl_->points.begin(), point);
}

void PositionsPath::append(const Point* points, std::size_t count) {
    if (points)
        impl_->points.insert(impl_->points.end(), points, points + count);
}

void PositionsPath::clear() {
    impl_->points.clear();
}

// With width 10, x 0 becomes 9 and 9 becomes 0; a second call restores the points. A path made by
// hand has width 0, so there 3 becomes -4.
void PositionsPath::mirror_horizontally() {
    for (Point& p : impl_->points)
        p.x = wrapped(std::int64_t{impl_->width} - p.x - 1);
}

void PositionsPath::mirror_vertically() {
    for (Point& p : impl_->points)
        p.y = wrapped(std::int64_t{impl_->height} - p.y - 1);
}

void PositionsPath::translate(int dx, int dy) {
    for (Point& p : impl_->points) {
        p.x = wrapped(std::int64_t{p.x} + dx);
        p.y = wrapped(std::int64_t{p.y} + dy);
    }
}

// A quarter turn (pi / 2) about (10, 10) takes (15, 10) to (10, 15), which is clockwise where y
// grows downwards. Every call rounds, so many small turns drift from one large turn.
void PositionsPath::rotate(float angle, const Point& centre) {
    if (impl_->points.empty())
        return;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float cx = static_cast<float>(centre.x);
    const float cy = static_cast<float>(centre.y);
    for (Point& p : impl_->points) {
        const float dx = static_cast<float>(p.x) - cx;
        const float dy = static_cast<float>(p.y) - cy;
        p.x = rounded_to_int(cx + (c * dx - s * dy));
        p.y = rounded_to_int(cy + (c * dy + s * dx));
    }
}

// Only the distance from the centre is scaled: 14 about 10 with factor 0.5 gives 12. A negative
// factor also mirrors about the centre.
void PositionsPath::scale(float sx, float sy, const Point& centre) {
    const float cx = static_cast<float>(centre.x);
    const float cy = static_cast<float>(centre.y);
    for (Point& p : impl_->points) {
        p.x = rounded_to_int(cx + sx * (static_cast<float>(p.x) - cx));
        p.y = rounded_to_int(cy + sy * (static_cast<float>(p.y) - cy));
    }
}

bool PositionsPath::all_inside(int x, int y, int w, int h) const noexcept {
    return std::all_of(impl_->points.begin(), impl_->points.end(),
                       [&](const Point& p) { return x <= p.x && p.x <= x + w && y <= p.y && p.y <= y + h; });
}

void PositionsPath::write(io::OStream& out) const {
    out.write_int32(std::int32_t{0});
    out.write_int32(static_cast<std::int32_t>(impl_->width));
    out.write_int32(static_cast<std::int32_t>(impl_->height));
    const std::size_t count = impl_->points.size();
    // A plain count equal to the marker would be taken for it by read(), so such counts follow the
    // marker in a field of their own.
    if (count >= kLongCountMarker) {
        out.write_int32(kLongCountMarker);
        out.write_int32(static_cast<std::uint32_t>(count));
    } else {
        out.write_int32(static_cast<std::uint32_t>(count));
    }
    for (const Point& p : impl_->points) {
        out.write_int32(static_cast<std::int32_t>(p.x));
        out.write_int32(static_cast<std::int32_t>(p.y));
    }
}

void PositionsPath::read(io::IStream& in) {
    impl_->points.clear();
    std::int32_t tag = 0, width = 0, height = 0;
    std::uint32_t count = 0;
    // Read into locals first: a stream that fails inside the header leaves the old width and
    // height, with the points already cleared.
    in.read_int32(tag).read_int32(width).read_int32(height).read_int32(count);
    if (!in)
        return;
    impl_->width = width;
    impl_->height = height;
    if (count == kLongCountMarker && !in.read_int32(count))
        return;
    // The count comes from the file: points are taken as they arrive, never reserved ahead.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t x = 0, y = 0;
        if (!in.read_int32(x).read_int32(y))
            return;
        impl_->points.push_back(Point{x, y});
    }
}

// ---- Follower ----------------------------------------------------------------------------------

PositionsPathFollower::PositionsPathFollower(const PositionsPath* path) : path_(path) {}

// Puts the follower on its first point and measures the path. Points (0, 0), (3, 4), (3, 10) give
// 5 + 6 = 11 in either direction; the segment that closes a loop is not counted, so a looped
// follower's progress() can pass 1. An empty or missing path starts unfinished too, and the first
// moving update() finishes it.
void PositionsPathFollower::start(bool backward) {
    backward_ = backward;
    const int count = path_ ? static_cast<int>(path_->size()) : 0;
    index_ = backward && count > 0 ? count - 1 : 0;
    if (count > 0) {
        const PositionsPath::Point& p = path_->position(static_cast<std::size_t>(index_));
        x_ = static_cast<float>(p.x);
        y_ = static_cast<float>(p.y);
    }
    total_length_ = 0.0f;
    for (int i = 0; i + 1 < count; ++i) {
        const auto& a = path_->position(static_cast<std::size_t>(i));
        const auto& b = path_->position(static_cast<std::size_t>(i + 1));
        const float dx = static_cast<float>(std::int64_t{b.x} - a.x);
        const float dy = static_cast<float>(std::int64_t{b.y} - a.y);
        total_length_ += std::sqrt(dx * dx + dy * dy);
    }
    travelled_ = 0.0f;
    segment_time_ = 0.0f;
    vector_x_ = vector_y_ = 0.0f;
    // Makes the first update() look up the segment, so set_looped() may still be called after
    // start().
    segment_ready_ = false;
    finished_ = false;
}

// For three points the forward order is 0, 1, 2, then -1, or 0 again when looped; backward it is
// 2, 1, 0, then -1 or 2. A looped single point follows itself.
int PositionsPathFollower::next_index() const noexcept {
    const int count = path_ ? static_cast<int>(path_->size()) : 0;
    if (backward_) {
        const int next = index_ - 1;
        if (next < 0)
            return looped_ && count > 0 ? count - 1 : -1;
        return next;
    }
    const int next = index_ + 1;
    if (next >= count)
        return looped_ && count > 0 ? 0 : -1;
    return next;
}

// Fails at the end of an unlooped path and for an index that no longer fits the path; update()
// treats both as finished.
bool PositionsPathFollower::set_up_segment_() {
    if (!path_ || index_ < 0 || static_cast<std::size_t>(index_) >= path_->size())
        return false;
    const PositionsPath::Point& start = path_->position(static_cast<std::size_t>(index_));
    start_x_ = static_cast<float>(start.x);
    start_y_ = static_cast<float>(start.y);
    const int end_index = next_index();
    if (end_index < 0)
        return false;
    const PositionsPath::Point& end = path_->position(static_cast<std::size_t>(end_index));
    // Differences of the integers: far from the origin, two near points are one float.
    vector_x_ = static_cast<float>(std::int64_t{end.x} - start.x);
    vector_y_ = static_cast<float>(std::int64_t{end.y} - start.y);
    segment_length_ = std::sqrt(vector_x_ * vector_x_ + vector_y_ * vector_y_);
    segment_ready_ = true;
    return true;
}

void PositionsPathFollower::update(float dt) {
    if (finished_ || speed_ <= 0.0f)
        return;
    if (!segment_ready_ && !set_up_segment_()) {
        travelled_ = total_length_;
        finished_ = true;
        return;
    }
    if (total_length_ <= 0.0f) {
        // Every point in one place: nothing to travel. A looped follower would otherwise pass
        // its zero-length segments for ever within this call.
        x_ = start_x_;
        y_ = start_y_;
        if (!looped_) {
            travelled_ = total_length_;
            finished_ = true;
        }
        return;
    }
    segment_time_ += dt;
    if (looped_) {
        // Whole rounds bring the follower back to this segment's start: drop them, so that a long
        // step over a short loop costs one round at most.
        const auto& first = path_->position(0);
        const auto& last = path_->position(path_->size() - 1);
        const float cx = static_cast<float>(std::int64_t{first.x} - last.x);
        const float cy = static_cast<float>(std::int64_t{first.y} - last.y);
        const float round = total_length_ + std::sqrt(cx * cx + cy * cy);
        const float distance = segment_time_ * speed_;
        // Points (0, 0) and (10, 0) make a round of 10 out and 10 back. At speed 10, 4.5 seconds
        // are 45 pixels, of which fmod keeps 5, so 0.5 seconds remain.
        if (round > 0.0f && distance > round)
            segment_time_ = std::fmod(distance, round) / speed_;
    }
    // After the rounds were dropped, one step crosses each segment at most about once; the
    // bound keeps any rounding case from spinning.
    const std::size_t most_segments = 2 * path_->size() + 2;
    // Each pass uses up one segment. At speed 10 over (0, 0), (4, 0), (4, 6), a step of 0.7
    // seconds is 7 pixels: the first pass stops at (4, 0) with 3 pixels, or 0.3 seconds, left
    // over, and the second reaches (4, 3).
    for (std::size_t crossed = 0;; ++crossed) {
        const float distance = segment_time_ * speed_;
        float left_over = 0.0f;
        // Repeated points make a segment of length 0, which passes its whole time on and must not
        // become a divisor.
        if (segment_length_ == 0.0f) {
            x_ = start_x_;
            y_ = start_y_;
            left_over = distance / speed_;
        } else {
            float fraction = distance / segment_length_;
            // Landing exactly on the end leaves nothing over, so the follower rests there, and an
            // unlooped path is marked finished only by a later update.
            if (fraction > 1.0f) {
                fraction = 1.0f;
                left_over = (distance - segment_length_) / speed_;
            }
            x_ = start_x_ + fraction * vector_x_;
            y_ = start_y_ + fraction * vector_y_;
        }
        if (left_over == 0.0f) {
            travelled_ += dt * speed_;
            return;
        }
        // Crossing a real segment must shorten the remaining time. With distance 1e9 and length 1,
        // the subtraction gives 1e9 again in float, so no time would be used up. Segments of
        // length 0 are exempt, as they take no time.
        if ((segment_length_ > 0.0f && left_over >= segment_time_) || crossed > most_segments) {
            travelled_ += dt * speed_;  // a step too large for float precision: stay put
            return;
        }
        index_ = next_index();
        // The last pass has already put x_ and y_ on the final point. Setting travelled_ to the
        // total makes progress() exactly 1 although the step overshot.
        if (!set_up_segment_()) {
            travelled_ = total_length_;
            finished_ = true;
            return;
        }
        segment_time_ = left_over;
    }
}

void PositionsPathFollower::finish() {
    travelled_ = total_length_;
    finished_ = true;
}

// Also 1 before the first start(), when no length has been measured.
float PositionsPathFollower::progress() const noexcept {
    return total_length_ > 0.0f ? travelled_ / total_length_ : 1.0f;
}

}  // namespace ostra::lark

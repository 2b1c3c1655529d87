// Triangle set-up with the top-left fill rule, lines, clears, and the banded flush.
//
// Positions are snapped to 1/256 pixel. Each edge is an exact integer half-plane test, solved per
// row by integer division for the first and last covered pixel centre, so shared edges never
// draw a pixel twice or leave one out. Attributes are planes over the snapped positions (in double
// precision); perspective spans carry attribute x rhw and rhw.
#include "platform/d3d9/raster/raster.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/d3d9/raster/pixels.h"
#include "platform/d3d9/raster/raster_internal.h"

namespace platform::raster {

// What a queue records of a frame, kept past the frame's flush to compare with the next.
namespace detail {

struct Plane {
    double c = 0, dx = 0, dy = 0;
    bool operator==(const Plane&) const = default;
};

struct Edge {
    std::int64_t a = 0, b = 0, xa = 0, ya = 0;
    bool tie = false;
    bool operator==(const Edge&) const = default;
};

struct TriangleCmd {
    Edge edge[3];
    int y0 = 0, y1 = 0;  // rows, y1 exclusive
    bool perspective = false;
    Plane plane[kAttrCount];
    bool operator==(const TriangleCmd&) const = default;
};

struct LineCmd {
    Vertex a, b;
    bool operator==(const LineCmd&) const = default;
};

struct Command {
    enum Kind { triangle, line, clear } kind = triangle;
    std::shared_ptr<const Compiled> state;
    std::size_t index = 0;  // into the kind's list
    // Taken by repeat_previous from this index of the frame before (none: not repeated).
    std::size_t repeat_of = static_cast<std::size_t>(-1);
    Rect rect;
    std::uint32_t color = 0;
};

// The commands of one frame.
struct Recorded {
    std::vector<Command> commands;
    std::vector<TriangleCmd> triangles;
    std::vector<LineCmd> lines;

    void clear() {
        commands.clear();
        triangles.clear();
        lines.clear();
    }
};

}  // namespace detail

namespace {

using detail::Command;
using detail::Edge;
using detail::kAttrCount;
using detail::LineCmd;
using detail::Plane;
using detail::Recorded;
using detail::Span;
using detail::TriangleCmd;

constexpr int kSub = 256;  // sub-pixel steps per pixel

std::int64_t floor_div(std::int64_t n, std::int64_t d) {
    std::int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

std::int64_t ceil_div(std::int64_t n, std::int64_t d) {
    return -floor_div(-n, d);
}

void attributes(const Vertex& v, bool perspective, double out[kAttrCount]) {
    const double w = perspective ? v.rhw : 1.0;
    for (int i = 0; i < 4; ++i)
        out[i] = v.color[i] * w;
    out[detail::kU0] = v.uv[0][0] * w;
    out[detail::kV0] = v.uv[0][1] * w;
    out[detail::kU1] = v.uv[1][0] * w;
    out[detail::kV1] = v.uv[1][1] * w;
    out[detail::kZ] = v.z;
    out[detail::kRhw] = v.rhw;
    out[detail::kFog] = v.fog_depth;
}

// A value times zero is zero when it is finite and NaN when it is infinite or NaN: the sum of
// every field times zero is zero exactly when all of them are finite.
bool finite(const Vertex& v) {
    float zero = v.x * 0.0f + v.y * 0.0f + v.z * 0.0f + v.rhw * 0.0f + v.fog_depth * 0.0f;
    for (float c : v.color)
        zero += c * 0.0f;
    for (auto& p : v.uv)
        zero += p[0] * 0.0f + p[1] * 0.0f;
    return zero == 0.0f;
}

// Screen-space polygon clipping against x or y bounds, for vertices far outside the target.
// Attributes are linear in screen space (perspective ones are already multiplied by rhw).
struct ClipVertex {
    double x, y;
    double attr[kAttrCount];
};

ClipVertex lerp(const ClipVertex& p, const ClipVertex& q, double t) {
    ClipVertex r;
    r.x = p.x + (q.x - p.x) * t;
    r.y = p.y + (q.y - p.y) * t;
    for (int i = 0; i < kAttrCount; ++i)
        r.attr[i] = p.attr[i] + (q.attr[i] - p.attr[i]) * t;
    return r;
}

std::vector<ClipVertex> clip_axis(const std::vector<ClipVertex>& in, bool y_axis, double bound,
                                  bool keep_above) {
    std::vector<ClipVertex> out;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ClipVertex& p = in[(i + n - 1) % n];
        const ClipVertex& c = in[i];
        const double pv = y_axis ? p.y : p.x, cv = y_axis ? c.y : c.x;
        const bool pin = keep_above ? pv >= bound : pv <= bound;
        const bool cin = keep_above ? cv >= bound : cv <= bound;
        if (pin != cin)
            out.push_back(lerp(p, c, (bound - pv) / (cv - pv)));
        if (cin)
            out.push_back(c);
    }
    return out;
}

// The processors this thread may run on (its affinity, which a thread it starts inherits; a
// process started under taskset or in a container with fewer processors has fewer than the
// machine), or the machine's count when the system does not say.
int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

class Pool {
public:
    static Pool& instance() {
        static Pool pool;
        return pool;
    }

    int threads() const { return threads_; }

    void set_threads(int count) {
        stop_workers();
        if (count <= 0)
            count = std::clamp(usable_processors(), 1, 8);
        threads_ = count;
    }

    // Runs job(band) once for each band 0..bands-1 and returns when all have run. The bands are
    // handed out in order from one counter: the calling thread takes them until none is left, and
    // one sleeping worker is woken for each band beyond one. A run of fewer bands than there are
    // workers leaves the others asleep (waking them only to find nothing costs the kernel's time
    // on every frame), and a worker the system is slow to run holds no band back: whoever is free
    // takes it. The band boundaries are the job's, from the band index alone.
    void run(int bands, const std::function<void(int)>& job) {
        if (bands <= 1) {
            if (bands == 1)
                job(0);
            return;
        }
        start_workers();
        std::unique_lock<std::mutex> hold(lock_);
        job_ = &job;
        bands_ = bands;
        next_ = 0;
        finished_ = 0;
        hold.unlock();
        const int sleeping = static_cast<int>(workers_.size());
        const int wanted = std::min(bands - 1, sleeping);
        if (wanted == sleeping) {
            wake_.notify_all();
        } else {
            for (int i = 0; i < wanted; ++i)
                wake_.notify_one();
        }
        hold.lock();
        take_bands(hold);
        done_.wait(hold, [&] { return finished_ == bands_; });
        job_ = nullptr;
        bands_ = 0;
        next_ = 0;
    }

    ~Pool() { stop_workers(); }

private:
    Pool() { set_threads(0); }

    // Every worker the thread count allows, started once: a run with fewer bands leaves the
    // rest waiting, so that runs of other heights start and stop no threads.
    void start_workers() {
        const int count = threads_ - 1;
        if (static_cast<int>(workers_.size()) == count)
            return;
        stop_workers();
        stopping_ = false;
        for (int i = 0; i < count; ++i)
            workers_.emplace_back([this] { work(); });
    }

    void stop_workers() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_)
            t.join();
        workers_.clear();
        stopping_ = false;
    }

    // Runs the run's bands that nobody has taken yet, one at a time, until none is left; `hold`
    // holds the lock before and after, not while a band runs.
    void take_bands(std::unique_lock<std::mutex>& hold) {
        while (next_ < bands_) {
            const int band = next_++;
            const std::function<void(int)>& job = *job_;
            hold.unlock();
            job(band);
            hold.lock();
            if (++finished_ == bands_)
                done_.notify_one();
        }
    }

    void work() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return stopping_ || next_ < bands_; });
            if (stopping_)
                return;
            take_bands(hold);
        }
    }

    int threads_ = 1;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable wake_, done_;
    // The run under way (none: bands_ is 0): its job, its bands, the next one nobody has taken,
    // and how many have run.
    const std::function<void(int)>* job_ = nullptr;
    int bands_ = 0;
    int next_ = 0;
    int finished_ = 0;
    bool stopping_ = false;
};

std::mutex pool_lock;  // one flush at a time uses the pool

// True when the state reads a texture in place (a render target): its pixels may change while
// the pointer stays.
bool reads_in_place(const State& state) {
    for (const Sampler& sampler : state.sampler)
        if (sampler.image && sampler.image->changes_in_place)
            return true;
    return false;
}

Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

void unite(Rect& into, const Rect& r) {
    if (r.empty())
        return;
    if (into.empty()) {
        into = r;
        return;
    }
    into = {std::min(into.left, r.left), std::min(into.top, r.top), std::max(into.right, r.right),
            std::max(into.bottom, r.bottom)};
}

// The pixels a command may touch (a little more for triangles and lines).
Rect touched(const Recorded& r, const Command& cmd) {
    switch (cmd.kind) {
        case Command::clear:
            return cmd.rect;
        case Command::triangle: {
            const TriangleCmd& t = r.triangles[cmd.index];
            std::int64_t lo = t.edge[0].xa, hi = t.edge[0].xa;
            for (const Edge& e : t.edge) {
                lo = std::min(lo, e.xa);
                hi = std::max(hi, e.xa);
            }
            const Rect box{static_cast<int>(std::max<std::int64_t>(floor_div(lo, kSub) - 1, -1)), t.y0,
                           static_cast<int>(std::min<std::int64_t>(floor_div(hi, kSub) + 2, 1 << 20)), t.y1};
            return intersect(box, cmd.rect);
        }
        case Command::line: {
            const LineCmd& l = r.lines[cmd.index];
            const Rect box{static_cast<int>(std::floor(std::min(l.a.x, l.b.x))) - 1,
                           static_cast<int>(std::floor(std::min(l.a.y, l.b.y))) - 1,
                           static_cast<int>(std::ceil(std::max(l.a.x, l.b.x))) + 2,
                           static_cast<int>(std::ceil(std::max(l.a.y, l.b.y))) + 2};
            return intersect(box, cmd.rect);
        }
    }
    return cmd.rect;
}

// True when the two commands draw the same pixels the same way over the same pixels.
bool same_command(const Recorded& a, const Command& x, const Recorded& b, const Command& y) {
    if (x.kind != y.kind || !(x.rect == y.rect))
        return false;
    if (x.kind == Command::clear)
        return x.color == y.color;
    if (x.state != y.state && !(x.state->state == y.state->state))
        return false;
    if (reads_in_place(x.state->state))
        return false;
    return x.kind == Command::triangle ? a.triangles[x.index] == b.triangles[y.index]
                                       : a.lines[x.index] == b.lines[y.index];
}

// True when the frame begins with a command that covers the whole target.
bool begins_with_background(const Recorded& r, const Target& t) {
    return !r.commands.empty() && touched(r, r.commands.front()) == Rect{0, 0, t.width, t.height};
}

// The frames that ended with flush_frame, by how they were drawn.
using FrameCounter = std::atomic<std::uint64_t>;
struct {
    FrameCounter whole{0}, part{0}, unchanged{0};
} frames_drawn;

}  // namespace

struct Queue::Impl : Recorded {
    Recorded previous;  // the frame before, when it ended with flush_frame
    Target previous_target;
    bool previous_valid = false;
    std::vector<std::uint32_t> before;  // the pixels of the part drawn again, as they were

    // Runs every command on the part of the target, its rows split into bands.
    void run(const Target& t, const Rect& part);

    void setup(const ClipVertex* v0, const ClipVertex* v1, const ClipVertex* v2, bool perspective,
               const std::shared_ptr<const Compiled>& state, const Rect& clip);
    // Each draws the rows [band_top, band_bottom) and, of them, the columns [left, right), their
    // pixels as when drawn whole.
    void run_triangle(const Command& cmd, const Target& t, int band_top, int band_bottom, int left,
                      int right) const;
    void run_line(const Command& cmd, const Target& t, int band_top, int band_bottom, int left,
                  int right) const;
};

Queue::Queue() : impl_(std::make_unique<Impl>()) {}
Queue::~Queue() = default;

void Queue::set_target(const Target& target) {
    flush();
    target_ = target;
    ++flushes_;
}

bool Queue::pending() const {
    return !impl_->commands.empty();
}

void Queue::clear(const Rect& rect, std::uint32_t argb) {
    Command cmd;
    cmd.kind = Command::clear;
    cmd.rect.left = std::max(rect.left, 0);
    cmd.rect.top = std::max(rect.top, 0);
    cmd.rect.right = std::min(rect.right, target_.width);
    cmd.rect.bottom = std::min(rect.bottom, target_.height);
    if (cmd.rect.left >= cmd.rect.right || cmd.rect.top >= cmd.rect.bottom)
        return;
    cmd.color = argb;
    impl_->commands.push_back(std::move(cmd));
}

static Rect effective_clip(const Rect& clip, const Target& t) {
    Rect r;
    r.left = std::max(clip.left, 0);
    r.top = std::max(clip.top, 0);
    r.right = std::min(clip.right, t.width);
    r.bottom = std::min(clip.bottom, t.height);
    return r;
}

void Queue::triangle(const Vertex& a, const Vertex& b, const Vertex& c,
                     const std::shared_ptr<const Compiled>& state) {
    if (!state || !target_.pixels || !finite(a) || !finite(b) || !finite(c))
        return;
    const Rect clip = effective_clip(state->state.clip, target_);
    if (clip.left >= clip.right || clip.top >= clip.bottom)
        return;
    const bool perspective = !(a.rhw == b.rhw && b.rhw == c.rhw);
    ClipVertex v[3];
    const Vertex* src[3] = {&a, &b, &c};
    bool far_out = false;
    for (int i = 0; i < 3; ++i) {
        v[i].x = src[i]->x;
        v[i].y = src[i]->y;
        attributes(*src[i], perspective, v[i].attr);
        far_out = far_out || std::fabs(v[i].x) > 16384.0 || std::fabs(v[i].y) > 16384.0;
    }
    if (!far_out) {
        impl_->setup(&v[0], &v[1], &v[2], perspective, state, clip);
        return;
    }
    // Far outside the target: cut to a rectangle just around the clip rectangle first, so the
    // fixed-point edge tests stay in range.
    std::vector<ClipVertex> poly(v, v + 3);
    poly = clip_axis(poly, false, clip.left - 1.0, true);
    poly = clip_axis(poly, false, clip.right + 1.0, false);
    poly = clip_axis(poly, true, clip.top - 1.0, true);
    poly = clip_axis(poly, true, clip.bottom + 1.0, false);
    for (std::size_t i = 2; i < poly.size(); ++i) {
        impl_->setup(&poly[0], &poly[i - 1], &poly[i], perspective, state, clip);
    }
}

void Queue::Impl::setup(const ClipVertex* v0, const ClipVertex* v1, const ClipVertex* v2, bool perspective,
                        const std::shared_ptr<const Compiled>& state, const Rect& clip) {
    const ClipVertex* v[3] = {v0, v1, v2};
    std::int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        // Clipping far-out input can itself overflow; such a triangle is dropped.
        if (!(std::fabs(v[i]->x) <= 32768.0) || !(std::fabs(v[i]->y) <= 32768.0))
            return;
    }
    for (int i = 0; i < 3; ++i) {
        X[i] = detail::round_half_away(v[i]->x * kSub);
        Y[i] = detail::round_half_away(v[i]->y * kSub);
    }
    std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    TriangleCmd t;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        Edge& e = t.edge[i];
        // E(P) = dx * (Py - Ya) - dy * (Px - Xa), positive inside.
        e.a = -(Y[j] - Y[i]);
        e.b = X[j] - X[i];
        e.xa = X[i];
        e.ya = Y[i];
        // Left edges (inside lies to the right) and top edges (inside lies below) own their pixels.
        e.tie = e.a > 0 || (e.a == 0 && e.b > 0);
    }
    const std::int64_t min_y = std::min({Y[0], Y[1], Y[2]}), max_y = std::max({Y[0], Y[1], Y[2]});
    t.y0 = static_cast<int>(std::max<std::int64_t>(ceil_div(min_y, kSub), clip.top));
    t.y1 = static_cast<int>(std::min<std::int64_t>(floor_div(max_y, kSub) + 1, clip.bottom));
    if (t.y0 >= t.y1)
        return;
    const double x0 = X[0] / double(kSub), y0 = Y[0] / double(kSub);
    const double x1 = X[1] / double(kSub), y1 = Y[1] / double(kSub);
    const double x2 = X[2] / double(kSub), y2 = Y[2] / double(kSub);
    const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    for (int k = 0; k < kAttrCount; ++k) {
        const double l0 = v[0]->attr[k], l1 = v[1]->attr[k], l2 = v[2]->attr[k];
        Plane& p = t.plane[k];
        p.dx = ((l1 - l0) * (y2 - y0) - (l2 - l0) * (y1 - y0)) / det;
        p.dy = ((l2 - l0) * (x1 - x0) - (l1 - l0) * (x2 - x0)) / det;
        p.c = l0 - p.dx * x0 - p.dy * y0;
    }
    if (!state->state.gouraud) {
        for (int k = 0; k < 4; ++k)
            t.plane[k] = Plane{v0->attr[k], 0, 0};
    }
    t.perspective = perspective;
    Command cmd;
    cmd.kind = Command::triangle;
    cmd.state = state;
    cmd.index = triangles.size();
    cmd.rect = clip;
    triangles.push_back(t);
    commands.push_back(std::move(cmd));
}

void Queue::Impl::run_triangle(const Command& cmd, const Target& target, int band_top, int band_bottom,
                               int left, int right) const {
    const TriangleCmd& t = triangles[cmd.index];
    if (left > 0 || right < target.width) {
        // Drawing a part: a triangle beside it has nothing to do there.
        const Rect box = touched(*this, cmd);
        if (box.right <= left || box.left >= right)
            return;
    }
    const int ya = std::max(t.y0, band_top), yb = std::min(t.y1, band_bottom);
    Span span;
    span.perspective = t.perspective;
    for (int k = 0; k < kAttrCount; ++k)
        span.step[k] = t.plane[k].dx;
    for (int y = ya; y < yb; ++y) {
        std::int64_t lo = cmd.rect.left, hi = cmd.rect.right;  // [lo, hi)
        const std::int64_t py = std::int64_t(y) * kSub;
        bool empty = false;
        for (const Edge& e : t.edge) {
            // Pixel px is inside when A * px + K > 0, or = 0 on an edge that owns its pixels:
            // solved for the first (A > 0) or the last (A < 0) such px in whole numbers.
            const std::int64_t A = e.a * kSub;
            const std::int64_t K = -e.a * e.xa + e.b * (py - e.ya);
            if (A > 0) {
                lo = std::max(lo, e.tie ? -floor_div(K, A) : floor_div(-K, A) + 1);
            } else if (A < 0) {
                hi = std::min(hi, e.tie ? floor_div(K, -A) + 1 : ceil_div(K, -A));
            } else if (!(K > 0 || (e.tie && K == 0))) {
                empty = true;
                break;
            }
        }
        if (empty || lo >= hi || hi <= left || lo >= right)
            continue;
        span.x = static_cast<int>(lo);
        span.count = static_cast<int>(std::min<std::int64_t>(hi, right) - lo);
        span.first = lo < left ? static_cast<int>(left - lo) : 0;
        for (int k = 0; k < kAttrCount; ++k)
            span.start[k] = t.plane[k].c + t.plane[k].dx * lo + t.plane[k].dy * y;
        run_span(*cmd.state, span, target.pixels + static_cast<std::size_t>(y) * target.pitch);
    }
}

void Queue::line(const Vertex& a, const Vertex& b, const std::shared_ptr<const Compiled>& state) {
    if (!state || !target_.pixels || !finite(a) || !finite(b))
        return;
    if (std::fabs(a.x) > 1e6 || std::fabs(a.y) > 1e6 || std::fabs(b.x) > 1e6 || std::fabs(b.y) > 1e6)
        return;
    Command cmd;
    cmd.kind = Command::line;
    cmd.state = state;
    cmd.index = impl_->lines.size();
    cmd.rect = effective_clip(state->state.clip, target_);
    if (cmd.rect.left >= cmd.rect.right || cmd.rect.top >= cmd.rect.bottom)
        return;
    impl_->lines.push_back({a, b});
    impl_->commands.push_back(std::move(cmd));
}

// Lines step along their major axis: one pixel per pixel centre from the start up to the end
// (the end pixel too while the last-pixel state is on), the minor coordinate rounded.
void Queue::Impl::run_line(const Command& cmd, const Target& target, int band_top, int band_bottom, int left,
                           int right) const {
    const LineCmd& l = lines[cmd.index];
    const double dx = double(l.b.x) - l.a.x, dy = double(l.b.y) - l.a.y;
    const bool x_major = std::fabs(dx) >= std::fabs(dy);
    const double s0 = x_major ? l.a.x : l.a.y, s1 = x_major ? l.b.x : l.b.y;
    const double len = s1 - s0;
    const int dir = len >= 0 ? 1 : -1;
    long long first = std::llround(std::floor(s0 + 0.5));
    long long last = std::llround(std::floor(s1 + 0.5));
    if (!cmd.state->state.last_pixel)
        last -= dir;
    if ((last - first) * dir < 0)
        return;
    // Only the part of the major axis inside the clip rectangle and the band can draw.
    const long long lo = x_major ? cmd.rect.left : std::max(cmd.rect.top, band_top);
    const long long hi = (x_major ? cmd.rect.right : std::min(cmd.rect.bottom, band_bottom)) - 1;
    if (dir > 0) {
        first = std::max(first, lo);
        last = std::min(last, hi);
    } else {
        first = std::min(first, hi);
        last = std::max(last, lo);
    }
    if ((last - first) * dir < 0)
        return;
    double va[kAttrCount], vb[kAttrCount];
    attributes(l.a, false, va);
    attributes(l.b, false, vb);
    Span span;
    span.count = 1;
    for (long long m = first;; m += dir) {
        const double t = len != 0 ? (double(m) - s0) / len : 0.0;
        const double minor = x_major ? l.a.y + dy * t : l.a.x + dx * t;
        const long long n = std::llround(std::floor(minor + 0.5));
        const long long px = x_major ? m : n, py = x_major ? n : m;
        if (py >= std::max(band_top, cmd.rect.top) && py < std::min(band_bottom, cmd.rect.bottom) &&
            px >= std::max(cmd.rect.left, left) && px < std::min(cmd.rect.right, right)) {
            const double tc = std::clamp(t, 0.0, 1.0);
            for (int k = 0; k < kAttrCount; ++k)
                span.start[k] = va[k] + (vb[k] - va[k]) * tc;
            span.x = static_cast<int>(px);
            run_span(*cmd.state, span, target.pixels + static_cast<std::size_t>(py) * target.pitch);
        }
        if (m == last)
            break;
    }
}

void Queue::Impl::run(const Target& t, const Rect& part) {
    const int first_row = part.top, end_row = part.bottom;
    if (commands.empty() || part.empty())
        return;
    std::lock_guard<std::mutex> hold(pool_lock);
    Pool& pool = Pool::instance();
    const int rows = end_row - first_row;
    // A part of a frame (a cursor, a sparkle) is too little work to wake the workers for.
    const int band_rows = rows == t.height ? 32 : 128;
    const int bands = std::min(pool.threads(), std::max(1, rows / band_rows));
    auto job = [&](int band) {
        const int top = first_row + static_cast<int>(std::int64_t(rows) * band / bands);
        const int bottom = first_row + static_cast<int>(std::int64_t(rows) * (band + 1) / bands);
        for (const Command& cmd : commands) {
            switch (cmd.kind) {
                case Command::clear: {
                    const int ya = std::max(cmd.rect.top, top), yb = std::min(cmd.rect.bottom, bottom);
                    const int xa = std::max(cmd.rect.left, part.left),
                              xb = std::min(cmd.rect.right, part.right);
                    for (int y = ya; y < yb && xa < xb; ++y) {
                        std::fill(t.pixels + static_cast<std::size_t>(y) * t.pitch + xa,
                                  t.pixels + static_cast<std::size_t>(y) * t.pitch + xb, cmd.color);
                    }
                    break;
                }
                case Command::triangle:
                    run_triangle(cmd, t, top, bottom, part.left, part.right);
                    break;
                case Command::line:
                    run_line(cmd, t, top, bottom, part.left, part.right);
                    break;
            }
        }
    };
    pool.run(bands, job);
}

void Queue::flush() {
    ++flushes_;
    Impl& im = *impl_;
    // The pixels are wanted (or the target changes): the next frame draws whole.
    im.previous_valid = false;
    im.run(target_, Rect{0, 0, target_.width, target_.height});
    im.clear();
}

void Queue::forget_frame() {
    impl_->previous_valid = false;
}

std::size_t Queue::recorded() const {
    return impl_->commands.size();
}

bool Queue::repeat_previous(std::size_t begin, std::size_t end) {
    Impl& im = *impl_;
    const Target& p = im.previous_target;
    if (begin > end || end > im.previous.commands.size() || p.pixels != target_.pixels ||
        p.width != target_.width || p.height != target_.height || p.pitch != target_.pitch)
        return false;
    for (std::size_t i = begin; i < end; ++i) {
        Command cmd = im.previous.commands[i];
        if (cmd.kind == Command::triangle) {
            im.triangles.push_back(im.previous.triangles[cmd.index]);
            cmd.index = im.triangles.size() - 1;
        } else if (cmd.kind == Command::line) {
            im.lines.push_back(im.previous.lines[cmd.index]);
            cmd.index = im.lines.size() - 1;
        }
        cmd.repeat_of = i;
        im.commands.push_back(std::move(cmd));
    }
    return true;
}

Rect Queue::flush_frame() {
    Impl& im = *impl_;
    const Target& t = target_;
    const Rect whole{0, 0, t.width, t.height};
    Rect changed = whole;
    const bool comparable = im.previous_valid && im.previous_target.pixels == t.pixels &&
                            im.previous_target.width == t.width && im.previous_target.height == t.height &&
                            im.previous_target.pitch == t.pitch && begins_with_background(im, t) &&
                            begins_with_background(im.previous, t);
    if (comparable) {
        // Index by index: where the commands differ, both may have touched their pixels; a
        // longer list's tail is new or gone. Elsewhere every pixel sees the same commands.
        changed = Rect{};
        const std::size_t now = im.commands.size(), before = im.previous.commands.size();
        for (std::size_t i = 0; i < std::max(now, before); ++i) {
            const bool in_now = i < now, in_before = i < before;
            // A command repeated from the same place of the frame before is the same command.
            if (in_now && in_before &&
                ((im.commands[i].repeat_of == i && !reads_in_place(im.commands[i].state->state)) ||
                 same_command(im, im.commands[i], im.previous, im.previous.commands[i])))
                continue;
            if (in_now)
                unite(changed, touched(im, im.commands[i]));
            if (in_before)
                unite(changed, touched(im.previous, im.previous.commands[i]));
        }
        changed = intersect(changed, whole);
        if (changed.empty())
            changed = Rect{};
    }
    FrameCounter& counted = !comparable        ? frames_drawn.whole
                            : changed.empty()  ? frames_drawn.unchanged
                            : changed == whole ? frames_drawn.whole
                                               : frames_drawn.part;
    counted.fetch_add(1, std::memory_order_relaxed);
    if (comparable && !changed.empty()) {
        // The pixels there before, to narrow the answer to what the drawing really changed
        // (commands may differ and still draw the same pixels).
        const int width = changed.right - changed.left;
        // Only ever grown: every pixel used is copied in below, so the vector's own filling of a
        // resize (a frame's worth at times, each frame whose part is larger than the last's)
        // would be thrown away.
        const std::size_t area = static_cast<std::size_t>(width) * (changed.bottom - changed.top);
        if (im.before.size() < area)
            im.before.resize(area);
        for (int y = changed.top; y < changed.bottom; ++y)
            std::copy_n(t.pixels + static_cast<std::size_t>(y) * t.pitch + changed.left, width,
                        im.before.data() + static_cast<std::size_t>(y - changed.top) * width);
        im.run(t, changed);
        Rect differs;
        for (int y = changed.top; y < changed.bottom; ++y) {
            const std::uint32_t* now_row = t.pixels + static_cast<std::size_t>(y) * t.pitch + changed.left;
            const std::uint32_t* old_row =
                im.before.data() + static_cast<std::size_t>(y - changed.top) * width;
            if (std::equal(now_row, now_row + width, old_row))
                continue;
            int first = 0, last = width - 1;
            while (now_row[first] == old_row[first])
                ++first;
            while (now_row[last] == old_row[last])
                --last;
            unite(differs, Rect{changed.left + first, y, changed.left + last + 1, y + 1});
        }
        changed = differs;
    } else if (!changed.empty()) {
        im.run(t, changed);
    }
    // This frame's commands are kept (with the textures they read) to compare the next one with.
    std::swap(static_cast<Recorded&>(im), im.previous);
    im.clear();
    im.previous_target = t;
    im.previous_valid = true;
    return changed;
}

FrameCounts frame_counts() {
    return FrameCounts{frames_drawn.whole.load(), frames_drawn.part.load(), frames_drawn.unchanged.load()};
}

void set_worker_threads(int count) {
    std::lock_guard<std::mutex> hold(pool_lock);
    Pool::instance().set_threads(count);
}

int worker_threads() {
    return Pool::instance().threads();
}

void detail::run_bands(int bands, const std::function<void(int)>& job) {
    std::lock_guard<std::mutex> hold(pool_lock);
    Pool::instance().run(bands, job);
}

}  // namespace platform::raster

/*
 * Divides a floor image into cells that are free or blocked and runs two breadth-first searches
 * over them. A grid is empty until reset gives it a size with all cells free; build_obstacles_grid
 * does that and then blocks cells one by one from the pixels. Both searches clamp their input onto
 * the grid, spread in waves in kSteps order and keep distances in a table of their own, so the
 * grid is just read. stamp_obstacle changes pixels and not cells, so a stamp takes effect when the
 * grid is built again.
 */
#include "game/floor/obstacles_grid.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "engine/graphics/Image.h"

namespace ostra::varnwick::gui {

namespace {

// The neighbour order both searches share; it decides every tie between equal paths.
constexpr GridCell kSteps[8] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};

constexpr char kCellSizeKey[] = "game/@obstacle_cell_size";

// Per-search distances, column-major like the cells.
class Distances {
public:
    // Zero means not reached yet, so the searches number their starting cell 1 instead of 0.
    Distances(int columns, int rows) : rows_(rows), values_(static_cast<std::size_t>(columns) * rows, 0) {}
    // With 5 rows, cell (2, 3) lies at 2 * 5 + 3 = 13. There is no bounds check: the caller must
    // know that the cell is on the grid.
    int& at(GridCell cell) { return values_[static_cast<std::size_t>(cell.column) * rows_ + cell.row]; }

private:
    int rows_;
    std::vector<int> values_;
};

GridCell step(GridCell cell, GridCell by) {
    return {cell.column + by.column, cell.row + by.row};
}

}  // namespace

// The outer vector has `columns` entries and the inner ones `rows`; reset changes them together,
// and the bounds checks rely on that.
struct ObstaclesGrid::Impl {
    std::vector<std::vector<int>> cells;  // [column][row]: 0 free, 1 blocked
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;
    int cell_width = 0;
    int cell_height = 0;
};

ObstaclesGrid::ObstaclesGrid() : impl_(std::make_unique<Impl>()) {}
ObstaclesGrid::~ObstaclesGrid() = default;

void ObstaclesGrid::reset(int width, int height, int cell_width, int cell_height) {
    // Tested before anything is written, so a refused size leaves the old grid as it was.
    if (cell_width < 1 || cell_height < 1)
        OSTRA_THROW_RUNTIME("Obstacles grid cell size must be positive: " + std::to_string(cell_width) + "x" +
                            std::to_string(cell_height));
    Impl& d = *impl_;
    d.width = width;
    d.height = height;
    d.cell_width = cell_width;
    d.cell_height = cell_height;
    // A width of 805 with 20-pixel cells gives 40 columns, and the last 5 pixels belong to no
    // cell. A negative size gives 0 columns instead of a huge vector size.
    d.columns = std::max(0, width / cell_width);
    d.rows = std::max(0, height / cell_height);
    d.cells.assign(static_cast<std::size_t>(d.columns),
                   std::vector<int>(static_cast<std::size_t>(d.rows), 0));
}

bool ObstaclesGrid::contains(GridCell cell) const {
    return cell.column >= 0 && cell.row >= 0 && cell.column < impl_->columns && cell.row < impl_->rows;
}

void ObstaclesGrid::block(int column, int row) {
    if (contains({column, row}))
        impl_->cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] = 1;
}

// The bounds test has to come first, since && then skips the unchecked indexing for outside cells.
bool ObstaclesGrid::is_free(int column, int row) const {
    return contains({column, row}) &&
           impl_->cells[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)] == 0;
}

int ObstaclesGrid::columns() const noexcept {
    return impl_->columns;
}
int ObstaclesGrid::rows() const noexcept {
    return impl_->rows;
}
int ObstaclesGrid::width() const noexcept {
    return impl_->width;
}
int ObstaclesGrid::height() const noexcept {
    return impl_->height;
}
int ObstaclesGrid::cell_width() const noexcept {
    return impl_->cell_width;
}
int ObstaclesGrid::cell_height() const noexcept {
    return impl_->cell_height;
}

GridCell ObstaclesGrid::cell_of_pixel(int x, int y) const {
    // Before the first reset the cell sides are 0, and the division below would fail.
    if (impl_->cell_width < 1 || impl_->cell_height < 1)
        return {0, 0};
    // Truncation folds a strip left of the grid into column 0: with 20-pixel cells x = -5 gives 0,
    // while x = -25 gives -1.
    return {x / impl_->cell_width, y / impl_->cell_height};
}

GridCell ObstaclesGrid::cell_of_point(float x, float y) const {
    return cell_of_pixel(static_cast<int>(x), static_cast<int>(y));
}

GridCell ObstaclesGrid::clamp(GridCell cell) const {
    // std::clamp needs its low bound to be no greater than the high one, and with no columns the
    // range would be 0 to -1.
    if (impl_->columns < 1 || impl_->rows < 1)
        return kNoCell;
    return {std::clamp(cell.column, 0, impl_->columns - 1), std::clamp(cell.row, 0, impl_->rows - 1)};
}

// Right and bottom are exclusive: cell (2, 1) of 20-pixel cells gives 40, 20, 60, 40. The cell is
// not checked against the grid.
CellRect ObstaclesGrid::cell_rect(GridCell cell) const {
    const int left = cell.column * impl_->cell_width;
    const int top = cell.row * impl_->cell_height;
    return {left, top, left + impl_->cell_width, top + impl_->cell_height};
}

CellRectF ObstaclesGrid::cell_rect_f(GridCell cell) const {
    const CellRect r = cell_rect(cell);
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

// Numbers cells outward from the start until a wave reaches the target, then walks the numbers
// back down from the target and reverses the result.
std::vector<GridCell> find_path(const ObstaclesGrid& grid, GridCell start, GridCell target) {
    start = grid.clamp(start);
    target = grid.clamp(target);
    // clamp gives kNoCell just for an empty grid, and then for both cells, so testing one is
    // enough.
    if (start == kNoCell)
        return {};

    Distances distance(grid.columns(), grid.rows());
    // The start is never tested for being free, so a character standing on a blocked cell can
    // still walk off it.
    distance.at(start) = 1;
    std::vector<GridCell> front{start};
    std::vector<GridCell> next;
    int d = 1;
    for (;;) {
        next.clear();
        ++d;
        for (const GridCell cell : front) {
            for (const GridCell by : kSteps) {
                const GridCell n = step(cell, by);
                // Marking a cell when it is found, not when it is expanded, puts it into a wave
                // once. A blocked target never gets a number, so the waves run dry and the result
                // is empty.
                if (grid.is_free(n) && distance.at(n) == 0) {
                    distance.at(n) = d;
                    next.push_back(n);
                }
            }
        }
        front.swap(next);
        // Tested after a whole wave. With start = target this already holds after the first one,
        // and the path is that single cell if a neighbour was free.
        if (distance.at(target) != 0)
            break;
        if (front.empty())
            return {};
    }
    if (front.empty())
        return {};  // start = target, and not one neighbour could be entered

    std::vector<GridCell> path{target};
    GridCell current = target;
    // A target numbered 4 is followed by neighbours numbered 3, 2 and 1, giving four cells. One
    // such neighbour must exist because the wave came through it; the first in kSteps order wins.
    for (int left = distance.at(target); left > 1;) {
        --left;
        for (const GridCell by : kSteps) {
            const GridCell n = step(current, by);
            if (grid.contains(n) && distance.at(n) == left) {
                path.push_back(n);
                current = n;
                break;
            }
        }
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Unlike find_path, the wave here passes through blocked cells, so a free cell behind a thick
// obstacle is still found.
GridCell nearest_free_cell(const ObstaclesGrid& grid, GridCell cell) {
    cell = grid.clamp(cell);
    if (cell == kNoCell)
        return kNoCell;
    if (grid.is_free(cell))
        return cell;

    Distances distance(grid.columns(), grid.rows());
    distance.at(cell) = 1;
    std::vector<GridCell> front{cell};
    std::vector<GridCell> next;
    for (int d = 2; !front.empty(); ++d) {
        next.clear();
        for (const GridCell from : front) {
            for (const GridCell by : kSteps) {
                const GridCell n = step(from, by);
                if (!grid.contains(n))
                    continue;
                // Free cells end the search at once, so the waves hold blocked cells only. If both
                // the left and the down-right neighbour are free, the left one is returned.
                if (grid.is_free(n))
                    return n;
                if (distance.at(n) == 0) {
                    distance.at(n) = d;
                    next.push_back(n);
                }
            }
        }
        front.swap(next);
    }
    return kNoCell;
}

void build_obstacles_grid(ObstaclesGrid& grid, const std::uint32_t* pixels, int width, int height,
                          unsigned cell_size) {
    if (pixels == nullptr || width < 1 || height < 1)
        OSTRA_THROW_RUNTIME("Attempt to load non-existent obstacles map");
    if (cell_size == 0)
        OSTRA_THROW_RUNTIME(std::string("Obstacles cell size is 0 (") + kCellSizeKey + ")");
    // The cap keeps the conversion to int positive. Cells larger than the image give a grid
    // without columns or rows.
    const int s = static_cast<int>(std::min<unsigned>(cell_size, 1u << 20));
    grid.reset(width, height, s, s);
    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = 0; c < grid.columns(); ++c) {
            bool blocked = false;
            for (int j = 0; j < s && !blocked; ++j) {
                // For width 800, s = 20, r = 1, j = 3 and c = 2 this points at pixel 23 * 800 + 40
                // = 18440.
                const std::uint32_t* row = pixels + static_cast<std::size_t>(r * s + j) * width + c * s;
                for (int k = 0; k < s; ++k) {
                    // The mask drops alpha, so 0xFF000000 and 0x00000000 both block, while
                    // 0xFF000001 does not.
                    if ((row[k] & 0x00FFFFFFu) == 0) {
                        blocked = true;
                        break;
                    }
                }
            }
            if (blocked)
                grid.block(c, r);
        }
    }
}

void build_obstacles_grid(ObstaclesGrid& grid, Lark::Image* image, unsigned cell_size) {
    if (image == nullptr)
        OSTRA_THROW_RUNTIME("Attempt to load non-existent obstacles map");
    const int width = image->GetWidth(), height = image->GetHeight();
    std::vector<std::uint32_t> pixels;
    if (width > 0 && height > 0) {
        Lark::Image::Lock lock(image, Lark::Rect(0, 0, width, height), Lark::Image::kLockRead);
        // If the lock fails, `pixels` stays empty and the call below gets null, which ends in the
        // same error as a missing image.
        if (lock.IsLocked()) {
            pixels.resize(static_cast<std::size_t>(width) * height);
            for (int y = 0; y < height; ++y)
                std::copy_n(lock.Row(y), width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
        }
    }
    build_obstacles_grid(grid, pixels.empty() ? nullptr : pixels.data(), width, height, cell_size);
}

unsigned obstacle_cell_size() {
    const auto& config = ostra::lark::ConfigRegistry::application();
    unsigned value = 0;
    try {
        value = config.get_uint(kCellSizeKey, 0u);
    } catch (const std::exception&) {
        OSTRA_THROW_RUNTIME(std::string("Obstacles cell size is not a number: ") + kCellSizeKey);
    }
    if (value == 0)
        OSTRA_THROW_RUNTIME(std::string("Obstacles cell size is missing or 0: ") + kCellSizeKey);
    return value;
}

void stamp_obstacle(std::uint32_t* pixels, int width, int height, int stamp_width, int stamp_height,
                    int centre_x, int centre_y) {
    if (pixels == nullptr || stamp_width < 1 || stamp_height < 1)
        return;
    // A stamp 5 wide centred at 10 starts at 8 and covers 8 to 12.
    const int left = centre_x - stamp_width / 2;
    const int top = centre_y - stamp_height / 2;
    // For a stamp wholly outside the map the end is not above the beginning, so the loops do not
    // run.
    const int x0 = std::max(0, left), x1 = std::min(width, left + stamp_width);
    const int y0 = std::max(0, top), y1 = std::min(height, top + stamp_height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u;
}

}  // namespace ostra::varnwick::gui

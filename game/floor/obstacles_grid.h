// Where the characters of the shop scene may stand: a coarse grid of square cells built from an
// obstacles map (an image of the shop floor whose black pixels are forbidden), with the wave
// search for a shortest 8-connected path and the search for the free cell nearest to a blocked
// one. The desktop owns three grids (assistants, seller, customers); the movement controllers
// are their only users during play. Main thread only.
//
//     ObstaclesGrid grid;
//     build_obstacles_grid(grid, pixels, 800, 600, obstacle_cell_size());
//     std::vector<GridCell> path = find_path(grid, grid.cell_of_point(from), grid.cell_of_point(to));
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Lark {
class Image;
}

namespace ostra::varnwick::gui {

// (column, row); (-1, -1) stands for no cell.
struct GridCell {
    int column = -1;
    int row = -1;
    bool operator==(const GridCell&) const = default;
};
inline constexpr GridCell kNoCell{-1, -1};

struct CellRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct CellRectF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class ObstaclesGrid {
public:
    ObstaclesGrid();
    ~ObstaclesGrid();
    ObstaclesGrid(const ObstaclesGrid&) = delete;
    ObstaclesGrid& operator=(const ObstaclesGrid&) = delete;

    // Drops the old cells; columns = width / cell width, rows = height / cell height, every cell
    // free. A cell side below 1 is a runtime error.
    void reset(int width, int height, int cell_width, int cell_height);
    // Blocks the cell; a cell outside the grid is ignored.
    void block(int column, int row);
    // False outside the grid; else whether the cell is free.
    bool is_free(int column, int row) const;
    bool is_free(GridCell cell) const { return is_free(cell.column, cell.row); }
    bool contains(GridCell cell) const;

    int columns() const noexcept;
    int rows() const noexcept;
    int width() const noexcept;
    int height() const noexcept;
    int cell_width() const noexcept;
    int cell_height() const noexcept;

    // (x / cell width, y / cell height), truncating toward zero; an empty grid gives (0, 0).
    GridCell cell_of_pixel(int x, int y) const;
    // Each coordinate truncated toward zero, then as cell_of_pixel.
    GridCell cell_of_point(float x, float y) const;
    // The nearest cell of the grid: coordinates clamped to 0 .. columns - 1 and 0 .. rows - 1.
    // Characters start and leave outside the floor (left of it, for instance), so every
    // search brings its cells onto the grid this way. An empty grid gives (-1, -1).
    GridCell clamp(GridCell cell) const;
    CellRect cell_rect(GridCell cell) const;
    CellRectF cell_rect_f(GridCell cell) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The shortest path from start to target, both included, over free cells in 8 directions (all
// steps cost one; a diagonal step between two blocked cells is allowed). Ties are broken by
// the neighbour order right, left, down, up, up-left, down-left, down-right, up-right, looked
// at from the target backwards. Start and target are first clamped onto the grid. Empty when
// the target is blocked or unreachable, or when start = target and none of its neighbours
// can be entered.
std::vector<GridCell> find_path(const ObstaclesGrid& grid, GridCell start, GridCell target);

// The cell itself when free (after clamping onto the grid); else the first free cell met by a
// breadth-first search over all cells in neighbour order; (-1, -1) when no cell is free.
GridCell nearest_free_cell(const ObstaclesGrid& grid, GridCell cell);

// Builds the grid from 32-bit 0xAARRGGBB pixels, rows top to bottom: cells of cell_size
// pixels, a cell blocked when one of its pixels has red, green and blue all 0 (alpha is not
// looked at); pixels beyond the last whole column or row are ignored. No pixels is the runtime
// error "Attempt to load non-existent obstacles map"; a cell size of 0 is refused with an error
// naming "game/@obstacle_cell_size".
void build_obstacles_grid(ObstaclesGrid& grid, const std::uint32_t* pixels, int width, int height,
                          unsigned cell_size);

// The same from an image's 32-bit pixels; a null image is the runtime error "Attempt to load
// non-existent obstacles map".
void build_obstacles_grid(ObstaclesGrid& grid, Lark::Image* image, unsigned cell_size);

// "game/@obstacle_cell_size" from the application configuration; absent or 0 is a runtime error
// naming the key.
unsigned obstacle_cell_size();

// Blocks a rectangle of an obstacles map: the stamp's whole rectangle, centred at (centre_x,
// centre_y) (its top-left corner at centre - size / 2, halves truncated), becomes opaque black;
// the parts outside the map are cut off. This is how a bought shop-items-quantity upgrade
// takes its floor away from the assistants.
void stamp_obstacle(std::uint32_t* pixels, int width, int height, int stamp_width, int stamp_height,
                    int centre_x, int centre_y);

}  // namespace ostra::varnwick::gui

/*
 * Checks the grid of free and blocked cells that is built from a floor picture, and the searches
 * that run on it: the shortest way between two cells and the nearest free cell. Grids come either
 * from PNG fixtures through build_from or from reset and block by hand. Results are turned into
 * text such as "(0,0)(1,1)", so that a whole path or set of blocked cells is compared at once and
 * the order of ties is pinned down too. Bad maps and cell sizes must end in a runtime_error that
 * names the cause.
 */
#include "game/floor/obstacles_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/properties/config_registry.h"
#include "engine/resources/ImageCodec.h"

namespace ostra::varnwick::gui {
namespace {

// Throws on a failed load, so a missing file is reported with its path before a test can
// dereference a null image.
std::unique_ptr<ImageCodec::Image> fixture(const char* name) {
    const std::string path = std::string(VARNWICK_SOURCE_DIR) + "/tests/game/floor/data/" + name;
    std::unique_ptr<ImageCodec::Image> image(ImageCodec::LoadPng(path));
    if (!image)
        throw std::runtime_error("fixture not loaded: " + path);
    return image;
}

// Rebuilds the grid passed in, so one object can take several maps in turn; the image is needed
// only during the build.
void build_from(ObstaclesGrid& grid, const char* name, unsigned cell_size) {
    const auto image = fixture(name);
    build_obstacles_grid(grid, image->mBits, image->mWidth, image->mHeight, cell_size);
}

// Scans row by row, columns left to right, and the expected strings depend on that order: (4,0)
// comes before (2,1).
std::vector<GridCell> blocked_cells(const ObstaclesGrid& grid) {
    std::vector<GridCell> cells;
    for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.columns(); ++c)
            if (!grid.is_free(c, r))
                cells.push_back({c, r});
    return cells;
}

// No cells give an empty string, which is how the path table writes "no path".
std::string text(const std::vector<GridCell>& cells) {
    std::string out;
    for (const GridCell& c : cells)
        out += "(" + std::to_string(c.column) + "," + std::to_string(c.row) + ")";
    return out;
}

// The map's black pixels block cells; alpha is not looked at, and pixels beyond the last whole
// cell are ignored.
TEST(ObstaclesGrid, BuiltFromPng) {
    ObstaclesGrid grid;
    build_from(grid, "floor_100x50.png", 20);
    // 100 / 20 gives 5 columns and 50 / 20 gives 2 rows. The lowest 10 pixel rows belong to no
    // cell, yet height() still reports 50.
    EXPECT_EQ(grid.columns(), 5);
    EXPECT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.width(), 100);
    EXPECT_EQ(grid.height(), 50);
    EXPECT_EQ(grid.cell_width(), 20);
    EXPECT_EQ(text(blocked_cells(grid)), "(1,0)(4,1)");

    build_from(grid, "maze_6x4.png", 4);
    EXPECT_EQ(text(blocked_cells(grid)), "(2,0)(4,0)(2,1)(5,1)(2,2)");
}

TEST(ObstaclesGrid, CellsAndBounds) {
    ObstaclesGrid grid;
    grid.reset(100, 50, 20, 20);
    struct Case {
        int column, row;
        bool free;
    };
    for (const Case& c : {Case{0, 0, true}, Case{4, 1, true}, Case{-1, 0, false}, Case{5, 0, false},
                          Case{0, 2, false}, Case{0, -1, false}})
        EXPECT_EQ(grid.is_free(c.column, c.row), c.free) << c.column << "," << c.row;
    // Writes outside the grid are dropped, so callers need not check the range first.
    grid.block(-1, 0);  // outside: nothing happens
    grid.block(7, 7);
    EXPECT_TRUE(blocked_cells(grid).empty());

    // -5.5 / 20 is -0.275 and still gives column 0, while 39.9 / 20 is 1.995 and gives 1.
    EXPECT_EQ(grid.cell_of_point(-5.5f, 10.0f), (GridCell{0, 0}));
    EXPECT_EQ(grid.cell_of_point(39.9f, 20.0f), (GridCell{1, 1}));
    // Division cuts towards zero: -90 / 20 is -4.5 and becomes -4, not -5. The result is not
    // limited to the grid; clamp does that separately.
    EXPECT_EQ(grid.cell_of_pixel(-90, 30), (GridCell{-4, 1}));
    EXPECT_EQ(grid.clamp({-4, 1}), (GridCell{0, 1}));
    EXPECT_EQ(grid.clamp({9, -3}), (GridCell{4, 0}));
    // Column 2 of 20 pixels spans 40 to 60 and row 1 spans 20 to 40; the right and bottom values
    // are where the next cell begins.
    const CellRect r = grid.cell_rect({2, 1});
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 40);
    EXPECT_FLOAT_EQ(grid.cell_rect_f({2, 1}).right, 60.0f);

    // A grid never reset has no cell to clamp to, so kNoCell or an empty path comes back.
    ObstaclesGrid empty;
    EXPECT_EQ(empty.columns(), 0);
    EXPECT_EQ(empty.clamp({0, 0}), kNoCell);
    EXPECT_TRUE(find_path(empty, {0, 0}, {0, 0}).empty());
    EXPECT_EQ(nearest_free_cell(empty, {0, 0}), kNoCell);
}

TEST(ObstaclesGrid, FindPath) {
    ObstaclesGrid maze;
    build_from(maze, "maze_6x4.png", 4);
    ObstaclesGrid open;
    open.reset(5, 5, 1, 1);
    ObstaclesGrid walled;  // the centre of a 3 x 3 grid, everything around it blocked
    walled.reset(3, 3, 1, 1);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (c != 1 || r != 1)
                walled.block(c, r);

    struct Case {
        const char* name;
        const ObstaclesGrid& grid;
        GridCell start, target;
        const char* path;
    };
    // The rules fixed here: a path lists both its ends, ends outside the grid are clamped first,
    // and a blocked target gives no path while a blocked start does not matter. Even a path from a
    // cell to itself needs a neighbour that can be entered. In the maze the last step, (4,1) to
    // (5,0), passes diagonally between the blocked (4,0) and (5,1).
    const Case cases[] = {
        {"diagonal on a free grid", open, {0, 0}, {2, 2}, "(0,0)(1,1)(2,2)"},
        {"ties: from the target back, left before up-left", open, {0, 0}, {2, 1}, "(0,0)(1,1)(2,1)"},
        {"straight line", open, {0, 0}, {2, 0}, "(0,0)(1,0)(2,0)"},
        {"start = target", open, {3, 3}, {3, 3}, "(3,3)"},
        {"start = target, no neighbour to enter", walled, {1, 1}, {1, 1}, ""},
        {"around the wall, squeezing between two blocked cells",
         maze,
         {0, 0},
         {5, 0},
         "(0,0)(1,1)(1,2)(2,3)(3,2)(4,1)(5,0)"},
        {"blocked target", maze, {0, 0}, {2, 1}, ""},
        {"a blocked start is left normally", maze, {2, 0}, {3, 0}, "(2,0)(3,0)"},
        {"unreachable", walled, {1, 1}, {0, 0}, ""},
        {"a start left of the grid is brought onto it", open, {-5, 0}, {1, 0}, "(0,0)(1,0)"},
        {"a target below and right of the grid too", open, {3, 3}, {9, 9}, "(3,3)(4,4)"},
        {"a start above the grid", open, {2, -3}, {2, 1}, "(2,0)(2,1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(find_path(c.grid, c.start, c.target)), c.path) << c.name;
}

TEST(ObstaclesGrid, NearestFreeCell) {
    ObstaclesGrid grid;
    grid.reset(5, 3, 1, 1);
    grid.block(2, 1);
    // A free cell is its own answer.
    EXPECT_EQ(nearest_free_cell(grid, {0, 0}), (GridCell{0, 0}));
    EXPECT_EQ(nearest_free_cell(grid, {2, 1}), (GridCell{3, 1}));  // right before left

    // With right, centre and left blocked, (2,2) below and (2,0) above are equally near, and the
    // lower one is taken.
    grid.block(3, 1);
    grid.block(1, 1);
    EXPECT_EQ(nearest_free_cell(grid, {2, 1}), (GridCell{2, 2}));  // then down

    ObstaclesGrid maze;
    build_from(maze, "maze_6x4.png", 4);
    EXPECT_EQ(nearest_free_cell(maze, {2, 0}), (GridCell{3, 0}));
    EXPECT_EQ(nearest_free_cell(maze, {-3, 1}), (GridCell{0, 1}));  // clamped, free

    ObstaclesGrid full;
    full.reset(2, 2, 1, 1);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            full.block(c, r);
    EXPECT_EQ(nearest_free_cell(full, {0, 0}), kNoCell);
}

TEST(ObstaclesGrid, RefusedMapsAndCellSizes) {
    ObstaclesGrid grid;
    const std::uint32_t pixel = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        const std::uint32_t* pixels;
        int width, height;
        unsigned cell;
        const char* message;
    };
    // The pointer and the dimensions are checked separately: the second case has a valid pixel but
    // a width of 0. The cell size error has to carry the name of the setting behind it.
    const Case cases[] = {
        {"no image", nullptr, 0, 0, 8, "Attempt to load non-existent obstacles map"},
        {"empty image", &pixel, 0, 1, 8, "Attempt to load non-existent obstacles map"},
        {"cell size 0", &pixel, 1, 1, 0, "game/@obstacle_cell_size"},
    };
    for (const Case& c : cases) {
        try {
            build_obstacles_grid(grid, c.pixels, c.width, c.height, c.cell);
            // Reached only if the build did not throw; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // A zero cell width is refused even when the height is valid.
    EXPECT_THROW(grid.reset(10, 10, 0, 5), std::runtime_error);

    // A cell larger than the map gives an empty grid, not a fault.
    build_obstacles_grid(grid, &pixel, 1, 1, 4);
    // 1 / 4 leaves no whole cell, so there are no columns and the path search has to cope with
    // that.
    EXPECT_EQ(grid.columns(), 0);
    EXPECT_TRUE(find_path(grid, {0, 0}, {0, 0}).empty());

    auto& config = ostra::lark::ConfigRegistry::application();
    // obstacle_cell_size() takes no argument and reads this registry, so the value must be set
    // before the call.
    config.set_uint("game/@obstacle_cell_size", 0);
    try {
        obstacle_cell_size();
        ADD_FAILURE() << "cell size 0 accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("game/@obstacle_cell_size"), std::string::npos);
    }
    config.set_uint("game/@obstacle_cell_size", 12);
    EXPECT_EQ(obstacle_cell_size(), 12u);
}

// A bought shelf upgrade takes its whole rectangle from the assistants, cut at the map's edges.
TEST(ObstaclesGrid, StampedUpgradeBlocksItsRectangle) {
    // The stamps go into the picture before the grid is built, since the grid takes its blocked
    // cells from the pixels.
    auto image = fixture("floor_100x50.png");
    stamp_obstacle(image->mBits, image->mWidth, image->mHeight, 30, 10, 70, 25);  // (55, 20)-(85, 30)
    stamp_obstacle(image->mBits, image->mWidth, image->mHeight, 10, 10, 0, 0);    // (-5, -5)-(5, 5)
    stamp_obstacle(image->mBits, image->mWidth, image->mHeight, 0, 10, 50, 10);   // empty stamp
    ObstaclesGrid grid;
    build_obstacles_grid(grid, image->mBits, image->mWidth, image->mHeight, 20);
    // (1,0) and (4,1) are black in the map itself. The first stamp covers x 55 to 84, so it
    // reaches columns 2, 3 and 4 of row 1, and a partly covered cell counts as blocked. The
    // clipped second stamp adds (0,0).
    EXPECT_EQ(text(blocked_cells(grid)), "(0,0)(1,0)(2,1)(3,1)(4,1)");
    // Pixel (55, 25) is the first stamped column and (85, 25) the first one beyond it: the left
    // edge is included, the right edge is not.
    EXPECT_EQ(image->mBits[25 * 100 + 55], 0xFF000000u);
    EXPECT_EQ(image->mBits[25 * 100 + 85], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace ostra::varnwick::gui

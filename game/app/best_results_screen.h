// The best-results screen ("root/best-results"): one row per entry of the session's table with
// the place, the name, the days and the money, each cell centred on its column's anchor
// ("/row" "start_y" and "dy"; "/row/<column>" positions), rebuilt at every showing. Its menu
// button and Escape close it; Enter does nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/app/game_basic_screen.h"

namespace ostra::varnwick::gui {

class BestResultsScreen : public gui::BasicScreen {
public:
    explicit BestResultsScreen(gui::ScreenSystem& screens);
    ~BestResultsScreen() override;

    void on_show() override;
    void on_activate() override;
    void on_deactivate() override;
    void calculate() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    // A laid-out cell: its text and top-left corner.
    struct Cell {
        std::wstring text;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // The rows as laid out at the last showing, four cells each.
    std::vector<std::vector<Cell>> rows() const;
    // The title, its note and the column headings the language texts give, as laid out.
    std::vector<Cell> headings() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<BestResultsScreen> create_best_results_screen(gui::ScreenSystem& screens);

// Decimal without grouping, with a leading minus when negative.
std::wstring format_number(long long value);

}  // namespace ostra::varnwick::gui

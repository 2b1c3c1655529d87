/*
 * Shows the session's best results as centred text cells. Each showing runs rebuild(), which lays
 * out the headings and then one ResultRow per entry; on_draw(), rows() and headings() work on what
 * that left, so a result added meanwhile appears at the next showing. Positions, fonts and colours
 * are read from the language skin during that layout. The cursor joins the control on activation
 * when effects are enabled and leaves it on deactivation.
 */
#include "game/app/best_results_screen.h"

#include <list>
#include <vector>

#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/app/game_screen_system.h"
#include "game/app/session_control.h"
#include "game/controls/screen_controls.h"
#include "game/core/level_result.h"
#include "game/core/session.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kResultsRoot[] = "root/best-results";
// The order is shared with the texts in make_row() and with the indexes of ResultRow::cells, so a
// column moved here must move there too. The names also form the skin and text paths.
const char* const kColumns[4] = {"entry-number", "name", "n_days", "money"};

// The session's UTF-16 text as wide text, a character at a time.
std::wstring from_u16(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

}  // namespace

std::wstring format_number(long long value) {
    return std::to_wstring(value);
}

struct ResultRow {
    lark::StringSpot cells[4];
};

// The constructor sets owner right after creating this object; rebuild() dereferences it unchecked
// to reach the session.
struct BestResultsScreen::Impl {
    BestResultsScreen* owner = nullptr;
    std::unique_ptr<lark::ImagePushButton> menu;
    std::list<std::shared_ptr<ResultRow>> rows;
    std::unique_ptr<CursorControl> cursor;
    // What the table is and what its columns hold, for a reader to tell why a row ranks where it
    // does: the title and a note under it, and a heading over each column. Each is drawn only
    // when the language texts have it.
    std::vector<std::unique_ptr<lark::StringSpot>> headings;

    void build_headings() {
        headings.clear();
        lark::Skin* skin = lark::Skin::language_skin();
        // Headings need the skin's anchors, so without a skin the list stays empty; make_row()
        // falls back to zero positions instead.
        if (!skin)
            return;
        const std::string root = kResultsRoot;
        for (const char* part : {"/caption", "/caption-note"}) {
            const std::string path = root + part;
            if (lark::Skin::text_exists(path + "/@label"))
                add_heading(path, lark::Skin::text(path + "/@label"), skin->position(path));
        }
        const int start_y = skin->int_variator(root + "/row", "start_y");
        const int dy = skin->int_variator(root + "/row", "dy");
        for (const char* column : kColumns) {
            const std::string path = root + "/" + column;
            if (!lark::Skin::text_exists(path + "/@heading"))
                continue;
            const lark::Point anchor = skin->position(root + "/row/" + column);
            // A heading stands one row step above the first row: with start_y 200, dy 30 and
            // anchor.y 5 its centre is at 175, and the first row's at 205. The headings share one
            // style, while the cells below take their own column's.
            add_heading(root + "/heading", lark::Skin::text(path + "/@heading"),
                        lark::Point{anchor.x, start_y - dy + anchor.y});
        }
    }

    void add_heading(const std::string& style, const std::wstring& text, lark::Point centre) {
        auto spot = std::make_unique<lark::StringSpot>();
        place_cell(*spot, style, text, centre);
        headings.push_back(std::move(spot));
    }

    void rebuild() {
        build_headings();
        // Cleared before the session check, so that a showing without a session leaves no rows
        // from the previous one; the headings stay.
        rows.clear();
        const std::shared_ptr<SessionControl>& controller = owner->get_session_controller();
        core::Session* session = controller ? controller->session() : nullptr;
        if (!session)
            return;
        for (unsigned i = 0; i < session->best_results_count(); ++i)
            rows.push_back(make_row(i, session->best_result(i)));
    }

    std::shared_ptr<ResultRow> make_row(unsigned i, const core::BestResult& entry) {
        lark::Skin* skin = lark::Skin::language_skin();
        const std::string root = kResultsRoot;
        const int start_y = skin ? skin->int_variator(root + "/row", "start_y") : 0;
        const int dy = skin ? skin->int_variator(root + "/row", "dy") : 0;
        const int line = start_y + static_cast<int>(i) * dy;
        const std::wstring texts[4] = {format_number(static_cast<long long>(i) + 1), from_u16(entry.name()),
                                       format_number(entry.n_days()), format_number(entry.money())};
        auto row = std::make_shared<ResultRow>();
        for (int c = 0; c < 4; ++c) {
            const std::string column = std::string("/") + kColumns[c];
            const lark::Point anchor = skin ? skin->position(root + "/row" + column) : lark::Point{0, 0};
            place_cell(row->cells[c], root + column, texts[c], lark::Point{anchor.x, line + anchor.y});
        }
        return row;
    }

    // Centres the text on the point. The font and the text must be set before the size is taken,
    // because the position is derived from that size.
    static void place_cell(lark::StringSpot& spot, const std::string& column_path, const std::wstring& text,
                           lark::Point point) {
        if (lark::Skin* skin = lark::Skin::language_skin()) {
            spot.set_font(skin->font_at_path(column_path + "/font"));
            spot.set_color(skin->color(column_path));
        }
        spot.set_text(text);
        const lark::Size size = spot.get_text_size();
        spot.set_dimensions(size);
        // Integer halves: a text 101 wide centred on x = 400 starts at 400 - 50 = 350.
        spot.set_position(lark::Point{point.x - size.width / 2, point.y - size.height / 2});
    }
};

BestResultsScreen::BestResultsScreen(gui::ScreenSystem& screens)
    : gui::BasicScreen(screens, kResultsRoot), impl_(new Impl) {
    impl_->owner = this;
    impl_->menu = std::make_unique<lark::ImagePushButton>(&control(), std::string(kResultsRoot) + "/menu",
                                                          "lang_property_manager_id");
    // Capturing this is sound because impl_ owns the button and the screen owns impl_.
    impl_->menu->set_on_click([this] { on_escape(); });
    impl_->cursor = std::make_unique<CursorControl>();
    impl_->cursor->set_dimensions(control().get_dimensions());
}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
BestResultsScreen::~BestResultsScreen() = default;

void BestResultsScreen::on_show() {
    gui::BasicScreen::on_show();
    impl_->rebuild();
}

void BestResultsScreen::on_activate() {
    gui::BasicScreen::on_activate();
    if (get_screen_system().effects_enabled()) {
        // The control gets a plain pointer; impl_ keeps the ownership.
        control().add_child(impl_->cursor.get());
        impl_->cursor->set_position(get_screen_system().get_mouse_position());
    }
}

void BestResultsScreen::on_deactivate() {
    gui::BasicScreen::on_deactivate();
    // Not tied to effects_enabled(), so the cursor also comes off when effects were switched off
    // while the screen was active.
    impl_->cursor->detach();
}

void BestResultsScreen::calculate() {
    gui::BasicScreen::calculate();
    // The step time is in milliseconds and update() is given seconds: 20 ms becomes 0.02.
    impl_->cursor->update(static_cast<float>(get_screen_system().get_step_time_ms()) / 1000.0f);
}

void BestResultsScreen::on_escape() {
    get_screen_system().close_top();
}

void BestResultsScreen::on_draw(Lark::Graphics& g) {
    for (const std::unique_ptr<lark::StringSpot>& heading : impl_->headings)
        heading->draw(&g);
    for (const std::shared_ptr<ResultRow>& row : impl_->rows)
        for (lark::StringSpot& cell : row->cells)
            cell.draw(&g);
}

std::vector<BestResultsScreen::Cell> BestResultsScreen::headings() const {
    std::vector<Cell> out;
    for (const std::unique_ptr<lark::StringSpot>& spot : impl_->headings) {
        // This is the corner place_cell() computed, not the skin's anchor.
        const lark::Point at = spot->position();
        const lark::Size size = spot->get_dimensions();
        out.push_back(Cell{spot->text(), at.x, at.y, size.width, size.height});
    }
    return out;
}

// Copies the texts out, so the result stays valid after the next rebuild; the cells follow the
// order of kColumns.
std::vector<std::vector<BestResultsScreen::Cell>> BestResultsScreen::rows() const {
    std::vector<std::vector<Cell>> out;
    for (const std::shared_ptr<ResultRow>& row : impl_->rows) {
        std::vector<Cell> cells;
        for (const lark::StringSpot& spot : row->cells) {
            const lark::Point at = spot.position();
            const lark::Size size = spot.get_dimensions();
            cells.push_back(Cell{spot.text(), at.x, at.y, size.width, size.height});
        }
        out.push_back(std::move(cells));
    }
    return out;
}

std::shared_ptr<BestResultsScreen> create_best_results_screen(gui::ScreenSystem& screens) {
    return std::make_shared<BestResultsScreen>(screens);
}

}  // namespace ostra::varnwick::gui

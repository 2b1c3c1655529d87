// The main menu's log-off label.
#include "game/app/main_menu_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/Font.h"

namespace {

using ostra::varnwick::gui::fitted_logoff_label;
using ostra::varnwick::gui::substitute_name;

TEST(MainMenu, SubstituteName) {
    // One pass: a name holding the placeholder is written as it is.
    EXPECT_EQ(substitute_name(L"Not %name%?", L"%name%"), L"Not %name%?");
    EXPECT_EQ(substitute_name(L"%name% and %name%", L"Al"), L"Al and Al");
    EXPECT_EQ(substitute_name(L"no key", L"Al"), L"no key");
}

// Every character 10 pixels wide; the ellipsis character only where the font has it.
class EvenFont : public Lark::Font {
public:
    explicit EvenFont(bool ellipsis) : ellipsis_(ellipsis) {}
    int StringWidth(const std::wstring& text) override { return 10 * static_cast<int>(text.size()); }
    bool HasChar(wchar_t c) override { return c != L'\u2026' || ellipsis_; }
    Lark::Font* Duplicate() override { return new EvenFont(*this); }

private:
    bool ellipsis_;
};

// The label keeps to its width whatever the name: a long name is cut for an ellipsis, and the
// rest of the line always shows whole, on one line.
TEST(MainMenu, LogoffLabelFitsItsWidthWhateverTheName) {
    const std::wstring text = L"Not %name%? Change player";  // 19 characters besides the name
    EvenFont with_ellipsis(true), without(false);
    const struct {
        std::wstring name;
        Lark::Font* font;
        int width;
        std::wstring label;
    } cases[] = {
        {L"Ann", &with_ellipsis, 300, L"Not Ann? Change player"},
        // exactly as wide as the width: whole
        {L"Annabelle", &with_ellipsis, 280, L"Not Annabelle? Change player"},
        // one pixel less: the name makes room for the ellipsis
        {L"Annabelle", &with_ellipsis, 279, L"Not Annabel\u2026? Change player"},
        {L"Annabelle", &without, 279, L"Not Annab...? Change player"},
        // a name from a damaged file: very long, with line breaks and other control characters
        {std::wstring(300, L'x'), &with_ellipsis, 300, L"Not xxxxxxxxxx\u2026? Change player"},
        {L"Jo\nAnn\t\x01", &with_ellipsis, 400, L"Not Jo Ann  ? Change player"},
        {L"Jo\n\nAnn plus", &with_ellipsis, 280, L"Not Jo  Ann\u2026? Change player"},
        // the space before a cut goes with it
        {L"Ann Marie", &with_ellipsis, 240, L"Not Ann\u2026? Change player"},
        // no room even for one character: the ellipsis and the rest of the line
        {L"Ann", &with_ellipsis, 100, L"Not \u2026? Change player"},
        // no font or no width to fit: only cleaned
        {std::wstring(40, L'y') + L"\n", nullptr, 300,
         L"Not " + std::wstring(40, L'y') + L" ? Change player"},
        {L"Ann", &with_ellipsis, 0, L"Not Ann? Change player"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitted_logoff_label(text, c.name, c.font, c.width), c.label)
            << c.name.size() << " characters, width " << c.width;
}

}  // namespace

// The game controls' tests: the scene tests' skins and images (scene_fixture.h), a logged-in
// session over a small game-data tree (tests/game/core/session_fixture.h), application configuration
// values set per test and removed after it, and scripted input delivered straight to controls.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/properties/config_registry.h"
#include "engine/graphics/Font.h"
#include "framework/gui/control.h"
#include "framework/gui/events.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/core/tutorial_player.h"
#include "tests/game/core/session_fixture.h"
#include "tests/game/scene/scene_fixture.h"

namespace game_controls_test {

// Every character 10 pixels wide, 12 high; draws nothing, so sizes are exact.
class FixedFont : public Lark::Font {
public:
    FixedFont() {
        mAscent = 10;
        mHeight = 12;
    }
    int StringWidth(const std::wstring& text) override { return 10 * static_cast<int>(text.size()); }
    void DrawString(Lark::Graphics*, int, int, const std::wstring&, const Lark::Color&,
                    const Lark::Rect&) override {}
    Lark::Font* Duplicate() override { return new FixedFont(*this); }
};

struct ControlsFixture : scene_test::SceneFixture {
    std::unique_ptr<varnwick_test::SessionData> data;
    std::unique_ptr<ostra::varnwick::core::ProfilesStore> store;
    std::unique_ptr<ostra::varnwick::core::SingleSession> session;
    ostra::lark::Input input;
    std::vector<std::string> config_keys;

    void SetUp() override {
        SceneFixture::SetUp();
        data = std::make_unique<varnwick_test::SessionData>();
        store = std::make_unique<ostra::varnwick::core::ProfilesStore>(data->path("user/profiles.dat"));
        session = std::make_unique<ostra::varnwick::core::SingleSession>(*store);
        store->add(std::make_shared<ostra::varnwick::core::Profile>("Anna"));
        session->set_profile(store->profile("Anna"));
        session->set_current_shop("shop-0");
    }
    void TearDown() override {
        auto& config = ostra::lark::ConfigRegistry::application();
        for (const auto& key : config_keys)
            config.set_string(key.c_str(), "");
        session.reset();
        store.reset();
        data.reset();
        SceneFixture::TearDown();
    }

    // An application configuration value for this test only (emptied after it).
    void config(const std::string& key, const std::string& value) {
        ostra::lark::ConfigRegistry::application().set_string(key.c_str(), value);
        config_keys.push_back(key);
    }
    std::shared_ptr<ostra::varnwick::core::CampaignPlayer> campaign() {
        return session->profile()->get_property<ostra::varnwick::core::CampaignPlayer>();
    }

    // Events delivered to one control, the cursor at (x, y) of the manager's coordinates.
    ostra::lark::EventHandled move(ostra::lark::Control& control, int x, int y,
                                   ostra::lark::Control* taken_by = nullptr) {
        const ostra::lark::Point before = input.position();
        input.set_position({x, y});
        ostra::lark::PositionEvent event(&input, ostra::lark::Point{x - before.x, y - before.y});
        if (taken_by)
            event.set_handled_by(taken_by);
        return control.handle_event(event);
    }
    template <class E>
    ostra::lark::EventHandled send(ostra::lark::Control& control, ostra::lark::Control* taken_by = nullptr) {
        E event(&input);
        if (taken_by)
            event.set_handled_by(taken_by);
        return control.handle_event(event);
    }
    ostra::lark::EventHandled key(ostra::lark::Control& control, int code, bool with_control,
                                  ostra::lark::Control* taken_by = nullptr) {
        input.set_key(17, with_control ? 1 : 0);
        ostra::lark::KeyPressEvent event(&input, code);
        if (taken_by)
            event.set_handled_by(taken_by);
        const ostra::lark::EventHandled answer = control.handle_event(event);
        input.set_key(17, 0);
        return answer;
    }
    // Hover, press and release at the control's centre.
    void click(ostra::lark::Control& control) {
        const ostra::lark::Point p = control.get_absolute_position();
        const ostra::lark::Size s = control.get_dimensions();
        move(control, p.x + s.width / 2, p.y + s.height / 2);
        send<ostra::lark::SelectPressEvent>(control);
        send<ostra::lark::SelectReleaseEvent>(control);
    }
};

}  // namespace game_controls_test

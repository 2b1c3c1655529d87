// Flying coins: the bent, accelerating flight to the skin's finish point, the stars spread over
// the planned flight, the arrival handler, and the coin without a picture.
#include "game/scene/coin_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "base/foundation/exception.h"
#include "tests/game/scene/scene_fixture.h"

namespace {

using ostra::varnwick::gui::CoinRenderer;

struct CoinTest : scene_test::SceneFixture {
    // The coin's skin: speed, acceleration, stars per second of planned flight.
    // The coin's picture: there, named by the skin and missing, or not named.
    enum class Picture { there, missing, unnamed };
    void coin_skin(const std::string& speed, float acceleration, float stars_per_sec,
                   Picture picture = Picture::there) {
        if (picture == Picture::there)
            images["data/coin.png"] = scene_test::solid(4, 8, 0xFFFFD700, 2);
        images["data/star.png"] = scene_test::solid(2, 2, 0xFFFFFFFF);
        load_skins("<coin-renderer speed=\"" + speed + "\" acceleration=\"" + std::to_string(acceleration) +
                   "\"><finish-position position=\"200;0\"/><coin " +
                   (picture == Picture::unnamed ? "" : "path=\"coin.png\" ") +
                   "n_rows=\"2\" play-time=\"0.5\"/>"
                   "<stars path=\"star.png\" num_rows=\"1\" stars_per_sec=\"" +
                   std::to_string(stars_per_sec) +
                   "\" speed_abs=\"10\" accel=\"0\" play_time=\"0.3\"/></coin-renderer>");
    }
};

TEST_F(CoinTest, FliesToTheFinishAndCallsTheHandlerOnce) {
    coin_skin("100", 0.0f, 0.0f);
    CoinRenderer coin(nullptr, {0, 0});
    EXPECT_EQ(coin.layer(), 40001);
    int arrivals = 0;
    coin.set_arrival_handler([&] { ++arrivals; });
    int updates = 0;
    while (!coin.is_finished() && updates < 1000) {
        coin.update(0.05f);
        ++updates;
    }
    ASSERT_TRUE(coin.is_finished());
    // 200 pixels bent at most a little, at 75 to 125 pixels a second: 1.6 to a bit over 3 s.
    EXPECT_GE(updates * 0.05f, 1.55f);
    EXPECT_LE(updates * 0.05f, 3.5f);
    EXPECT_NEAR(coin.position().x, 200.0f, 0.5f);
    EXPECT_NEAR(coin.position().y, 0.0f, 0.5f);
    EXPECT_EQ(arrivals, 1);
    coin.update(0.05f);
    EXPECT_EQ(arrivals, 1);
}

TEST_F(CoinTest, AccelerationShortensTheFlight) {
    coin_skin("100", 400.0f, 0.0f);
    CoinRenderer coin(nullptr, {0, 0});
    int updates = 0;
    while (!coin.is_finished() && updates < 1000) {
        coin.update(0.05f);
        ++updates;
    }
    EXPECT_LT(updates * 0.05f, 1.5f);
}

TEST_F(CoinTest, StarsFollowTheRateOfThePlannedFlight) {
    struct Case {
        float rate;
        float acceleration;
    };
    for (const Case c : {Case{0.2f, 0.0f}, Case{10.0f, 0.0f}, Case{10.0f, 2000.0f}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.acceleration);
        coin_skin("100", c.acceleration, c.rate);
        CoinRenderer coin(nullptr, {0, 0});
        const std::size_t planned = coin.stars_pending();
        if (c.rate < 0.5f)
            EXPECT_EQ(planned, 0u);  // rate x duration below 1: no star
        else
            EXPECT_GE(planned, 16u);
        std::size_t most_alive = 0;
        while (!coin.is_finished()) {
            coin.update(0.02f);
            most_alive = std::max(most_alive, coin.stars_alive());
        }
        if (c.acceleration == 0.0f) {
            EXPECT_LE(coin.stars_pending(), 1u);  // only those at the very end of the plan
        } else {
            // The coin arrives early: stars planned after its arrival never come.
            EXPECT_GT(coin.stars_pending(), planned / 2);
        }
        if (planned > 0)
            EXPECT_GT(most_alive, 0u);
    }
}

// A coin the skin gives no picture is finished at once; a picture it names that is missing is an
// error naming the file, for the player to be told.
TEST_F(CoinTest, WithoutAPictureItIsFinishedAtOnceAndAMissingOneIsNamed) {
    coin_skin("100", 0.0f, 0.0f, Picture::unnamed);
    CoinRenderer coin(nullptr, {0, 0});
    EXPECT_TRUE(coin.is_finished());
    coin_skin("100", 0.0f, 0.0f, Picture::missing);
    try {
        CoinRenderer missing(nullptr, {0, 0});
        ADD_FAILURE() << "a coin without its picture";
    } catch (const ostra::DataFileError& e) {
        EXPECT_EQ(e.file(), "data/coin.png");
        EXPECT_TRUE(e.missing());
    }
}

TEST_F(CoinTest, TwoCoinsFromOneStartDiffer) {
    coin_skin("100", 0.0f, 0.0f);
    CoinRenderer a(nullptr, {0, 0}), b(nullptr, {0, 0});
    a.update(0.5f);
    b.update(0.5f);
    EXPECT_FALSE(a.position().x == b.position().x && a.position().y == b.position().y);
}

TEST_F(CoinTest, ASpeedThatIsNotPositiveIsRefusedNamingTheKey) {
    for (const char* speed : {"0", "-5"}) {
        coin_skin(speed, 0.0f, 0.0f);
        try {
            CoinRenderer coin(nullptr, {0, 0});
            ADD_FAILURE() << speed << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("'speed' on a path 'root/coin-renderer'"), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace

// The bookkeeping of one expedition around its search game: the price charged once per
// expedition, the campaign day advanced on every entry, and the campaign state kept in a
// profile transaction that a completed game commits with its rewards and a failed or abandoned
// one rolls back. The expedition screen owns one run from its construction to its end.
//
//     ExpeditionRun run(session);       // charges, advances the day, opens the transaction
//     ...                               // the game changes the working copy
//     run.complete();                   // or run.fail() / run.leave()
#pragma once

namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

class ExpeditionRun {
public:
    // Charges the current expedition's price unless it was paid before, advances the day,
    // and opens the transaction on the campaign.
    explicit ExpeditionRun(core::Session& session);
    // A run still open is rolled back.
    ~ExpeditionRun();
    ExpeditionRun(const ExpeditionRun&) = delete;
    ExpeditionRun& operator=(const ExpeditionRun&) = delete;

    // Saves the profiles while the game's result is still open (what the store writes then is
    // the committed campaign, so nothing of the game reaches the file yet).
    void save_before_result();
    // Unless the campaign is over: the expedition is completed, its rewards are granted and the
    // campaign moves to the next levelset at level 1, or, after the last expedition, one best
    // result (name, day, money) is recorded and saved. Then commits and saves the profiles.
    void complete();
    // Rolls the transaction back: what the game changed is dropped, the price and the day stay.
    void fail();
    // The break menu's exit: rolled back like a failure.
    void leave();

    bool is_open() const noexcept { return open_; }

private:
    core::Session& session_;
    bool open_ = false;
};

}  // namespace ostra::varnwick::gui

/*
 * Keeps the shown ids in the order they were added, compares them by exact text, and saves them as
 * a list behind a leading number. The add method keeps the list free of duplicates; read takes the
 * stored list as it is.
 */
#include "game/core/tutorial_player.h"

#include <algorithm>

#include "base/foundation/exception.h"
#include "base/foundation/io_stream.h"

namespace ostra::varnwick::core {

TutorialPlayer::TutorialPlayer() = default;
TutorialPlayer::TutorialPlayer(const TutorialPlayer& other) = default;
TutorialPlayer& TutorialPlayer::operator=(const TutorialPlayer& other) = default;
TutorialPlayer::~TutorialPlayer() = default;

std::shared_ptr<ProfileProperty> TutorialPlayer::clone() const {
    return std::make_shared<TutorialPlayer>(*this);
}

// A property of another type makes the reference cast throw std::bad_cast before anything is
// assigned.
void TutorialPlayer::assign(const ProfileProperty& other) {
    *this = dynamic_cast<const TutorialPlayer&>(other);
}

const std::string& TutorialPlayer::tutorial_action(unsigned index) const {
    if (index >= actions_.size())
        ostra::throw_runtime_error(
            {"Core\\TutorialPlayer", __LINE__, "ostra::varnwick::core::TutorialPlayer::tutorial_action"},
            "Attempt to take non-existent tutorial action");
    return actions_[index];
}

bool TutorialPlayer::contains(const std::string& name) const {
    return std::find(actions_.begin(), actions_.end(), name) != actions_.end();
}

void TutorialPlayer::add(const std::string& name) {
    if (!contains(name))
        actions_.push_back(name);
}

void TutorialPlayer::write(ostra::io::OStream& out) const {
    out.write_int32(0);
    ostra::io::write_item(out, actions_);
}

void TutorialPlayer::read(ostra::io::IStream& in) {
    // Clearing first means that a failure to read the leading number leaves an empty list, not the
    // previous player's ids.
    actions_.clear();
    std::int32_t version = 0;
    // The number must be consumed to reach the list, but its value selects nothing.
    in.read_int32(version);
    if (!in)
        return;
    ostra::io::read_item(in, actions_);
}

TutorialViewBase::~TutorialViewBase() = default;

}  // namespace ostra::varnwick::core

// The tutorial hints a player has already been shown, a profile property; and the interface of
// the view that shows queued hints (the game's GUI implements it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/core/profile_property.h"

namespace ostra::varnwick::core {

class TutorialPlayer : public ProfileProperty {
public:
    static constexpr char kTypeName[] = "class ostra::varnwick::core::TutorialPlayer";

    TutorialPlayer();
    TutorialPlayer(const TutorialPlayer& other);
    TutorialPlayer& operator=(const TutorialPlayer& other);
    ~TutorialPlayer() override;

    std::shared_ptr<ProfileProperty> clone() const override;
    void assign(const ProfileProperty& other) override;
    const char* type_name() const noexcept override { return kTypeName; }

    unsigned size() const noexcept { return static_cast<unsigned>(actions_.size()); }
    // Out of range: "Attempt to take non-existent tutorial action".
    const std::string& tutorial_action(unsigned index) const;
    bool contains(const std::string& name) const;
    // Appends the name unless it is already there.
    void add(const std::string& name);

    // int32 0, then the names as a list of texts.
    void write(ostra::io::OStream& out) const override;
    void read(ostra::io::IStream& in) override;

private:
    std::vector<std::string> actions_;
};

class TutorialViewBase {
public:
    virtual ~TutorialViewBase();
    // Shows the queued hints.
    virtual void show() = 0;
};

}  // namespace ostra::varnwick::core

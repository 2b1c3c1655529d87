// Opening conditions: whether something in the campaign is open, judged by the ids the player
// has completed (LevelState 1). "and" passes when every listed id is completed (an empty list
// passes), "or" when at least one is (an empty list does not). Both are made by name through
// the factories "and" and "or".
#pragma once

#include <string>
#include <vector>

namespace ostra::varnwick::core {

class CampaignPlayer;

class OpeningCondition {
public:
    virtual ~OpeningCondition();
    virtual bool is_passed(const CampaignPlayer& player) const = 0;
};

class OpeningConditionByLevelId : public OpeningCondition {
public:
    OpeningConditionByLevelId() = default;
    explicit OpeningConditionByLevelId(std::vector<std::string> ids) : ids_(std::move(ids)) {}

    const std::vector<std::string>& level_ids() const noexcept { return ids_; }
    unsigned count() const noexcept { return static_cast<unsigned>(ids_.size()); }

protected:
    // How many listed ids (duplicates counted) are completed.
    unsigned completed_(const CampaignPlayer& player) const;

private:
    std::vector<std::string> ids_;
};

class OpeningConditionLogicalAnd : public OpeningConditionByLevelId {
public:
    using OpeningConditionByLevelId::OpeningConditionByLevelId;
    bool is_passed(const CampaignPlayer& player) const override;
};

class OpeningConditionLogicalOr : public OpeningConditionByLevelId {
public:
    using OpeningConditionByLevelId::OpeningConditionByLevelId;
    bool is_passed(const CampaignPlayer& player) const override;
};

}  // namespace ostra::varnwick::core

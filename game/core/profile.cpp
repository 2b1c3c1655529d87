/*
 * Keeps a player's properties by key, with transactions that work on a copy, and stores them in
 * the archive. Opening a transaction clones the committed property into transactions_, where
 * get_property_ looks first; commit copies it back and rollback discards it. Only committed
 * properties are written, so the edits of an open transaction are not saved.
 */
#include "game/core/profile.h"

#include "base/foundation/exception.h"
#include "base/foundation/factory.h"
#include "base/foundation/io_shared.h"
#include "base/foundation/io_stream.h"
#include "game/core/campaign_player.h"
#include "game/core/level_result.h"
#include "game/core/opening_condition.h"
#include "game/core/tutorial_player.h"

namespace ostra::varnwick::core {

// The core's archive factories live here, with the profile that every reader of the profiles
// file uses, so that linking the profile links them all.
OSTRA_REGISTER_FACTORY(Profile, Profile::kTypeName);
OSTRA_REGISTER_FACTORY(CampaignPlayer, CampaignPlayer::kTypeName);
OSTRA_REGISTER_FACTORY(TutorialPlayer, TutorialPlayer::kTypeName);
OSTRA_REGISTER_FACTORY(ScoreLevelResult, ScoreLevelResult::kTypeName);
OSTRA_REGISTER_FACTORY(OpeningConditionLogicalAnd, "and");
OSTRA_REGISTER_FACTORY(OpeningConditionLogicalOr, "or");

Profile::Profile() = default;
Profile::Profile(std::string name) : name_(std::move(name)) {}
Profile::Profile(const Profile& other) = default;
Profile& Profile::operator=(const Profile& other) = default;
Profile::~Profile() = default;

namespace {

// The transaction failures' records carry these locations, lines included, which stay fixed
// whatever this file's layout: the same failure always reads the same in a log.
constexpr ostra::SourceLocation kOpenTransactionAt{"Core/Profile", 68,
                                                   "ostra::varnwick::core::Profile::open_transaction"};
constexpr ostra::SourceLocation kCommitTransactionAt{"Core/Profile", 81,
                                                     "ostra::varnwick::core::Profile::commit_transaction"};
constexpr ostra::SourceLocation kRollbackTransactionAt{
    "Core/Profile", 95, "ostra::varnwick::core::Profile::rollback_transaction"};

}  // namespace

// An empty pointer means that nothing is held under the key; it is not a failure here, and
// open_transaction_ and commit_transaction_ both test for it.
ProfilePropertyPtr Profile::get_property_(const std::string& key) const {
    if (auto open = transactions_.find(key); open != transactions_.end())
        return open->second;
    if (auto committed = properties_.find(key); committed != properties_.end())
        return committed->second;
    return {};
}

void Profile::open_transaction_(const std::string& key) {
    if (transactions_.count(key))
        ostra::throw_runtime_error(kOpenTransactionAt, "Attempt to open non-closed transaction");
    ProfilePropertyPtr committed = get_property_(key);
    if (!committed)
        ostra::throw_runtime_error(kOpenTransactionAt,
                                   "Attempt to open transaction on non-existent property");
    // The clone keeps edits away from the committed object, which is what lets a rollback simply
    // drop the copy.
    transactions_[key] = committed->clone();
}

void Profile::commit_transaction_(const std::string& key) {
    auto open = transactions_.find(key);
    if (open == transactions_.end())
        ostra::throw_runtime_error(kCommitTransactionAt, "Attempt to commit non-opened transaction");
    ProfilePropertyPtr copy = open->second;
    // Erasing must come before the lookup below: with the entry still there, get_property_ would
    // return the working copy and assign it to itself, and the committed object would stay
    // unchanged. The local pointer keeps the copy alive meanwhile.
    transactions_.erase(open);
    if (ProfilePropertyPtr committed = get_property_(key)) {
        // Assigning in place keeps the same object, so pointers to the committed property held
        // elsewhere see the new values.
        committed->assign(*copy);
    } else {
        // Reached when the committed entry has gone since the opening, as after a read() that
        // cleared properties_.
        properties_[key] = copy;
    }
}

void Profile::rollback_transaction_(const std::string& key) {
    auto open = transactions_.find(key);
    if (open == transactions_.end())
        ostra::throw_runtime_error(kRollbackTransactionAt, "Attempt to rollback non-opened transaction");
    transactions_.erase(open);
}

void Profile::write(ostra::io::OStream& out) const {
    out.write_int32(0);
    out.write_string(name_);
    out.write_int32(static_cast<std::int32_t>(properties_.size()));
    for (const auto& [key, property] : properties_) {
        if (!out)
            return;
        out.write_string(key);
        // A null property has no type name to ask for, so the key stands in for it.
        write_shared_object(out, property, property ? property->type_name() : key.c_str());
    }
}

void Profile::read(ostra::io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);
    in.read_string(name_);
    properties_.clear();
    std::uint32_t count = 0;
    if (!in || !ostra::io::detail::read_keyed_count(in, count))
        return;
    // A stream failure partway ends the loop but keeps the properties stored so far.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        in.read_string(key);
        if (!in)
            return;
        // The object is read before it is judged, so dropping it still leaves the stream at the
        // next key.
        std::shared_ptr<ostra::io::Object> object = read_shared_object(in);
        if (!in)
            return;
        // A record whose object is not the property its key names is dropped: lookups cast by
        // the key.
        auto property = std::dynamic_pointer_cast<ProfileProperty>(object);
        // A key met twice keeps the later object.
        if (property && key == property->type_name())
            properties_[key] = std::move(property);
    }
}

}  // namespace ostra::varnwick::core

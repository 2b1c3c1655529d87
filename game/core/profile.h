// A player's profile: the name and at most one property of each property class (the campaign
// player and the tutorial player), with transactions that let a level work on a copy of a
// property until its outcome is known:
//
//     profile->open_transaction<CampaignPlayer>();
//     profile->get_property<CampaignPlayer>()->change_money(-price);   // the copy
//     profile->commit_transaction<CampaignPlayer>();                   // or rollback_transaction
//
// A property class names its key with a static kTypeName text ("class ostra::varnwick::core::
// CampaignPlayer"); the key is also its factory name in the profiles file.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/foundation/io_object.h"
#include "game/core/profile_property.h"

namespace ostra::varnwick::core {

class Profile : public ostra::io::Object {
public:
    static constexpr char kTypeName[] = "class ostra::varnwick::core::Profile";

    Profile();
    explicit Profile(std::string name);
    // Copies the name and both maps (the pointers, not the properties).
    Profile(const Profile& other);
    Profile& operator=(const Profile& other);
    ~Profile() override;

    const std::string& name() const noexcept { return name_; }

    template <class T>
    std::shared_ptr<T> get_property() const {
        return std::static_pointer_cast<T>(get_property_(T::kTypeName));
    }
    template <class T>
    bool has_property() const {
        return properties_.count(T::kTypeName) != 0;
    }
    template <class T>
    void set_property(std::shared_ptr<T> property) {
        properties_[T::kTypeName] = std::move(property);
    }
    template <class T>
    void open_transaction() {
        open_transaction_(T::kTypeName);
    }
    template <class T>
    void commit_transaction() {
        commit_transaction_(T::kTypeName);
    }
    template <class T>
    void rollback_transaction() {
        rollback_transaction_(T::kTypeName);
    }
    template <class T>
    bool in_transaction() const {
        return transactions_.count(T::kTypeName) != 0;
    }

    // int32 0, the name, the count of committed properties and, per property in key order, the
    // key and the property's shared-pointer record. Open transactions are not written.
    void write(ostra::io::OStream& out) const override;
    // Accepts any version; a failure of the stream ends the properties at the entry being read.
    void read(ostra::io::IStream& in) override;

    const std::map<std::string, ProfilePropertyPtr>& properties() const noexcept { return properties_; }

private:
    ProfilePropertyPtr get_property_(const std::string& key) const;
    void open_transaction_(const std::string& key);
    void commit_transaction_(const std::string& key);
    void rollback_transaction_(const std::string& key);

    std::map<std::string, ProfilePropertyPtr> properties_;
    std::string name_;
    std::map<std::string, ProfilePropertyPtr> transactions_;
};

using ProfilePtr = std::shared_ptr<Profile>;

}  // namespace ostra::varnwick::core

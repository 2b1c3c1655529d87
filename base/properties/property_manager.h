// A property manager owns the Properties objects of one property file: it loads them, keeps the
// file locked against writers (an advisory shared lock) while the program runs, tells listeners
// about every change and writes the file back when asked. PropertyManager is the format-free
// base (and an in-memory manager of its own); ostra::lark::LarkPropertyManager
// (lark_property_manager.h) reads and writes the XML property file.
//
// Loading discards every object and unbinds every holder made before, so no holder keeps a
// pointer to a discarded object. A save that fails leaves the manager modified.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/properties/file_read_lock.h"
#include "base/properties/properties.h"

namespace ostra::properties {

class PropertyHolder;
class PropertyValueSelecterRegistry;

// What a holder reads through, which its manager takes back: the manager clears the object when
// it removes (or reloads) it, and both when the manager itself goes, so that no holder keeps a
// pointer to either.
struct PropertyHolderBinding {
    PropertyManager* manager = nullptr;
    Properties* properties = nullptr;
};

// Listener of a manager; every operation is empty here.
class PropertyManagerEvents {
public:
    virtual ~PropertyManagerEvents() = default;
    virtual void on_properties_added(Properties*) {}
    // The object is still alive and linked.
    virtual void on_properties_removed(Properties*) {}
    virtual void on_property_added(Property*) {}
    // The property is still in place.
    virtual void on_property_removed(Property*) {}
    // Once for the owner and once for each object reached through inheritance.
    virtual void on_property_changed(Property*) {}
    virtual void on_holder_added(PropertyHolder*) {}
    virtual void on_holder_removed(PropertyHolder*) {}
};

class PropertyManager : public PropertiesHost {
public:
    PropertyManager();
    virtual ~PropertyManager();
    PropertyManager(const PropertyManager&) = delete;
    PropertyManager& operator=(const PropertyManager&) = delete;

    // Drops every object (unbinding their holders), remembers the file name, reads the file
    // (load_file; its failure leaves the manager empty and propagates), clears modified and,
    // unless read only, takes the read lock of the file.
    void load(const std::string& file_name);
    // When modified, not read only and a file name is known: releases the lock, writes the
    // file (save_file) and takes the lock again. modified is cleared, and set again when the
    // file could not be written. Answers false only for a failed write.
    bool save();

    Properties* find_properties(const std::string& path) const override;
    // An empty object of that path, added to this manager.
    Properties* create_properties(const std::string& path);
    // Adds the object under its path (taking it from its previous manager, replacing an object
    // held under the same path).
    void add_properties(const PropertiesPtr& properties);
    // Removes the object: listeners hear first, its holders become unbound, its links go both
    // ways. Nothing when there is none.
    void remove_properties(const std::string& path);
    // Every object by path.
    std::map<std::string, PropertiesPtr> properties_map() const;

    // A holder and its binding, which the manager clears as PropertyHolderBinding says until the
    // holder is unregistered.
    void register_holder(PropertyHolder* holder, PropertyHolderBinding* binding);
    void unregister_holder(PropertyHolder* holder);
    std::set<PropertyHolder*> holders() const;

    void add_events(PropertyManagerEvents* events);
    void remove_events(PropertyManagerEvents* events);

    bool modified() const noexcept { return modified_; }
    void set_modified() noexcept override { modified_ = true; }
    bool read_only() const noexcept { return read_only_; }
    // Keeps the contents in memory only: save writes nothing, the lock is released.
    void set_read_only();
    const std::string& file_name() const noexcept { return file_name_; }
    // Whether the read lock of the file is held.
    bool locked() const noexcept { return lock_.held(); }

    // Called by Properties: the listeners hear of it, then the manager is modified.
    void property_added(Property* property) override;
    void property_removed(Property* property) override;
    void property_changed(Property* property) override;
    PropertyManager* as_manager() noexcept override { return this; }

    // The value-selecter table of the property window (null unless some code created it).
    static PropertyValueSelecterRegistry* property_value_selecters() noexcept;

protected:
    // Reads and writes the file; the base keeps its objects in memory only. save_file answers
    // false when the file was not written (it reports the failure itself).
    virtual void load_file(const std::string& file_name);
    virtual bool save_file(const std::string& file_name);

private:
    std::set<PropertyManagerEvents*> listeners_copy_() const;
    // Unbinds the holders of the object, or of every object when it is null.
    void unbind_holders_(const Properties* properties);

    std::map<std::string, PropertiesPtr> by_path_;
    bool modified_ = false;
    bool read_only_ = false;
    FileReadLock lock_;
    std::string file_name_;
    std::set<PropertyManagerEvents*> listeners_;
    std::map<PropertyHolder*, PropertyHolderBinding*> holders_;
    mutable std::recursive_mutex manager_lock_;
    mutable std::recursive_mutex map_lock_;
    mutable std::recursive_mutex holders_lock_;
};

}  // namespace ostra::properties

// A folder of descriptor files loaded once: one descriptor per file that matches the mask, in
// the folder's enumeration order (names sorted without regard to case), then lookups by
// position and by id for the rest of the run.
//
//     DescriptorsContainer<ShopDescriptor> shops(shops_dir(), kShopsMask);
//     const ShopDescriptor& shop = shops.descriptor("shop-0");
//
// A missing folder gives an empty container. A file that cannot be opened is skipped; a file
// that opens but is malformed fails the construction with a message naming the file. Every
// scan writes "<n> descriptors loaded" on the channel "Core.DescriptorsContainer". Instances
// exist for the five descriptor classes; include the descriptor's own header to use one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/foundation/exception.h"

namespace ostra::varnwick::core {

class ItemDescriptor;
class ItemsPackDescriptor;
class LevelDescriptor;
class ShopDescriptor;
class ExpeditionDescriptor;

template <class T>
class DescriptorsContainer {
public:
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = typename std::vector<T>::iterator;

    DescriptorsContainer(const std::string& folder, const std::string& mask);
    ~DescriptorsContainer();
    DescriptorsContainer(const DescriptorsContainer&) = delete;
    DescriptorsContainer& operator=(const DescriptorsContainer&) = delete;

    unsigned descriptor_count() const noexcept;
    // The descriptor at this position; out of range: "Attempt to take non-existent descriptor".
    const T& get(unsigned index) const;
    T& get(unsigned index);
    // The first descriptor with exactly this id; none: "Attempt to take non-existent
    // descriptor: <id>".
    const T& descriptor(const std::string& id) const;
    T& descriptor(const std::string& id);
    bool contains(const std::string& id) const;
    // The file the descriptor with this id was read from; empty when there is none. Errors about
    // what a descriptor refers to name it.
    std::string file_of(const std::string& id) const;

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    iterator begin() noexcept;
    iterator end() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What a failure about a descriptor that no file describes adds to its message, so that the
// data's author learns where it is looked for: "missing: no file in <folder> describes it
// (expected <folder>/<file>)". The file is the one its id names, or the folder's mask.
std::string missing_descriptor_note(const std::string& folder, const std::string& file);

// A game data file asked for and not found. The message says what asked for it and where it was
// looked for; file() names it on its own, as the game looks for it (relative to the game's
// folder), or the folder's mask where any file matching it would do.
class MissingDataFile : public DataFileError {
public:
    MissingDataFile(const std::string& message, const std::string& file);
};

// Reports the failure at `where`, as the OSTRA_* throws do, and throws MissingDataFile: the message
// followed by "; " and missing_descriptor_note(folder, file), the file folder + "/" + file.
[[noreturn]] void throw_missing_descriptor(const SourceLocation& where, const std::string& message,
                                           const std::string& folder, const std::string& file);

extern template class DescriptorsContainer<ItemDescriptor>;
extern template class DescriptorsContainer<ItemsPackDescriptor>;
extern template class DescriptorsContainer<LevelDescriptor>;
extern template class DescriptorsContainer<ShopDescriptor>;
extern template class DescriptorsContainer<ExpeditionDescriptor>;

}  // namespace ostra::varnwick::core

// A folder of descriptor files loaded once: one descriptor per file that matches the mask, in
// the folder's enumeration order (names sorted without regard to case), then lookups by
// position and by id for the rest of the run.
//
//     DescriptorsContainer<ShopDescriptor> shops(shops_dir(), kShopsMask);
//     const ShopDescriptor& shop = shops.descriptor("shop-0");
//
// A missing folder gives an empty container. A file that cannot be opened is skipped; so is a
// file that opens but is malformed or does not read (its failure, which names it, is reported
// and kept): a damaged file is left out as a missing one is, and a lookup that finds no
// descriptor where that file would have given one names it as a file that cannot be read
// (throw_missing). Every scan writes "<n> descriptors loaded" on the channel
// "Core.DescriptorsContainer". Instances exist for the five descriptor classes; include the
// descriptor's own header to use one. The failure of a descriptor no file describes
// (missing_data_file.h) comes with this header.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/core/missing_data_file.h"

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
    // The files read, one per descriptor, in order.
    const std::vector<std::string>& files() const noexcept;
    // The failure of a file of the folder that is there and does not load: the file named `file`
    // (inside the folder, in any case), or for a mask ("shop-descriptor*.xml") the first file
    // that matches it; null when there is none.
    const DataFileError* damaged(const std::string& file) const;
    // Throws the failure of a descriptor that no file describes, where `file` (inside the
    // folder, or a mask of its files) is the one expected to: the failure of that file when it
    // is there and does not load (a DataFileError naming it, not missing, with the message and
    // why it does not load), else throw_missing_descriptor (message, the folder, file).
    [[noreturn]] void throw_missing(const SourceLocation& where, const std::string& message,
                                    const std::string& file) const;

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;
    iterator begin() noexcept;
    iterator end() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

extern template class DescriptorsContainer<ItemDescriptor>;
extern template class DescriptorsContainer<ItemsPackDescriptor>;
extern template class DescriptorsContainer<LevelDescriptor>;
extern template class DescriptorsContainer<ShopDescriptor>;
extern template class DescriptorsContainer<ExpeditionDescriptor>;

}  // namespace ostra::varnwick::core

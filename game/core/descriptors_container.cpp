/*
 * Scans a folder through the pak file search and keeps the descriptors that load, together with
 * the files they came from and the failures of those that do not. The constructor does all the
 * reading; afterwards the lookups walk the vectors in Impl from the front. Files that failed do
 * not stop the scan: their errors are stored so that throw_missing can later explain why a
 * descriptor is absent. The explicit instantiations at the end supply the code for the descriptor
 * classes.
 */
#include "game/core/descriptors_container.h"

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/pak/PakInterface.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/shop_descriptor.h"
#include "platform/files.h"

namespace ostra::varnwick::core {

namespace {
ostra::LogChannel descriptors_log_info("Core.DescriptorsContainer", ostra::kLogInfoFlag, 0);
}  // namespace

template <class T>
struct DescriptorsContainer<T>::Impl {
    std::string folder;
    std::vector<T> descriptors;
    // Parallel to descriptors: the same index in both belongs to the same file, which file_of
    // relies on. Change the two together.
    std::vector<std::string> files;      // the file of each descriptor
    std::vector<DataFileError> damaged;  // the files that are there and do not load

    T& get(unsigned index) {
        if (index >= descriptors.size())
            OSTRA_THROW_RUNTIME("Attempt to take non-existent descriptor");
        return descriptors[index];
    }

    // Linear search with an exact, case-sensitive comparison. When two files give the same id, the
    // one scanned first wins. The pointer refers into the vector.
    T* find(const std::string& id) {
        for (T& d : descriptors)
            if (d.descriptor_id() == id)
                return &d;
        return nullptr;
    }

    T& descriptor(const std::string& id) {
        T* found = find(id);
        if (!found)
            OSTRA_THROW_RUNTIME("Attempt to take non-existent descriptor: " + id);
        return *found;
    }
};

template <class T>
DescriptorsContainer<T>::DescriptorsContainer(const std::string& folder, const std::string& mask)
    : impl_(std::make_unique<Impl>()) {
    // Stored before the early return below, because throw_missing and damaged need the folder even
    // when nothing was found.
    impl_->folder = folder;
    WIN32_FIND_DATAA found{};
    HANDLE search = packlib::pak_find_first_file((folder + "/" + mask).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // Close the search also when a failure ends the scan.
    struct Closer {
        // Built after the check for INVALID_HANDLE_VALUE, so just a valid handle is ever closed.
        HANDLE search;
        ~Closer() { packlib::pak_find_close(search); }
    } closer{search};
    do {
        // A new object for each file, so a load that fails halfway leaves nothing behind for the
        // next one.
        T descriptor;
        const std::string file = folder + "/" + found.cFileName;
        try {
            // A false answer skips the file without a trace in damaged; a DataFileError is
            // remembered there. Other exceptions leave the constructor, with the search closed by
            // closer.
            if (descriptor.load(file)) {
                impl_->descriptors.push_back(descriptor);
                impl_->files.push_back(file);
            }
        } catch (const DataFileError& failure) {
            // Reported where it was raised; the lookups that miss the descriptor name the file.
            impl_->damaged.push_back(failure);
        }
    } while (packlib::pak_find_next_file(search, &found));
    descriptors_log_info.record() << impl_->descriptors.size() << " descriptors loaded" << std::endl;
}

// Defaulted here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
template <class T>
DescriptorsContainer<T>::~DescriptorsContainer() = default;

template <class T>
unsigned DescriptorsContainer<T>::descriptor_count() const noexcept {
    return static_cast<unsigned>(impl_->descriptors.size());
}

template <class T>
const T& DescriptorsContainer<T>::get(unsigned index) const {
    return impl_->get(index);
}

template <class T>
T& DescriptorsContainer<T>::get(unsigned index) {
    return impl_->get(index);
}

// Picks the first match, as find does, so it names the file of the descriptor that descriptor(id)
// returns.
template <class T>
std::string DescriptorsContainer<T>::file_of(const std::string& id) const {
    for (std::size_t i = 0; i < impl_->descriptors.size(); ++i)
        if (impl_->descriptors[i].descriptor_id() == id)
            return impl_->files[i];
    return {};
}

template <class T>
const std::vector<std::string>& DescriptorsContainer<T>::files() const noexcept {
    return impl_->files;
}

template <class T>
const DataFileError* DescriptorsContainer<T>::damaged(const std::string& file) const {
    // The damaged files are named as they lie on disk; the one asked for is matched in any case,
    // as the resolver opens it.
    const std::string wanted = platform::resolve_path(impl_->folder + "/" + file);
    for (const DataFileError& failure : impl_->damaged)
        if (platform::wildcard_match(wanted, platform::resolve_path(failure.file())))
            return &failure;
    return nullptr;
}

template <class T>
void DescriptorsContainer<T>::throw_missing(const SourceLocation& where, const std::string& message,
                                            const std::string& file) const {
    const DataFileError* failure = damaged(file);
    // This call must not return, since failure is null here and is dereferenced below.
    if (!failure)
        throw_missing_descriptor(where, message, impl_->folder, file);
    throw_data_file_error(where, message + "; " + failure->file() + " does not load: " + failure->what(),
                          failure->file(), false);
}

template <class T>
const T& DescriptorsContainer<T>::descriptor(const std::string& id) const {
    return impl_->descriptor(id);
}

template <class T>
T& DescriptorsContainer<T>::descriptor(const std::string& id) {
    return impl_->descriptor(id);
}

template <class T>
bool DescriptorsContainer<T>::contains(const std::string& id) const {
    return impl_->find(id) != nullptr;
}

template <class T>
typename DescriptorsContainer<T>::const_iterator DescriptorsContainer<T>::begin() const noexcept {
    return impl_->descriptors.cbegin();
}

template <class T>
typename DescriptorsContainer<T>::const_iterator DescriptorsContainer<T>::end() const noexcept {
    return impl_->descriptors.cend();
}

// A descriptor changed through these iterators is found under its current id, because lookups read
// the ids anew and keep no index.
template <class T>
typename DescriptorsContainer<T>::iterator DescriptorsContainer<T>::begin() noexcept {
    return impl_->descriptors.begin();
}

template <class T>
typename DescriptorsContainer<T>::iterator DescriptorsContainer<T>::end() noexcept {
    return impl_->descriptors.end();
}

// The member definitions are visible in this file alone, and the header declares these instances
// extern. Another descriptor class needs a line here, its header included above and a matching
// extern declaration.
template class DescriptorsContainer<ItemDescriptor>;
template class DescriptorsContainer<ItemsPackDescriptor>;
template class DescriptorsContainer<LevelDescriptor>;
template class DescriptorsContainer<ShopDescriptor>;
template class DescriptorsContainer<ExpeditionDescriptor>;

}  // namespace ostra::varnwick::core

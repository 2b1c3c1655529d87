#include "framework/gui/resource_manager.h"

#include "base/foundation/profiler.h"
#include "base/pak/PakInterface.h"
#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "platform/files.h"

namespace ostra::lark {

bool local_file_exists(const std::string& path) {
    if (path.empty())
        return false;
    // A name without an extension stands for the file of that name with any extension.
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string pattern = has_extension ? path : path + ".*";
    WIN32_FIND_DATAA found{};
    HANDLE search = packlib::pak_find_first_file(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        packlib::pak_find_close(search);
        return true;
    }
    if (packlib::PakFile* file = packlib::pak_fopen(path.c_str(), "rb")) {
        packlib::pak_fclose(file);
        return true;
    }
    return false;
}

ResourceManager::ResourceManager(Lark::ResourceSoundHost* sounds, LocalPath local_path)
    : Lark::ResourceManager(sounds), local_path_function_(std::move(local_path)) {}

std::string ResourceManager::local_path_(const std::string& path) const {
    if (local_path_function_)
        return local_path_function_(path);
    const SkinImageSource& source = skin_image_source();
    return source.local_path ? source.local_path(path) : path;
}

void ResourceManager::start_loading(const std::string& group) {
    ClearError();
    BeginGroupLoad(group);
    group_ = group;
    loaded_ = 0;
    total_ = CountGroupResources(group);
}

void ResourceManager::load_next() {
    ProfileScope scope("ResourceManager::load_next()");
    const bool more = LoadNextPending();
    if (HadError())
        Lark::ThrowRecordedError(*this, "Can't load resources: ");
    if (!more) {
        // Everything left was loaded already or is the program's own.
        SetGroupLoaded(group_);
        loaded_ = total_;
        return;
    }
    // The group is complete with its last resource: the loading manager stops asking once the
    // count reaches the total, so it is marked loaded here rather than on a further call.
    if (loaded_ < total_ && ++loaded_ == total_)
        SetGroupLoaded(group_);
}

boost::shared_ptr<Lark::Image> ResourceManager::image(const std::string& path) const {
    const SkinImageSource& source = skin_image_source();
    if (!source.image_by_path)
        return {};
    boost::shared_ptr<Lark::Image> found = source.image_by_path(local_path_(path));
    return found ? found : source.image_by_path(path);
}

bool ResourceManager::LoadSound(SoundRes* res) {
    const std::string local = local_path_(res->mPath);
    if (local != res->mPath && local_file_exists(local))
        res->mPath = local;
    return Lark::ResourceManager::LoadSound(res);
}

}  // namespace ostra::lark

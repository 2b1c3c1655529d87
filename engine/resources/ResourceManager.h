// Lark::ResourceManager: the engine's catalogue of named images, sounds and fonts. It reads XML
// resource descriptions ("data/resources.xml" and the skins' files), keeps one record per resource
// in three maps keyed by id, remembers which group defined each, and loads, counts and frees
// resources group by group. Images and fonts come from the shared resources (SharedResources.h),
// sounds from the application's sound manager (ResourceSoundHost).
//
//     Lark::ResourceManager resources(sound_host);
//     if (!resources.ParseResourcesFile("data/resources.xml") || !resources.LoadGroup("Common"))
//         fail(resources.GetErrorText());
//     boost::shared_ptr<Lark::Image> back = resources.GetImageOrThrow("MENU_BACK");
//
// Description format: a "ResourceManifest" element holding "Resources" groups (attribute "id";
// groups of the same id compared without case add to one list) of empty "Image", "Sound", "Font"
// and "SetDefaults" elements. Files may be UTF-16 (either byte order), UTF-8 with its byte-order
// mark or 8-bit text.
//
// Failures: every failure records the first error text since the last clear (later ones do not
// overwrite it), with " on Line N in File 'name'" while a description is read, and answers false;
// a failure about a file (a description, an image, a font's picture that does not load) records
// that file too, for the callers that tell the player which file it is (ThrowRecordedError). A
// sound that does not load is no failure: it is logged once and left out, and the game plays on
// without it. A font descriptor that is missing or does not read is no failure either: the font is
// left out, and what asks for it names the file (Skin::font).
// Only the three throwing getters throw, ResourceManagerException naming the missing id.
//
// Threads: one thread at a time (the loading screen's or the main thread).
#pragma once

#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "engine/graphics/AnimationInfo.h"

namespace Lark {

class Font;
class Image;
class MemoryImage;
class ResourceSoundHost;
class XMLParser;
struct XMLElement;

class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string what) : mWhat(std::move(what)) {}
    const char* what() const noexcept override { return mWhat.c_str(); }
    std::string mWhat;
};

// ASCII case-insensitive order of group names.
struct GroupNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

class ResourceManager {
public:
    enum ResType { ResType_Image = 0, ResType_Sound = 1, ResType_Font = 2 };

    struct BaseRes {
        virtual ~BaseRes() = default;
        // Gives the loaded object back; the record stays defined.
        virtual void ReleaseObject() {}

        int mType = ResType_Image;
        std::string mId;
        std::string mResGroup;
        std::string mPath;
        std::map<std::wstring, std::wstring> mXMLAttributes;
        bool mFromProgram = false;
    };

    struct ImageRes : BaseRes {
        ImageRes() { mType = ResType_Image; }
        void ReleaseObject() override { mImage.reset(); }

        boost::shared_ptr<Image> mImage;
        std::string mAlphaImage;
        std::string mAlphaGridImage;
        bool mPurgeBits = true;
        int mRows = 1;
        int mCols = 1;
        std::uint32_t mAlphaColor = 0xFFFFFF;
        AnimationInfo mAnimInfo;
    };

    struct SoundRes : BaseRes {
        SoundRes() { mType = ResType_Sound; }
        void ReleaseObject() override;

        ResourceSoundHost* mHost = nullptr;
        int mSoundId = -1;
        double mVolume = -1.0;
        int mPanning = 0;
    };

    struct FontRes : BaseRes {
        FontRes() { mType = ResType_Font; }
        void ReleaseObject() override { mFont.reset(); }

        boost::shared_ptr<Font> mFont;
        std::string mImagePath;
        std::string mTags;
        bool mSysFont = false;
        bool mBold = false;
        bool mItalic = false;
        bool mUnderline = false;
        bool mShadow = false;
        int mSize = 0;
    };

    using ResMap = std::map<std::string, std::unique_ptr<BaseRes>>;
    using ResList = std::list<BaseRes*>;

    // sounds may be null: sound resources then stay unloaded (and their getter throws).
    explicit ResourceManager(ResourceSoundHost* sounds = nullptr);
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // ---- Reading descriptions -------------------------------------------------------------------

    // Reads a description into the manager; false when anything failed (what was defined before
    // the failure stays defined).
    bool ParseResourcesFile(const std::string& fileName);
    bool ReadManifestBody();
    virtual bool ReadCommonAttributes(XMLElement& element, BaseRes* res, ResMap& map);
    virtual bool ReadSoundElement(XMLElement& element);
    virtual bool ReadImageElement(XMLElement& element);
    virtual bool ReadFontElement(XMLElement& element);
    virtual bool ReadSetDefaults(XMLElement& element);
    virtual bool ReadGroupBody();

    // ---- Groups ---------------------------------------------------------------------------------

    // Clears the error, adds a reference to the group and loads its records; true at once for a
    // loaded group. False (the group not recorded as loaded, its reference kept) on a failure.
    virtual bool LoadGroup(const std::string& group);
    // The loading screen's steps: BeginGroupLoad, LoadNextPending until false, SetGroupLoaded.
    virtual void BeginGroupLoad(const std::string& group);
    // Loads the next record of the current group not loaded yet; false at the end or after a
    // failure.
    virtual bool LoadNextPending();
    virtual void SetGroupLoaded(const std::string& group);
    bool GroupIsLoaded(const std::string& group) const;
    // Removes a reference; the last one frees the objects of the group's records.
    virtual void ReleaseGroup(const std::string& group);
    virtual void FreeGroupObjects(ResMap& map, const std::string& group);
    // Records of the group (their group name as written; every record for an empty name),
    // "!program" ones left out of a named group.
    int CountGroupResources(const std::string& group) const;
    int GroupReferenceCount(const std::string& group) const;

    // ---- Loading one record ---------------------------------------------------------------------

    virtual bool LoadImage(ImageRes* res);
    virtual bool LoadFont(FontRes* res);
    virtual bool LoadSound(SoundRes* res);
    virtual void OnResourceLoaded(BaseRes* res);
    bool ApplyAlphaImage(ImageRes* res, MemoryImage* image);
    bool ApplyAlphaGrid(ImageRes* res, MemoryImage* image);

    // ---- Getters --------------------------------------------------------------------------------

    // The loaded object; otherwise record "... resource not found: <id>" and throw with that text.
    virtual boost::shared_ptr<Image> GetImageOrThrow(const std::string& id);
    virtual int GetSoundOrThrow(const std::string& id);
    virtual boost::shared_ptr<Font> GetFontOrThrow(const std::string& id);
    // Loading on demand; empty for an unknown id or a failed load.
    boost::shared_ptr<Image> LoadImageById(const std::string& id);
    boost::shared_ptr<Font> LoadFontById(const std::string& id);
    // Without loading; empty for an unknown id.
    boost::shared_ptr<Image> FindImage(const std::string& id) const;
    boost::shared_ptr<Font> FindFont(const std::string& id) const;
    int FindSound(const std::string& id) const;
    // The file a described font is read from; empty for an unknown id.
    std::string FontPath(const std::string& id) const;

    const ImageRes* GetImageRes(const std::string& id) const;
    const SoundRes* GetSoundRes(const std::string& id) const;
    const FontRes* GetFontRes(const std::string& id) const;

    // ---- Errors ---------------------------------------------------------------------------------

    // Keeps the first text since the last clear (with the line and file while a description is
    // read); false.
    bool RecordError(const std::string& text);
    // The same for a failure about a file: `missing` when the file is not there, else it is there
    // and does not load.
    bool RecordFileError(const std::string& text, const std::string& file, bool missing);
    bool HadError() const { return mHasFailed; }
    const std::string& GetErrorText() const { return mError; }
    // The file the recorded failure is about (empty for one about none), and whether it is
    // missing.
    const std::string& GetErrorFile() const { return mErrorFile; }
    bool ErrorFileMissing() const { return mErrorFileMissing; }
    void ClearError();

    const std::string& GetDefaultPath() const { return mDefaultPath; }
    const std::string& GetIdPrefix() const { return mIdPrefix; }

protected:
    ResMap mImageMap;
    ResMap mSoundMap;
    ResMap mFontMap;
    std::unique_ptr<XMLParser> mXMLParser;
    std::string mError;
    std::string mErrorFile;
    bool mErrorFileMissing = false;
    bool mHasFailed = false;
    ResourceSoundHost* mSounds = nullptr;
    std::string mCurResGroup;
    std::string mDefaultPath;
    std::string mIdPrefix;
    std::map<std::string, ResList, GroupNameLess> mResGroupMap;
    ResList* mCurResGroupList = nullptr;
    ResList::iterator mCurResGroupListItr;
    std::set<std::string, GroupNameLess> mLoadedGroups;
    std::map<std::string, int> mGroupReferences;

private:
    std::string Narrow(const std::wstring& text) const;
};

// Throws the failure the manager recorded, for a caller whose layer fails by throwing: an
// ostra::DataFileError naming the file when the failure is about one, else a std::runtime_error;
// the message is `prefix` followed by the recorded text.
[[noreturn]] void ThrowRecordedError(const ResourceManager& resources, const std::string& prefix = "");

// The file an image path that did not load stands for, as it lies on disk, and whether it is
// missing: the first picture file of the path that exists (then it does not load), else the name
// of the file that is missing with the extensions it is looked for under
// (ImageCodec::MissingImageName).
std::pair<std::string, bool> FailedImageFile(const std::string& path);

}  // namespace Lark

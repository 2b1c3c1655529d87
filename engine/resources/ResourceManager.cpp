/*
 * Reads XML descriptions into image, sound and font records sorted by group, and later turns those
 * records into loaded objects. Parsing runs from ParseResourcesFile through ReadManifestBody and
 * ReadGroupBody to one reader per element, which registers its record through ReadCommonAttributes
 * before reading its own attributes. Loading runs BeginGroupLoad, then LoadNextPending until it
 * answers false, then SetGroupLoaded; LoadGroup does the whole sequence. The first error is kept
 * until ClearError and stops group loading. The id maps own the records, while the group lists
 * hold plain pointers to them.
 */
#include "engine/resources/ResourceManager.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/pak/PakInterface.h"
#include "base/properties/xml_parser.h"
#include "base/util/StringHelpers.h"
#include "base/util/Utilities.h"
#include "engine/font/FontData.h"
#include "engine/font/ImageFont.h"
#include "engine/font/SysFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageCodec.h"
#include "engine/resources/ResourceHooks.h"
#include "engine/resources/SharedResources.h"
#include "platform/files.h"

namespace Lark {
namespace {

// Resources left out: the sounds the game plays on without.
ostra::LogChannel gResourceLog("Lark.ResourceManager", ostra::kLogErrorFlag, 0);

// Reading the common attributes runs under one process-wide lock, as managers of several
// threads may read descriptions at once.
std::mutex& CommonAttributesLock() {
    static std::mutex lock;
    return lock;
}

// An absent attribute (nullopt) is kept apart from an empty one, since some attributes, such as a
// font's "bold", count by their presence alone.
std::optional<std::wstring> Attribute(const XMLElement& element, const wchar_t* name) {
    const auto found = element.attributes.find(name);
    if (found == element.attributes.end())
        return std::nullopt;
    return found->second.str();
}

// A decimal integer read as wtol does: leading blanks, a sign, digits up to the first other
// character; 0 without digits. False (value untouched) when the number lies outside low ... high.
bool ReadInt(const wchar_t* text, long long low, long long high, int& value) {
    // wcstoll does not clear errno on success, so it is cleared first. The range is checked on the
    // long long before narrowing: "12px" gives 12, while "3000000000" fails against the int bounds
    // instead of wrapping.
    errno = 0;
    const long long read = std::wcstoll(text, nullptr, 10);
    if (errno == ERANGE || read < low || read > high)
        return false;
    value = static_cast<int>(read);
    return true;
}

// "10, 20,30": the first integer from the start, then one after each later comma. False when one
// lies outside the int range.
bool ReadList(const std::wstring& text, std::vector<int>& values) {
    values.clear();
    int value = 0;
    if (!ReadInt(text.c_str(), INT_MIN, INT_MAX, value))
        return false;
    values.push_back(value);
    // Each comma yields one value, even with no digits after it: "10,,30" gives 10, 0, 30 and
    // "10," gives 10, 0. Numbers separated by blanks alone are not split, so "10 20" gives just
    // 10.
    for (std::size_t comma = text.find(L','); comma != std::wstring::npos;
         comma = text.find(L',', comma + 1)) {
        if (!ReadInt(text.c_str() + comma + 1, INT_MIN, INT_MAX, value))
            return false;
        values.push_back(value);
    }
    return true;
}

// The error text of a number outside its range ("0 to 255"); the manager adds the line and the
// file.
std::string OutOfRange(const wchar_t* attribute, const std::string& text, const std::string& allowed) {
    return "Number out of range in attribute '" + WStringToString(attribute) + "': \"" + text +
           "\" (allowed " + allowed + ")";
}

std::string Range(long long low, long long high) {
    return std::to_string(low) + " to " + std::to_string(high);
}

bool HasPrefix(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Works on a copy, so the two font paths compared in LoadFont keep their spelling in the records.
std::string NormalizedPath(std::string path) {
    NormalizeResourcePath(path);
    return path;
}

}  // namespace

// Ignores letter case: a map ordered by this takes "Common" and "common" as one key.
bool GroupNameLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// Setting the id back to -1 makes the record count as unloaded for LoadNextPending, and makes a
// second release do nothing.
void ResourceManager::SoundRes::ReleaseObject() {
    if (mSoundId >= 0 && mHost)
        mHost->ReleaseSound(mSoundId);
    mSoundId = -1;
}

ResourceManager::ResourceManager(ResourceSoundHost* sounds) : mSounds(sounds) {}

// Loaded sounds go back to the sound host here, so the host must outlive this manager.
ResourceManager::~ResourceManager() {
    for (ResMap* map : {&mImageMap, &mSoundMap, &mFontMap})
        for (auto& [id, res] : *map)
            res->ReleaseObject();
}

// While a description is being read the parser's own conversion is used; outside of that, the
// general one.
std::string ResourceManager::Narrow(const std::wstring& text) const {
    return mXMLParser ? mXMLParser->NarrowText(text) : WStringToString(text);
}

// ---- Errors --------------------------------------------------------------------------------

bool ResourceManager::RecordError(const std::string& text) {
    if (mHasFailed)
        return false;
    mHasFailed = true;
    mError = text;
    if (mXMLParser) {
        if (mXMLParser->line_number > 0)
            mError += " on Line " + std::to_string(mXMLParser->line_number);
        if (!mXMLParser->file_name.empty())
            mError += " in File '" + mXMLParser->file_name + "'";
    }
    return false;
}

bool ResourceManager::RecordFileError(const std::string& text, const std::string& file, bool missing) {
    // Tested here as well as in RecordError: otherwise the file of a later failure would be
    // attached to the text of the first one.
    if (mHasFailed)
        return false;
    RecordError(text);
    mErrorFile = file;
    mErrorFileMissing = missing;
    return false;
}

void ResourceManager::ClearError() {
    mHasFailed = false;
    mError.clear();
    mErrorFile.clear();
    mErrorFileMissing = false;
}

// The exception type depends on whether a file was recorded: DataFileError carries its name and
// whether it is missing, while other failures give a plain runtime_error.
void ThrowRecordedError(const ResourceManager& resources, const std::string& prefix) {
    const std::string text = prefix + resources.GetErrorText();
    if (!resources.GetErrorFile().empty())
        throw ostra::DataFileError(text, resources.GetErrorFile(), resources.ErrorFileMissing());
    throw std::runtime_error(text);
}

// Gives the file to name in an error, and whether it is missing. A picture that is found but did
// not load is reported by its resolved path with false; when no candidate is found, the expected
// name goes with true.
std::pair<std::string, bool> FailedImageFile(const std::string& path) {
    const std::string found = ImageCodec::FindImageFiles(path, false).first;
    return found.empty() ? std::make_pair(ImageCodec::MissingImageName(path), true)
                         : std::make_pair(platform::resolve_path(found), false);
}

// ---- Reading descriptions ------------------------------------------------------------------

bool ResourceManager::ParseResourcesFile(const std::string& fileName) {
    mXMLParser = std::make_unique<XMLParser>();
    // Reading goes on after a failed open, but the error recorded here comes first, so the later
    // ones do not replace it.
    if (!mXMLParser->OpenFile(fileName))
        RecordFileError("Resource file not found: " + fileName, fileName, true);
    XMLElement element;
    bool found = false;
    while (!mXMLParser->failed) {
        if (!mXMLParser->NextElement(&element)) {
            RecordError(Narrow(mXMLParser->error_text));
            break;
        }
        // The first start element decides: whatever comes before it is skipped, and a root of
        // another name leaves found false.
        if (element.type == ElementStart) {
            found = element.value == L"ResourceManifest";
            break;
        }
    }
    if (!found)
        RecordError("Expecting ResourceManifest tag");
    return ReadManifestBody();
}

bool ResourceManager::ReadManifestBody() {
    if (mXMLParser && !mXMLParser->failed) {
        XMLElement element;
        while (mXMLParser->NextElement(&element)) {
            if (element.type == ElementStart) {
                if (element.value != L"Resources") {
                    RecordError("Invalid Section '" + Narrow(element.value) + "'");
                    break;
                }
                const std::optional<std::wstring> id = Attribute(element, L"id");
                mCurResGroup = id ? Narrow(*id) : std::string();
                if (mCurResGroup.empty()) {
                    RecordError("No id specified.");
                    break;
                }
                // The entry is made at the group's first mention, so several Resources sections
                // with the same id gather their records in one list.
                mCurResGroupList = &mResGroupMap[mCurResGroup];
                if (!ReadGroupBody())
                    break;
            } else if (element.type == ElementText) {
                RecordError("Element Not Expected '" + Narrow(element.value) + "'");
                break;
            }
        }
    }
    // This must come before the parser is dropped: the error text, its narrowing, and the line and
    // file that RecordError adds are all taken from the parser.
    if (mXMLParser && mXMLParser->failed)
        RecordError(Narrow(mXMLParser->error_text));
    mXMLParser.reset();
    return !mHasFailed;
}

bool ResourceManager::ReadGroupBody() {
    XMLElement element;
    while (mXMLParser->NextElement(&element)) {
        if (element.type == ElementStart) {
            bool read;
            if (element.value == L"Image")
                read = ReadImageElement(element);
            else if (element.value == L"Sound")
                read = ReadSoundElement(element);
            else if (element.value == L"Font")
                read = ReadFontElement(element);
            else if (element.value == L"SetDefaults")
                read = ReadSetDefaults(element);
            else
                return RecordError("Invalid Section '" + Narrow(element.value) + "'");
            // The reader has already recorded why it failed, so false is passed up as it is.
            if (!read)
                return false;
            // A resource element has to be empty: the next thing read must be its end tag, so
            // nested elements and text are refused. When the parser itself fails here, nothing is
            // recorded at this point; ReadManifestBody takes the parser's text.
            XMLElement end;
            if (!mXMLParser->NextElement(&end))
                return false;
            if (end.type != ElementEnd)
                return RecordError("Unexpected element found.");
        } else if (element.type == ElementText) {
            return RecordError("Element Not Expected '" + Narrow(element.value) + "'");
        } else if (element.type == ElementEnd) {
            return true;
        }
    }
    return false;
}

// Ownership of res depends on the answer. On true the map owns it, so the callers' later error
// returns must not delete it, and the record stays registered. On false it was not stored and the
// caller deletes it.
bool ResourceManager::ReadCommonAttributes(XMLElement& element, BaseRes* res, ResMap& map) {
    std::lock_guard lock(CommonAttributesLock());
    const std::optional<std::wstring> path = Attribute(element, L"path");
    if (!path || path->empty())
        return RecordError("No path specified.");
    res->mXMLAttributes.clear();
    for (const auto& [name, value] : element.attributes)
        res->mXMLAttributes[name] = value;
    res->mFromProgram = false;
    const std::string value = Narrow(*path);
    // A path starting with '!' is no file name and gets no default folder. "!program" marks an
    // object the program supplies itself, which loading passes over; "!sys:" and "!ref:" are taken
    // up by the font code.
    if (!value.empty() && value[0] == '!') {
        res->mPath = value;
        res->mFromProgram = value == "!program";
    } else {
        res->mPath = mDefaultPath + value;
    }
    const std::optional<std::wstring> id = Attribute(element, L"id");
    // With the defaults "images/" and "UI_", the path "ok.png" and the id "OK" become
    // "images/ok.png" and "UI_OK". Without an id, the name is derived from the full path and gets
    // the same prefix.
    res->mId = mIdPrefix + (id ? Narrow(*id) : GetPathFileName(res->mPath, true));
    res->mResGroup = mCurResGroup;
    // Ids are unique within a kind, across groups: an image and a font may share one, two images
    // may not.
    if (map.count(res->mId) != 0)
        return RecordError("Resource already defined.");
    map[res->mId].reset(res);
    if (mCurResGroupList)
        mCurResGroupList->push_back(res);
    return true;
}

bool ResourceManager::ReadImageElement(XMLElement& element) {
    ImageRes* res = new ImageRes;
    if (!ReadCommonAttributes(element, res, mImageMap)) {
        delete res;
        return false;
    }
    // Taken when the description is read, so a later change of the setting does not reach records
    // that already exist.
    res->mPurgeBits = GetPurgeLoadedImages();
    if (const std::optional<std::wstring> alpha = Attribute(element, L"alphaimage"))
        res->mAlphaImage = mDefaultPath + Narrow(*alpha);
    if (const std::optional<std::wstring> grid = Attribute(element, L"alphagrid"))
        res->mAlphaGridImage = mDefaultPath + Narrow(*grid);
    if (const std::optional<std::wstring> color = Attribute(element, L"alphacolor")) {
        // Hexadecimal, as "%x" reads it: leading blanks, digits up to the first other character.
        errno = 0;
        wchar_t* end = nullptr;
        const long long value = std::wcstoll(color->c_str(), &end, 16);
        if (errno == ERANGE || value < 0 || value > 0xFFFFFFFFll)
            return RecordError(OutOfRange(L"alphacolor", Narrow(*color), "0 to FFFFFFFF"));
        // An end still at the start means no digits were read, as in "red": the record's colour
        // stays as it was, whereas "0" sets it to 0.
        if (end != color->c_str())
            res->mAlphaColor = static_cast<unsigned>(value);
    }
    // A picture has at most kMaxSide pixels on a side, so no more cel rows or columns: larger
    // counts would only build frame maps for cels that cannot exist.
    for (const auto& [name, count] : {std::pair{L"rows", &res->mRows}, std::pair{L"cols", &res->mCols}}) {
        const std::optional<std::wstring> text = Attribute(element, name);
        if (text && !ReadInt(text->c_str(), INT_MIN, ImageCodec::kMaxSide, *count))
            return RecordError(OutOfRange(name, Narrow(*text), Range(INT_MIN, ImageCodec::kMaxSide)));
    }

    AnimationInfo& anim = res->mAnimInfo;
    anim.mType = AnimationInfo::kNone;
    // Without this attribute, or with "none", the delay and frame attributes below are not read at
    // all.
    if (const std::optional<std::wstring> type = Attribute(element, L"anim")) {
        const std::string name = Narrow(*type);
        if (strcasecmp(name.c_str(), "none") == 0)
            anim.mType = AnimationInfo::kNone;
        else if (strcasecmp(name.c_str(), "once") == 0)
            anim.mType = AnimationInfo::kOnce;
        else if (strcasecmp(name.c_str(), "loop") == 0)
            anim.mType = AnimationInfo::kLoop;
        else if (strcasecmp(name.c_str(), "pingpong") == 0)
            anim.mType = AnimationInfo::kPingPong;
        else
            return RecordError("Invalid animation type.");
    }
    if (anim.mType != AnimationInfo::kNone) {
        // The larger of the two counts is taken, not their product: 1 row by 8 columns gives 8,
        // and so does 2 by 8.
        const int cels = std::max(res->mRows, res->mCols);
        int beginDelay = 0;
        int endDelay = 0;
        for (const auto& [name, delay] :
             {std::pair{L"framedelay", &anim.mFrameDelay}, std::pair{L"begindelay", &beginDelay},
              std::pair{L"enddelay", &endDelay}}) {
            const std::optional<std::wstring> text = Attribute(element, name);
            if (text && !ReadInt(text->c_str(), INT_MIN, INT_MAX, *delay))
                return RecordError(OutOfRange(name, Narrow(*text), Range(INT_MIN, INT_MAX)));
        }
        for (const auto& [name, list] :
             {std::pair{L"perframedelay", &anim.mPerFrameDelay}, std::pair{L"framemap", &anim.mFrameMap}}) {
            const std::optional<std::wstring> text = Attribute(element, name);
            if (text && !ReadList(*text, *list))
                return RecordError(OutOfRange(name, Narrow(*text), Range(INT_MIN, INT_MAX)));
        }
        // Called last, once the delays and lists read above stand in anim; the begin and end
        // delays are handed over as arguments.
        anim.Compute(cels, beginDelay, endDelay);
    }
    return true;
}

bool ResourceManager::ReadSoundElement(XMLElement& element) {
    SoundRes* res = new SoundRes;
    // The record keeps the host itself, so ReleaseObject can give the sound back without the
    // manager.
    res->mHost = mSounds;
    if (!ReadCommonAttributes(element, res, mSoundMap)) {
        delete res;
        return false;
    }
    if (const std::optional<std::wstring> volume = Attribute(element, L"volume")) {
        // Read as "%lf" reads it; a number beyond the double range is an error, not an infinity.
        wchar_t* end = nullptr;
        errno = 0;
        const double value = std::wcstod(volume->c_str(), &end);
        // ERANGE is also reported for numbers too small to represent, hence the second test:
        // "1e999" is refused, while "1e-999" is accepted as zero or nearly so.
        if (errno == ERANGE && std::isinf(value))
            return RecordError(OutOfRange(L"volume", Narrow(*volume), "numbers of the double range"));
        if (end != volume->c_str())
            res->mVolume = value;
    }
    if (const std::optional<std::wstring> pan = Attribute(element, L"pan");
        pan && !ReadInt(pan->c_str(), INT_MIN, INT_MAX, res->mPanning))
        return RecordError(OutOfRange(L"pan", Narrow(*pan), Range(INT_MIN, INT_MAX)));
    return true;
}

bool ResourceManager::ReadFontElement(XMLElement& element) {
    FontRes* res = new FontRes;
    if (!ReadCommonAttributes(element, res, mFontMap)) {
        delete res;
        return false;
    }
    // Taken as written: unlike the alpha pictures of an image, this path gets no default folder.
    if (const std::optional<std::wstring> image = Attribute(element, L"image"))
        res->mImagePath = Narrow(*image);
    if (const std::optional<std::wstring> tags = Attribute(element, L"tags"))
        res->mTags = Narrow(*tags);
    // Without the prefix, the path holds just the name that LoadFont passes to SysFont:
    // "!sys:Sans" becomes "Sans".
    if (HasPrefix(res->mPath, "!sys:")) {
        res->mSysFont = true;
        res->mPath.erase(0, 5);
        const std::optional<std::wstring> size = Attribute(element, L"size");
        // Zeroed first, so that a missing size, like one without digits, fails the test for at
        // least 1 below.
        res->mSize = 0;
        if (size && !ReadInt(size->c_str(), INT_MIN, INT_MAX, res->mSize))
            return RecordError(OutOfRange(L"size", Narrow(*size), Range(INT_MIN, INT_MAX)));
        if (res->mSize < 1)
            return RecordError("SysFont needs point size");
        // These four count by presence, whatever value is written.
        res->mBold = Attribute(element, L"bold").has_value();
        res->mItalic = Attribute(element, L"italic").has_value();
        res->mShadow = Attribute(element, L"shadow").has_value();
        res->mUnderline = Attribute(element, L"underline").has_value();
    } else {
        res->mSysFont = false;
    }
    return true;
}

// The defaults apply to the elements after this one and stay in force past the end of the group,
// until another SetDefaults changes them. A path of "images" or "images/" is stored as "images/",
// while the id prefix is put before ids with nothing between.
bool ResourceManager::ReadSetDefaults(XMLElement& element) {
    if (const std::optional<std::wstring> path = Attribute(element, L"path"))
        mDefaultPath = RemoveTrailingSeparator(Narrow(*path)) + "/";
    if (const std::optional<std::wstring> prefix = Attribute(element, L"idprefix"))
        mIdPrefix = RemoveTrailingSeparator(Narrow(*prefix));
    return true;
}

// ---- Groups ----------------------------------------------------------------------------------

bool ResourceManager::LoadGroup(const std::string& group) {
    ClearError();
    BeginGroupLoad(group);
    // Tested after BeginGroupLoad, so a request for a group that is already loaded still counts as
    // a reference and needs its own ReleaseGroup.
    if (GroupIsLoaded(group))
        return true;
    while (LoadNextPending()) {
    }
    // False from LoadNextPending means either that nothing is left or that something failed; the
    // flag tells which.
    if (mHasFailed)
        return false;
    SetGroupLoaded(group);
    return true;
}

// Loading shares the current group list with parsing, so do not read a description between this
// call and the last LoadNextPending: the iterator would then be compared with the end of another
// list. A name no description mentions gets an empty list and loads successfully with nothing in
// it.
void ResourceManager::BeginGroupLoad(const std::string& group) {
    ClearError();
    mCurResGroup = group;
    mCurResGroupList = &mResGroupMap[group];
    mCurResGroupListItr = mCurResGroupList->begin();
    ++mGroupReferences[group];
}

bool ResourceManager::LoadNextPending() {
    if (mHasFailed || !mCurResGroupList)
        return false;
    while (mCurResGroupListItr != mCurResGroupList->end()) {
        // The iterator moves on before the load, so a record that fails, or a sound that is left
        // out, is not tried again in the same pass.
        BaseRes* res = *mCurResGroupListItr++;
        if (res->mFromProgram)
            continue;
        switch (res->mType) {
            case ResType_Image: {
                auto* image = static_cast<ImageRes*>(res);
                // The cast gives null both for an empty pointer and for an image of another class,
                // so either one is loaded.
                if (!dynamic_cast<MemoryImage*>(image->mImage.get()))
                    return LoadImage(image);
                break;
            }
            case ResType_Sound: {
                auto* sound = static_cast<SoundRes*>(res);
                if (sound->mSoundId == -1)
                    return LoadSound(sound);
                break;
            }
            case ResType_Font: {
                auto* font = static_cast<FontRes*>(res);
                if (!font->mFont)
                    return LoadFont(font);
                break;
            }
        }
    }
    return false;
}

void ResourceManager::SetGroupLoaded(const std::string& group) {
    mLoadedGroups.insert(group);
}

bool ResourceManager::GroupIsLoaded(const std::string& group) const {
    return mLoadedGroups.count(group) != 0;
}

void ResourceManager::ReleaseGroup(const std::string& group) {
    int& count = mGroupReferences[group];
    // After two loads the first release leaves 1 and frees nothing; the second reaches 0 and
    // frees. A release without a load finds 0 and frees at once.
    if (count > 0)
        --count;
    if (count != 0)
        return;
    FreeGroupObjects(mImageMap, group);
    FreeGroupObjects(mSoundMap, group);
    FreeGroupObjects(mFontMap, group);
    mLoadedGroups.erase(group);
}

void ResourceManager::FreeGroupObjects(ResMap& map, const std::string& group) {
    // An empty name matches every group. The records stay in the map and give up just their loaded
    // objects, so the group can be loaded again without reading the description anew.
    for (auto& [id, res] : map)
        if (group.empty() || res->mResGroup == group)
            res->ReleaseObject();
}

// A named group is counted without the program's own resources, as LoadNextPending skips them, but
// with those already loaded. That is why EngineGroupLoader moves its count to the total when
// nothing is left. An empty name counts every record.
int ResourceManager::CountGroupResources(const std::string& group) const {
    int count = 0;
    for (const ResMap* map : {&mImageMap, &mSoundMap, &mFontMap}) {
        if (group.empty()) {
            count += static_cast<int>(map->size());
            continue;
        }
        for (const auto& [id, res] : *map)
            if (res->mResGroup == group && !res->mFromProgram)
                ++count;
    }
    return count;
}

int ResourceManager::GroupReferenceCount(const std::string& group) const {
    const auto found = mGroupReferences.find(group);
    return found == mGroupReferences.end() ? 0 : found->second;
}

// ---- Loading one record ----------------------------------------------------------------------

bool ResourceManager::LoadImage(ImageRes* res) {
    // The alpha-only colour travels with the request instead of through shared state, as images
    // load on several threads at once.
    boost::shared_ptr<MemoryImage> image = GetSharedImage(res->mPath, res->mAlphaColor);
    if (!image) {
        const auto [file, missing] = FailedImageFile(res->mPath);
        return RecordFileError(FormatString("Failed to load image: %s", res->mPath.c_str()), file, missing);
    }
    // Held only by the shared store and this call: nobody uses it yet, so the alpha of the
    // description may still go in. An image in use elsewhere keeps its alpha.
    if (image.use_count() < 3) {
        // The answers of the two alpha steps are not used. A failure stays recorded, so the image
        // is still stored and this load answers true, but the next LoadNextPending stops and
        // LoadGroup answers false.
        if (!res->mAlphaImage.empty())
            ApplyAlphaImage(res, image.get());
        if (!res->mAlphaGridImage.empty())
            ApplyAlphaGrid(res, image.get());
    }
    res->mImage = image;
    image->mPurgeAfterUpload = res->mPurgeBits;
    if (res->mAnimInfo.mType != AnimationInfo::kNone) {
        // The image gets its own copy, replacing the one from an earlier load, so the record's
        // animation data is not shared with it.
        delete image->mAnimInfo;
        image->mAnimInfo = new AnimationInfo(res->mAnimInfo);
    }
    image->mNumRows = res->mRows;
    image->mNumCols = res->mCols;
    // Comes after the alpha steps, because they write into the pixels.
    if (res->mPurgeBits)
        image->PurgeBits();
    OnResourceLoaded(res);
    return true;
}

bool ResourceManager::ApplyAlphaImage(ImageRes* res, MemoryImage* image) {
    std::unique_ptr<ImageCodec::Image> alpha(ImageCodec::LoadImageFile(res->mAlphaImage, true));
    if (!alpha) {
        const auto [file, missing] = FailedImageFile(res->mAlphaImage);
        return RecordFileError(FormatString("Failed to load image: %s", res->mAlphaImage.c_str()), file,
                               missing);
    }
    // The sizes must agree because the loop below walks both pictures with one index.
    if (alpha->mWidth != image->mWidth || alpha->mHeight != image->mHeight)
        return RecordError(FormatString("AlphaImage size mismatch between %s and %s", res->mPath.c_str(),
                                        res->mAlphaImage.c_str()));
    std::uint32_t* bits = image->GetBits();
    const std::size_t count = alpha->PixelCount();
    // The mask's low byte becomes the alpha and the colour stays: 0xFF102030 with the mask pixel
    // 0xFF808080 gives 0x80102030.
    for (std::size_t i = 0; i < count; ++i)
        bits[i] = (bits[i] & 0x00FFFFFF) | ((alpha->mBits[i] & 0xFF) << 24);
    image->mHasAlpha = true;
    image->BitsChanged();
    return true;
}

bool ResourceManager::ApplyAlphaGrid(ImageRes* res, MemoryImage* image) {
    std::unique_ptr<ImageCodec::Image> grid(ImageCodec::LoadImageFile(res->mAlphaGridImage, true));
    if (!grid)
        return RecordError(FormatString("Failed to load image: %s", res->mAlphaGridImage.c_str()));
    // The grid picture is the mask of a single cel, applied to each cel in turn. An image of 256
    // by 128 with 4 columns and 2 rows needs a 64 by 64 mask. A count of zero gives a cel size of
    // 0, which a real picture does not match.
    const int celWidth = res->mCols > 0 ? image->mWidth / res->mCols : 0;
    const int celHeight = res->mRows > 0 ? image->mHeight / res->mRows : 0;
    if (grid->mWidth != celWidth || grid->mHeight != celHeight)
        return RecordError(FormatString("GridAlphaImage size mismatch between %s and %s", res->mPath.c_str(),
                                        res->mAlphaGridImage.c_str()));
    std::uint32_t* bits = image->GetBits();
    for (int celRow = 0; celRow < res->mRows; ++celRow)
        for (int celCol = 0; celCol < res->mCols; ++celCol)
            for (int y = 0; y < celHeight; ++y) {
                std::uint32_t* row = bits + static_cast<std::size_t>(celRow * celHeight + y) * image->mWidth +
                                     celCol * celWidth;
                const std::uint32_t* from = grid->mBits + static_cast<std::size_t>(y) * celWidth;
                for (int x = 0; x < celWidth; ++x)
                    row[x] = (row[x] & 0x00FFFFFF) | ((from[x] & 0xFF) << 24);
            }
    image->mHasAlpha = true;
    image->BitsChanged();
    return true;
}

bool ResourceManager::LoadSound(SoundRes* res) {
    if (!mSounds)
        return true;  // no sound manager: the sound stays unloaded
    const int id = mSounds->GetFreeSoundId();
    // Running out of ids fails the group, unlike a sound file that does not load.
    if (id < 0)
        return RecordError("Out of free sound ids");
    if (!mSounds->LoadSoundFileAt(id, res->mPath)) {
        // The game plays on without the sound: its record stays unloaded and plays nothing.
        gResourceLog.record() << "The sound " << res->mPath
                              << " is missing or cannot be read: the game plays on without it" << std::endl;
        return true;
    }
    // A negative volume means none was set, so the host's own base volume stays.
    if (res->mVolume >= 0)
        mSounds->SetBaseVolume(id, res->mVolume);
    if (res->mPanning != 0)
        mSounds->SetBasePan(id, res->mPanning);
    // Stored only after the file has loaded: a sound that failed keeps -1, and ReleaseObject does
    // not hand back an id it did not use.
    res->mSoundId = id;
    OnResourceLoaded(res);
    return true;
}

bool ResourceManager::LoadFont(FontRes* res) {
    boost::shared_ptr<Font> font;
    if (res->mSysFont) {
        const bool bold = res->mBold && !IsWin9x();
        font.reset(new SysFont(res->mPath, res->mSize, bold, res->mItalic, res->mUnderline));
    } else if (res->mImagePath.empty()) {
        // A font already loaded from the same path is reused, whichever record or group it belongs
        // to. Both sides are normalized, so different spellings of one path can match.
        const std::string wanted = NormalizedPath(res->mPath);
        for (const auto& [id, other] : mFontMap) {
            const auto* otherFont = static_cast<const FontRes*>(other.get());
            if (otherFont->mFont && NormalizedPath(otherFont->mPath) == wanted) {
                font = otherFont->mFont;
                break;
            }
        }
        if (!font && HasPrefix(res->mPath, "!ref:")) {
            const std::string id = res->mPath.substr(5);
            // FindFont does not load, so the font referred to must have been loaded before this
            // record. Its id is looked up as written after "!ref:", without the id prefix in
            // front.
            font = FindFont(id);
            if (!font)
                return RecordError("Ref font not found: " + id);
        } else if (!font) {
            font = GetSharedFont(res->mPath);
        }
    }
    // System fonts and an empty pointer skip this block. An empty font is stored as it is, and
    // GetFontOrThrow reports it when someone asks.
    if (auto* imageFont = dynamic_cast<ImageFont*>(font.get())) {
        if (!imageFont->mFontData || !imageFont->mFontData->mLoaded) {
            // Copied as a string before font is reset, since the font data it comes from may go
            // with the font. It names the picture that failed or, when none is named, the
            // descriptor itself.
            const std::string failed = imageFont->mFontData && !imageFont->mFontData->mFailedFile.empty()
                                           ? imageFont->mFontData->mFailedFile
                                           : res->mPath;
            font.reset();
            // A descriptor that does not read is taken as one that is not there: the group goes on
            // without the font, and what asks for it names the file (Skin::font), as it names a
            // descriptor that is missing. A picture of the font that does not load fails the group,
            // as a missing one does.
            if (failed == res->mPath && packlib::pak_file_exists(failed.c_str())) {
                res->mFont = font;
                OnResourceLoaded(res);
                return true;
            }
            return RecordFileError(FormatString("Failed to load font: %s", res->mPath.c_str()), failed,
                                   failed == res->mPath ? !packlib::pak_file_exists(failed.c_str())
                                                        : FailedImageFile(failed).second);
        }
        if (!res->mTags.empty()) {
            // Tags are separated by commas, blanks, carriage returns, line feeds or tabs.
            std::size_t start = 0;
            while (start < res->mTags.size()) {
                const std::size_t end = res->mTags.find_first_of(", \r\n\t", start);
                // At the last tag end is npos, and substr cuts the overlong count at the end of
                // the text. For "a, b" the empty piece between comma and blank is dropped.
                const std::string tag = res->mTags.substr(start, end - start);
                if (!tag.empty())
                    imageFont->AddTag(tag);
                if (end == std::string::npos)
                    break;
                start = end + 1;
            }
            // Runs once, after the last tag has been added. The font may be shared with another
            // record of the same path, which then sees these tags too.
            imageFont->Prepare();
        }
    }
    res->mFont = font;
    OnResourceLoaded(res);
    return true;
}

// Does nothing here. It is called with the finished record after a load, but not for a sound that
// was left out.
void ResourceManager::OnResourceLoaded(BaseRes*) {}

// ---- Getters ---------------------------------------------------------------------------------

boost::shared_ptr<Image> ResourceManager::GetImageOrThrow(const std::string& id) {
    const auto found = mImageMap.find(id);
    if (found != mImageMap.end()) {
        const auto& image = static_cast<ImageRes*>(found->second.get())->mImage;
        if (dynamic_cast<MemoryImage*>(image.get()))
            return image;
    }
    const std::string text = FormatString("Image resource not found: %s", id.c_str());
    RecordError(text);
    throw ResourceManagerException(text);
}

int ResourceManager::GetSoundOrThrow(const std::string& id) {
    const auto found = mSoundMap.find(id);
    if (found != mSoundMap.end()) {
        const int sound = static_cast<SoundRes*>(found->second.get())->mSoundId;
        if (sound != -1)
            return sound;
    }
    const std::string text = FormatString("Sound resource not found: %s", id.c_str());
    RecordError(text);
    throw ResourceManagerException(text);
}

boost::shared_ptr<Font> ResourceManager::GetFontOrThrow(const std::string& id) {
    const auto found = mFontMap.find(id);
    std::string text = FormatString("Font resource not found: %s", id.c_str());
    if (found != mFontMap.end()) {
        const auto& font = static_cast<FontRes*>(found->second.get())->mFont;
        if (font)
            return font;
        // A described font that gave nothing: its descriptor is missing or did not load.
        text += " (no font from " + found->second->mPath + ")";
    }
    RecordError(text);
    throw ResourceManagerException(text);
}

// Loads on demand outside the group sequence and adds no group reference; releasing the record's
// group still frees the image. The program's own resources are returned if already set, but not
// loaded.
boost::shared_ptr<Image> ResourceManager::LoadImageById(const std::string& id) {
    const auto found = mImageMap.find(id);
    if (found == mImageMap.end())
        return {};
    auto* res = static_cast<ImageRes*>(found->second.get());
    if (dynamic_cast<MemoryImage*>(res->mImage.get()))
        return res->mImage;
    if (res->mFromProgram || !LoadImage(res))
        return {};
    return res->mImage;
}

boost::shared_ptr<Font> ResourceManager::LoadFontById(const std::string& id) {
    const auto found = mFontMap.find(id);
    if (found == mFontMap.end())
        return {};
    auto* res = static_cast<FontRes*>(found->second.get());
    if (res->mFont)
        return res->mFont;
    // LoadFont can answer true and leave the record without a font, so the result may be empty
    // even without an error.
    if (res->mFromProgram || !LoadFont(res))
        return {};
    return res->mFont;
}

// Looks up without loading: an unknown id and an image not loaded yet both give an empty pointer,
// with no error recorded.
boost::shared_ptr<Image> ResourceManager::FindImage(const std::string& id) const {
    const auto found = mImageMap.find(id);
    return found == mImageMap.end() ? boost::shared_ptr<Image>()
                                    : static_cast<ImageRes*>(found->second.get())->mImage;
}

boost::shared_ptr<Font> ResourceManager::FindFont(const std::string& id) const {
    const auto found = mFontMap.find(id);
    return found == mFontMap.end() ? boost::shared_ptr<Font>()
                                   : static_cast<FontRes*>(found->second.get())->mFont;
}

std::string ResourceManager::FontPath(const std::string& id) const {
    const auto found = mFontMap.find(id);
    return found == mFontMap.end() ? std::string() : found->second->mPath;
}

// The answer -1 stands for an unknown id as well as for a sound that is not loaded.
int ResourceManager::FindSound(const std::string& id) const {
    const auto found = mSoundMap.find(id);
    return found == mSoundMap.end() ? -1 : static_cast<SoundRes*>(found->second.get())->mSoundId;
}

// The cast relies on each map holding a single kind of record, which the element readers ensure.
// The pointer stays owned by the map; null means an unknown id.
const ResourceManager::ImageRes* ResourceManager::GetImageRes(const std::string& id) const {
    const auto found = mImageMap.find(id);
    return found == mImageMap.end() ? nullptr : static_cast<const ImageRes*>(found->second.get());
}

const ResourceManager::SoundRes* ResourceManager::GetSoundRes(const std::string& id) const {
    const auto found = mSoundMap.find(id);
    return found == mSoundMap.end() ? nullptr : static_cast<const SoundRes*>(found->second.get());
}

const ResourceManager::FontRes* ResourceManager::GetFontRes(const std::string& id) const {
    const auto found = mFontMap.find(id);
    return found == mFontMap.end() ? nullptr : static_cast<const FontRes*>(found->second.get());
}

}  // namespace Lark

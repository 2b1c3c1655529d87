/*
 * Turns a font descriptor into layers. FontData::Load gives the path to the inherited parser,
 * which passes each command to HandleCommand; a Command object made for that one call finds the
 * name in a table, checks the parameter count and runs the matching method, which writes into the
 * font's layers, defines or default point size. Faults go through ReportError, and its false
 * travels back to the parser and ends the file. Order in the descriptor matters: a layer is
 * created before commands name it, its image is set before its image map, and kerning follows the
 * commands that create character data.
 */
#include "engine/font/FontData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>

#include "base/foundation/log.h"
#include "base/util/StringHelpers.h"
#include "base/util/Utilities.h"
#include "engine/font/FontHost.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/text.h"

namespace Lark {

namespace {

// The report texts users see; they name the fault as the descriptor's author knows it, so they
// stay as they are, spelling included.
constexpr const wchar_t* kUnknownCommand = L"Unknown Command";
constexpr const wchar_t* kParameterCount = L"Invalid Number of Parameters";
constexpr const wchar_t* kParameterType = L"Invalid Paramater Type";
constexpr const wchar_t* kListSizeMismatch = L"List Size Mismatch";
constexpr const wchar_t* kUndefinedLayer = L"Undefined Layer";
constexpr const wchar_t* kLayerExists = L"Layer Already Exists";
constexpr const wchar_t* kImageFailed = L"Failed to Load Image";
constexpr const wchar_t* kImageNotSet = L"Layer image not set";
constexpr const wchar_t* kRectOutOfBounds = L"Image rectangle out of bounds";
constexpr const wchar_t* kTooManyLayers = L"Too Many Layers";

FontHost* gFontHost = nullptr;

ostra::LogChannel gFontLog("Lark.FontData", ostra::kLogErrorFlag, 0);

// value × 255 truncated toward zero, held inside the int range so that a wild value in a
// descriptor cannot make the conversion undefined.
int ScaleColor(double value) {
    // For example 0.5 gives 127.5 and so 127. Both range tests below are written negated because
    // every comparison with NaN is false: a NaN takes the first return and never reaches the cast.
    const double v = value * 255.0;
    if (!(v > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(v < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// The caller must have checked mIsList first: the cast is unchecked, and using it on a list would
// be undefined behaviour.
const std::wstring& Text(const DataElement& e) {
    return static_cast<const SingleDataElementW&>(e).mValue;
}

}  // namespace

FontHost* GetFontHost() {
    return gFontHost;
}

// Keeps the bare pointer without taking ownership, so the host must outlive its use here or be
// replaced by null. Load does not consult this global; it works with the host passed to it.
void SetFontHost(FontHost* host) {
    gFontHost = host;
}

FontLayer::FontLayer(FontData* owner) : mOwner(owner) {}

FontLayer::FontLayer(const FontLayer& other)
    : mOwner(other.mOwner),
      mRequiredTags(other.mRequiredTags),
      mExcludedTags(other.mExcludedTags),
      mImage(other.mImage),
      mDrawMode(other.mDrawMode),
      mOffsetX(other.mOffsetX),
      mOffsetY(other.mOffsetY),
      mSpacing(other.mSpacing),
      mMinPointSize(other.mMinPointSize),
      mMaxPointSize(other.mMaxPointSize),
      mPointSize(other.mPointSize),
      mAscent(other.mAscent),
      mAscentPadding(other.mAscentPadding),
      mHeight(other.mHeight),
      mDefaultHeight(other.mDefaultHeight),
      mLineSpacingOffset(other.mLineSpacingOffset),
      mBaseOrder(other.mBaseOrder) {
    // Arrays cannot be copied from another array in the initializer list, so both colours are
    // copied here. A field added to the class must be added to this constructor by hand, or layers
    // made by CREATELAYERFROM silently get its default.
    std::copy(std::begin(other.mColorMult), std::end(other.mColorMult), mColorMult);
    std::copy(std::begin(other.mColorAdd), std::end(other.mColorAdd), mColorAdd);
    // Pages are held by unique_ptr, so each existing one is cloned; later changes to the copy's
    // characters leave the source layer alone. Pages absent in the source stay absent.
    for (std::size_t p = 0; p < mPages.size(); ++p) {
        if (other.mPages[p])
            mPages[p] = std::make_unique<CharPage>(*other.mPages[p]);
    }
}

FontLayer::~FontLayer() = default;

const CharData* FontLayer::FindChar(wchar_t c) const {
    const auto code = static_cast<std::uint32_t>(c);
    // Keeps code >> 8 below 256, the size of mPages, where wchar_t is wider than 16 bits. The
    // character 0x0416, for instance, is entry 0x16 of page 4.
    if (code > 0xFFFF)
        return nullptr;
    const auto& page = mPages[code >> 8];
    // A non-null answer means that the page exists, not that this character was ever described:
    // its neighbours on the page come back as entries with every field zero.
    return page ? &(*page)[code & 0xFF] : nullptr;
}

CharData* FontLayer::MakeChar(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF)
        return nullptr;
    auto& page = mPages[code >> 8];
    // A new page brings 256 default characters at once, which makes FindChar succeed for all of
    // them from then on.
    if (!page)
        page = std::make_unique<CharPage>();
    return &(*page)[code & 0xFF];
}

FontData::FontData() = default;
FontData::~FontData() = default;

bool FontData::Load(FontHost* host, const std::string& path) {
    if (mLoaded)
        return false;
    // Everything ReportError and SetLayerImage read (host, prefix, source path) must be in place
    // before ParseFile runs. Clearing the command keeps a report made before the first command
    // from quoting an old one.
    mHost = host;
    mCurrentCommand.clear();
    mErrorPrefix = "Font Descriptor Error in " + path + "\r\n";
    mSourcePath = path;
    mFailedFile.clear();
    mLoaded = ParseFile(path);
    // SetLayerImage may already have recorded the picture that failed, which is the more exact
    // answer; the descriptor's own path is filled in just when nothing was recorded, including
    // when the file could not be opened.
    if (!mLoaded && mFailedFile.empty())
        mFailedFile = path;
    return true;
}

bool FontData::GetLayer(const DataElement& element, FontLayer*& layer) {
    layer = nullptr;
    if (element.mIsList)
        return false;
    auto it = mLayerNames.find(UpperCase(Text(element)));
    // The pointer handed out below refers into mLayers, a std::list, so it stays valid while
    // further layers are appended. With a vector, growth would leave mLayerNames dangling.
    if (it == mLayerNames.end())
        return ReportError(kUndefinedLayer);
    layer = it->second;
    return true;
}

bool FontData::ReportError(const std::wstring& message) {
    // The qualified call runs the base version, which keeps the message in mError; an unqualified
    // one would recurse. The constant false at the end lets callers write "return
    // ReportError(...)" as their failure exit.
    DescParserW::ReportError(message);
    std::string report = mErrorPrefix + platform::cp1251_from_wide(message);
    if (!mCurrentCommand.empty()) {
        report += " on Line " + std::to_string(mCurrentLine) + ":\r\n\r\n";
        report += platform::cp1251_from_wide(mCurrentCommand);
    }
    mReports.push_back(report);
    gFontLog.record() << report << std::endl;
    if (mHost)
        mHost->ShowErrorMessage(report);
    return false;
}

bool FontData::SetLayerImage(FontLayer& layer, const std::wstring& file) {
    // Picture names are resolved against the directory of the descriptor, not the working
    // directory, and the resolved path is also the cache key, so layers naming the same picture
    // share one MemoryImage.
    const std::string directory = GetPathDirectory(mSourcePath, false);
    const std::string path = ResolvePath(WStringToString(file), directory);
    auto cached = mImageCache.find(path);
    if (cached != mImageCache.end()) {
        layer.mImage = cached->second;
        return true;
    }
    boost::shared_ptr<MemoryImage> image;
    if (mHost)
        image = mHost->GetImage(path);
    // Reached with a null image when there is no host or the host has none to give. The failure is
    // not cached, so mImageCache holds no null entries, and the layer keeps the image it had.
    if (!image) {
        mFailedFile = path;
        return ReportError(kImageFailed);
    }
    layer.mImage = image;
    mImageCache[path] = image;
    return true;
}

// One command of a descriptor being run. Its parameters are read through checks that mark the
// command invalid rather than end it, so that every parameter is read (an undefined layer is
// reported, then the command fails as invalid); Finish then reports what was found.
class FontData::Command {
public:
    // Needs at least one element, the first of them a single. The object holds references to the
    // font and the parameters, so it must not outlive the HandleCommand call that made it.
    Command(FontData& font, ListDataElement& params)
        : mFont(font), mParams(params), mName(UpperCase(Text(*params.mElements[0]))) {}

    // The commands by upper-cased name: how many parameters each takes and what it does.
    bool Run() {
        struct Spec {
            std::size_t parameters;
            bool (*run)(Command&);
        };
        // Built once, on the first command. The lambdas capture nothing, so they convert to plain
        // function pointers, and commands that differ just in the field they set share one method
        // through a pointer to member. Keys must be upper-case because mName is.
        static const std::map<std::wstring, Spec> kCommands = {
            {L"DEFINE", {2, [](Command& c) { return c.Define(); }}},
            {L"CREATEHORZSPANRECTLIST", {3, [](Command& c) { return c.CreateHorzSpanRectList(); }}},
            {L"SETDEFAULTPOINTSIZE", {1, [](Command& c) { return c.SetDefaultPointSize(); }}},
            {L"CREATELAYER", {1, [](Command& c) { return c.CreateLayer(false); }}},
            {L"CREATELAYERFROM", {2, [](Command& c) { return c.CreateLayer(true); }}},
            {L"LAYERREQUIRETAGS", {2, [](Command& c) { return c.AddTags(&FontLayer::mRequiredTags); }}},
            {L"LAYEREXCLUDETAGS", {2, [](Command& c) { return c.AddTags(&FontLayer::mExcludedTags); }}},
            {L"LAYERPOINTRANGE", {3, [](Command& c) { return c.SetPointRange(); }}},
            {L"LAYERSETPOINTSIZE", {2, [](Command& c) { return c.SetInt(&FontLayer::mPointSize); }}},
            {L"LAYERSETDEFAULTHEIGHT", {2, [](Command& c) { return c.SetInt(&FontLayer::mDefaultHeight); }}},
            {L"LAYERSETASCENT", {2, [](Command& c) { return c.SetInt(&FontLayer::mAscent); }}},
            {L"LAYERSETASCENTPADDING", {2, [](Command& c) { return c.SetInt(&FontLayer::mAscentPadding); }}},
            {L"LAYERSETLINESPACINGOFFSET",
             {2, [](Command& c) { return c.SetInt(&FontLayer::mLineSpacingOffset); }}},
            {L"LAYERSETSPACING", {2, [](Command& c) { return c.SetInt(&FontLayer::mSpacing); }}},
            {L"LAYERSETBASEORDER", {2, [](Command& c) { return c.SetInt(&FontLayer::mBaseOrder); }}},
            {L"LAYERSETIMAGE", {2, [](Command& c) { return c.SetImage(); }}},
            {L"LAYERSETDRAWMODE", {2, [](Command& c) { return c.SetDrawMode(); }}},
            {L"LAYERSETCOLORMULT", {2, [](Command& c) { return c.SetColor(&FontLayer::mColorMult); }}},
            {L"LAYERSETCOLORADD", {2, [](Command& c) { return c.SetColor(&FontLayer::mColorAdd); }}},
            {L"LAYERSETOFFSET", {2, [](Command& c) { return c.SetOffset(); }}},
            {L"LAYERSETCHARWIDTHS", {3, [](Command& c) { return c.SetCharValues(&CharData::mWidth); }}},
            {L"LAYERSETCHARORDERS", {3, [](Command& c) { return c.SetCharValues(&CharData::mOrder); }}},
            {L"LAYERSETIMAGEMAP", {3, [](Command& c) { return c.SetCharRects(true); }}},
            {L"LAYERSETCHAROFFSETS", {3, [](Command& c) { return c.SetCharRects(false); }}},
            {L"LAYERSETKERNINGPAIRS", {3, [](Command& c) { return c.SetKerningPairs(); }}},
        };
        const auto command = kCommands.find(mName);
        if (command == kCommands.end())
            return mFont.ReportError(kUnknownCommand);
        // The name itself is not counted: a command of name, layer and list has three elements,
        // and 3 - 1 matches a table entry of 2. Because this test comes first, the methods can use
        // Param(i) up to their count without checking.
        if (mParams.mElements.size() - 1 != command->second.parameters)
            return mFont.ReportError(kParameterCount);
        return command->second.run(*this);
    }

private:
    // ---- The parameters, counted from 0 after the command's name ----
    const DataElement& Param(std::size_t i) const { return *mParams.mElements[i + 1]; }

    // Answers null exactly when it has marked the command invalid, so a method must test mInvalid
    // before it touches the layer.
    FontLayer* LayerAt(std::size_t i) {
        FontLayer* layer = nullptr;
        if (!mFont.GetLayer(Param(i), layer))
            mInvalid = true;
        return layer;
    }
    // Parses the word as written, with no lookup of defines, unlike the list readers below. After
    // a failure the value returned means nothing and mInvalid has to be tested.
    int IntAt(std::size_t i) {
        int value = 0;
        if (Param(i).mIsList || !ParseInt(Text(Param(i)), value))
            mInvalid = true;
        return value;
    }
    std::wstring NameAt(std::size_t i) {
        if (Param(i).mIsList) {
            mInvalid = true;
            return std::wstring();
        }
        return UpperCase(Text(Param(i)));
    }
    std::vector<std::wstring> StringsAt(std::size_t i) {
        std::vector<std::wstring> out;
        if (!mFont.ElementToStrings(Param(i), out))
            mInvalid = true;
        return out;
    }
    // An exact of 0 accepts a list of any length, even an empty one; any other value makes a
    // different length invalid, which is what lets callers index the result directly.
    std::vector<int> IntsAt(std::size_t i, std::size_t exact = 0) {
        std::vector<int> out;
        if (!mFont.ElementToInts(Param(i), out) || (exact && out.size() != exact))
            mInvalid = true;
        return out;
    }
    std::vector<double> DoublesAt(std::size_t i, std::size_t exact) {
        std::vector<double> out;
        if (!mFont.ElementToDoubles(Param(i), out) || out.size() != exact)
            mInvalid = true;
        return out;
    }
    // Each item a list of exactly `exact` ints; a bad item leaves an empty entry.
    std::vector<std::vector<int>> RectListAt(std::size_t i, std::size_t exact) {
        std::vector<std::vector<int>> out;
        ListDataElement list;
        if (!mFont.ElementToList(Param(i), list)) {
            mInvalid = true;
            return out;
        }
        // A bad item still takes its place in the result, so entry i keeps matching character i
        // and the size comparison in SetCharRects stays meaningful. The caller treats the empty
        // entry as the fault; mInvalid is not set here.
        for (const auto& item : list.mElements) {
            std::vector<int> values;
            if (!mFont.ElementToInts(*item, values) || values.size() != exact)
                values.clear();
            out.push_back(std::move(values));
        }
        return out;
    }
    static bool IsCharacter(const std::wstring& s) {
        return s.size() == 1 && static_cast<std::uint32_t>(s[0]) <= 0xFFFF;
    }

    // The command's answer: the first fault found in its parameters, else success.
    bool Finish() {
        // An invalid parameter outranks a size mismatch, and at most one of the two is reported.
        if (mInvalid)
            return mFont.ReportError(kParameterType);
        if (mMismatch)
            return mFont.ReportError(kListSizeMismatch);
        return true;
    }

    // ---- The commands ----
    bool Define() {
        const std::wstring defineName = NameAt(0);
        // A name that starts like a number or a quoted text is refused, since ResolveValues keeps
        // literals as they are and would never look such a define up.
        if (mInvalid || IsLiteral(defineName))
            return mFont.ReportError(kParameterType);
        // The old define goes before the new value is resolved. A list that mentions its own name
        // therefore does not see the former value, and if resolving fails the name is left
        // undefined.
        mFont.mDefines.erase(defineName);
        const DataElement& value = Param(1);
        if (value.mIsList) {
            auto list = std::make_unique<ListDataElement>();
            if (!mFont.ResolveValues(static_cast<const ListDataElement&>(value), *list))
                return false;
            mFont.mDefines[defineName] = std::move(list);
        } else if (const DataElement* other = mFont.Dereference(Text(value))) {
            // Stores a copy of the other define's present value, so redefining that name later
            // does not change this one.
            mFont.mDefines[defineName] = other->Duplicate();
        } else {
            // A word that names no define is stored as it stands, quotes included; unlike a name
            // inside a list, it is not an error.
            mFont.mDefines[defineName] = value.Duplicate();
        }
        return true;
    }

    bool CreateHorzSpanRectList() {
        const std::wstring defineName = NameAt(0);
        const std::vector<int> rect = IntsAt(1, 4);
        const std::vector<int> widths = IntsAt(2);
        if (mInvalid)
            return Finish();
        auto list = std::make_unique<ListDataElement>();
        // Lays the widths side by side from the rectangle's left edge. With the rectangle (10, 5,
        // 99, 20) and widths (3, 4) the define becomes ((10, 5, 3, 20), (13, 5, 4, 20)): top and
        // height are repeated, and the third value is replaced by each width. The sum is 64-bit so
        // that adding widths cannot overflow an int.
        long long x = rect[0];
        for (int width : widths) {
            auto item = std::make_unique<ListDataElement>();
            for (long long v : {x, static_cast<long long>(rect[1]), static_cast<long long>(width),
                                static_cast<long long>(rect[3])})
                item->mElements.push_back(
                    std::make_unique<SingleDataElementW>(std::to_wstring(static_cast<int>(v))));
            list->mElements.push_back(std::move(item));
            x += width;
        }
        mFont.mDefines[defineName] = std::move(list);
        return true;
    }

    bool SetDefaultPointSize() {
        const int size = IntAt(0);
        if (!mInvalid)
            mFont.mDefaultPointSize = size;
        return Finish();
    }

    // A new layer, empty or (from) a copy of the layer the second parameter names.
    bool CreateLayer(bool from) {
        const std::wstring layerName = NameAt(0);
        const FontLayer* source = from ? LayerAt(1) : nullptr;
        // Past this point a null source can only mean plain CREATELAYER, because an unresolved
        // source layer has marked the command invalid.
        if (mInvalid)
            return Finish();
        if (static_cast<int>(mFont.mLayers.size()) >= kMaxLayers)
            return mFont.ReportError(kTooManyLayers);
        if (source)
            mFont.mLayers.push_back(*source);
        else
            mFont.mLayers.emplace_back(&mFont);
        // With a name already taken the new layer still joins mLayers, and counts towards
        // kMaxLayers, but gets no name: later commands using the name keep reaching the earlier
        // layer.
        if (mFont.mLayerNames.count(layerName))
            mFont.ReportError(kLayerExists);  // reported, but the file goes on
        else
            mFont.mLayerNames[layerName] = &mFont.mLayers.back();
        return true;
    }

    bool AddTags(std::vector<std::wstring> FontLayer::*tags) {
        FontLayer* layer = LayerAt(0);
        const std::vector<std::wstring> added = StringsAt(1);
        if (mInvalid)
            return Finish();
        // Tags are appended, so repeated commands add up, and a layer made by CREATELAYERFROM
        // begins with those of its source.
        for (const auto& tag : added)
            (layer->*tags).push_back(UpperCase(tag));
        return true;
    }

    bool SetPointRange() {
        FontLayer* layer = LayerAt(0);
        const int low = IntAt(1), high = IntAt(2);
        if (mInvalid)
            return Finish();
        layer->mMinPointSize = low;
        layer->mMaxPointSize = high;
        return true;
    }

    bool SetInt(int FontLayer::*field) {
        FontLayer* layer = LayerAt(0);
        const int value = IntAt(1);
        if (mInvalid)
            return Finish();
        layer->*field = value;
        return true;
    }

    bool SetImage() {
        FontLayer* layer = LayerAt(0);
        std::wstring file;
        // Unlike layer names, the file name may be quoted or be given through a define that holds
        // a single value.
        if (!mFont.ElementToString(Param(1), file))
            mInvalid = true;
        if (mInvalid)
            return Finish();
        return mFont.SetLayerImage(*layer, file);
    }

    bool SetDrawMode() {
        FontLayer* layer = LayerAt(0);
        const int mode = IntAt(1);
        // The initial -1 cannot be written by a descriptor, so once a layer has a mode it can be
        // switched between 0 and 1 but not returned to the context's mode.
        if (mode != 0 && mode != 1)
            mInvalid = true;
        if (mInvalid)
            return Finish();
        layer->mDrawMode = mode;
        return true;
    }

    bool SetColor(int (FontLayer::*color)[4]) {
        FontLayer* layer = LayerAt(0);
        const std::vector<double> values = DoublesAt(1, 4);
        if (mInvalid)
            return Finish();
        // Scaled from fractions to the 0-255 scale: (1, 0.5, 0, 1) is stored as 255, 127, 0, 255.
        // Values outside 0 to 1 are kept, so 2 becomes 510.
        for (int i = 0; i < 4; ++i)
            (layer->*color)[i] = ScaleColor(values[i]);
        return true;
    }

    bool SetOffset() {
        FontLayer* layer = LayerAt(0);
        const std::vector<int> offset = IntsAt(1, 2);
        if (mInvalid)
            return Finish();
        layer->mOffsetX = offset[0];
        layer->mOffsetY = offset[1];
        return true;
    }

    // One value of each listed character; the characters' pages are made as needed.
    bool SetCharValues(int CharData::*field) {
        FontLayer* layer = LayerAt(0);
        const std::vector<std::wstring> chars = StringsAt(1);
        const std::vector<int> values = IntsAt(2);
        if (mInvalid)
            return Finish();
        // Checked before anything is written, so a mismatch leaves the layer as it was.
        if (chars.size() != values.size()) {
            mMismatch = true;
            return Finish();
        }
        for (std::size_t i = 0; i < chars.size(); ++i) {
            // A bad entry is skipped and the rest are still stored; the command then fails in
            // Finish. IsCharacter also guarantees that MakeChar below does not answer null.
            if (!IsCharacter(chars[i])) {
                mInvalid = true;
                continue;
            }
            layer->MakeChar(chars[i][0])->*field = values[i];
        }
        return Finish();
    }

    // The image rectangle (map) or the drawing offset of each listed character.
    bool SetCharRects(bool map) {
        FontLayer* layer = LayerAt(0);
        const std::vector<std::wstring> chars = StringsAt(1);
        const std::vector<std::vector<int>> items = RectListAt(2, map ? 4 : 2);
        if (mInvalid)
            return Finish();
        if (chars.size() != items.size()) {
            mMismatch = true;
            return Finish();
        }
        // The bounds test below needs the picture's size, so LAYERSETIMAGE has to come first, or
        // the layer must be copied from one that has an image.
        if (map && !layer->mImage)
            return mFont.ReportError(kImageNotSet);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (!IsCharacter(chars[i]) || items[i].empty()) {
                mInvalid = true;
                continue;
            }
            const std::vector<int>& v = items[i];
            if (!map) {
                CharData* data = layer->MakeChar(chars[i][0]);
                data->mOffsetX = v[0];
                data->mOffsetY = v[1];
                continue;
            }
            // The sums are widened to 64 bits because two large ints could overflow. Touching the
            // edge is allowed: in an image 128 wide, x 100 with width 28 passes and x 101 does
            // not. The return is immediate, so characters handled before this one keep their new
            // rectangles and the default height is not recomputed.
            if (v[0] < 0 || v[1] < 0 || static_cast<long long>(v[0]) + v[2] > layer->mImage->GetWidth() ||
                static_cast<long long>(v[1]) + v[3] > layer->mImage->GetHeight())
                return mFont.ReportError(kRectOutOfBounds);
            CharData* data = layer->MakeChar(chars[i][0]);
            data->mImageX = v[0];
            data->mImageY = v[1];
            data->mImageWidth = v[2];
            data->mImageHeight = v[3];
        }
        // Recomputes the default height from the whole layer, not just the characters listed,
        // replacing any value from LAYERSETDEFAULTHEIGHT. A glyph 20 high with offset -3 counts as
        // 17. Offsets set before the image map are included; those set afterwards do not update
        // the height.
        if (map) {
            bool any = false;
            long long tallest = 0;
            for (const auto& page : layer->mPages) {
                if (!page)
                    continue;
                for (const CharData& data : *page) {
                    const long long h = static_cast<long long>(data.mImageHeight) + data.mOffsetY;
                    // The first character sets the value outright rather than competing with the
                    // initial 0. Undescribed characters on an existing page take part too, each
                    // with 0.
                    tallest = any ? std::max(tallest, h) : h;
                    any = true;
                }
            }
            // The 64-bit sum is brought back into the int range before the cast.
            tallest = std::clamp<long long>(tallest, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max());
            layer->mDefaultHeight = static_cast<int>(tallest);
        }
        return Finish();
    }

    bool SetKerningPairs() {
        FontLayer* layer = LayerAt(0);
        const std::vector<std::wstring> pairs = StringsAt(1);
        const std::vector<int> values = IntsAt(2);
        if (mInvalid)
            return Finish();
        if (pairs.size() != values.size()) {
            mMismatch = true;
            return Finish();
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // Each entry is two characters, the first being the one whose data holds the kerning
            // and the second the key in its map.
            if (pairs[i].size() != 2 || static_cast<std::uint32_t>(pairs[i][0]) > 0xFFFF) {
                mInvalid = true;
                continue;
            }
            // Kerning is stored only at characters that have data already; the first pair that
            // starts elsewhere ends the list.
            CharData* data = const_cast<CharData*>(layer->FindChar(pairs[i][0]));
            // FindChar creates nothing, so what counts is whether the character's page exists.
            // Pairs stored before this point remain, and ending here is not an error by itself.
            if (!data)
                break;
            // Only the low eight bits are kept and read as signed: -3 stays -3, while 200 becomes
            // -56. A pair listed twice keeps its last value.
            data->mKerning[pairs[i][1]] = static_cast<int8_t>(static_cast<std::uint8_t>(values[i] & 0xFF));
        }
        return Finish();
    }

    // References to the caller's objects, not copies. The two flags further down start false for
    // every command because each one gets a new Command.
    FontData& mFont;
    ListDataElement& mParams;
    const std::wstring mName;
    bool mInvalid = false;
    bool mMismatch = false;
};

bool FontData::HandleCommand(ListDataElement& params) {
    return Command(*this, params).Run();
}

}  // namespace Lark

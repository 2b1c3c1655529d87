#include "engine/font/FontData.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
    const double v = value * 255.0;
    if (!(v > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(v < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

const std::wstring& Text(const DataElement& e) {
    return static_cast<const SingleDataElementW&>(e).mValue;
}

}  // namespace

FontHost* GetFontHost() {
    return gFontHost;
}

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
    std::copy(std::begin(other.mColorMult), std::end(other.mColorMult), mColorMult);
    std::copy(std::begin(other.mColorAdd), std::end(other.mColorAdd), mColorAdd);
    for (std::size_t p = 0; p < mPages.size(); ++p) {
        if (other.mPages[p])
            mPages[p] = std::make_unique<CharPage>(*other.mPages[p]);
    }
}

FontLayer::~FontLayer() = default;

const CharData* FontLayer::FindChar(wchar_t c) const {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF)
        return nullptr;
    const auto& page = mPages[code >> 8];
    return page ? &(*page)[code & 0xFF] : nullptr;
}

CharData* FontLayer::MakeChar(wchar_t c) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF)
        return nullptr;
    auto& page = mPages[code >> 8];
    if (!page)
        page = std::make_unique<CharPage>();
    return &(*page)[code & 0xFF];
}

FontData::FontData() = default;
FontData::~FontData() = default;

bool FontData::Load(FontHost* host, const std::string& path) {
    if (mLoaded)
        return false;
    mHost = host;
    mCurrentCommand.clear();
    mErrorPrefix = "Font Descriptor Error in " + path + "\r\n";
    mSourcePath = path;
    mLoaded = ParseFile(path);
    return true;
}

bool FontData::GetLayer(const DataElement& element, FontLayer*& layer) {
    layer = nullptr;
    if (element.mIsList)
        return false;
    auto it = mLayerNames.find(UpperCase(Text(element)));
    if (it == mLayerNames.end())
        return ReportError(kUndefinedLayer);
    layer = it->second;
    return true;
}

bool FontData::ReportError(const std::wstring& message) {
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
    if (!image)
        return ReportError(kImageFailed);
    layer.mImage = image;
    mImageCache[path] = image;
    return true;
}

bool FontData::HandleCommand(ListDataElement& params) {
    const std::wstring name = UpperCase(Text(*params.mElements[0]));
    const std::size_t count = params.mElements.size() - 1;
    auto param = [&](std::size_t i) -> const DataElement& { return *params.mElements[i + 1]; };

    bool invalid = false;
    bool mismatch = false;
    auto finish = [&]() {
        if (invalid)
            return ReportError(kParameterType);
        if (mismatch)
            return ReportError(kListSizeMismatch);
        return true;
    };
    auto arity = [&](std::size_t wanted) { return count == wanted || ReportError(kParameterCount); };
    auto layerAt = [&](std::size_t i) -> FontLayer* {
        FontLayer* layer = nullptr;
        if (!GetLayer(param(i), layer))
            invalid = true;
        return layer;
    };
    auto intAt = [&](std::size_t i) {
        int value = 0;
        if (param(i).mIsList || !ParseInt(Text(param(i)), value))
            invalid = true;
        return value;
    };
    auto nameAt = [&](std::size_t i) {
        if (param(i).mIsList) {
            invalid = true;
            return std::wstring();
        }
        return UpperCase(Text(param(i)));
    };
    auto stringsAt = [&](std::size_t i) {
        std::vector<std::wstring> out;
        if (!ElementToStrings(param(i), out))
            invalid = true;
        return out;
    };
    auto intsAt = [&](std::size_t i, std::size_t exact = 0) {
        std::vector<int> out;
        if (!ElementToInts(param(i), out) || (exact && out.size() != exact))
            invalid = true;
        return out;
    };
    auto doublesAt = [&](std::size_t i, std::size_t exact) {
        std::vector<double> out;
        if (!ElementToDoubles(param(i), out) || out.size() != exact)
            invalid = true;
        return out;
    };
    // Each item a list of exactly `exact` ints; a bad item leaves an empty entry.
    auto rectListAt = [&](std::size_t i, std::size_t exact) {
        std::vector<std::vector<int>> out;
        ListDataElement list;
        if (!ElementToList(param(i), list)) {
            invalid = true;
            return out;
        }
        for (const auto& item : list.mElements) {
            std::vector<int> values;
            if (!ElementToInts(*item, values) || values.size() != exact)
                values.clear();
            out.push_back(std::move(values));
        }
        return out;
    };
    auto character = [](const std::wstring& s) {
        return s.size() == 1 && static_cast<std::uint32_t>(s[0]) <= 0xFFFF;
    };
    auto newLayer = [&](const std::wstring& layerName, const FontLayer* from) {
        if (static_cast<int>(mLayers.size()) >= kMaxLayers)
            return ReportError(kTooManyLayers);
        if (from)
            mLayers.push_back(*from);
        else
            mLayers.emplace_back(this);
        if (mLayerNames.count(layerName))
            ReportError(kLayerExists);  // reported, but the file goes on
        else
            mLayerNames[layerName] = &mLayers.back();
        return true;
    };

    if (name == L"DEFINE") {
        if (!arity(2))
            return false;
        const std::wstring defineName = nameAt(0);
        if (invalid || IsLiteral(defineName))
            return ReportError(kParameterType);
        mDefines.erase(defineName);
        const DataElement& value = param(1);
        if (value.mIsList) {
            auto list = std::make_unique<ListDataElement>();
            if (!ResolveValues(static_cast<const ListDataElement&>(value), *list))
                return false;
            mDefines[defineName] = std::move(list);
        } else if (const DataElement* other = Dereference(Text(value))) {
            mDefines[defineName] = other->Duplicate();
        } else {
            mDefines[defineName] = value.Duplicate();
        }
        return true;
    }
    if (name == L"CREATEHORZSPANRECTLIST") {
        if (!arity(3))
            return false;
        const std::wstring defineName = nameAt(0);
        const std::vector<int> rect = intsAt(1, 4);
        const std::vector<int> widths = intsAt(2);
        if (invalid)
            return finish();
        auto list = std::make_unique<ListDataElement>();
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
        mDefines[defineName] = std::move(list);
        return true;
    }
    if (name == L"SETDEFAULTPOINTSIZE") {
        if (!arity(1))
            return false;
        const int size = intAt(0);
        if (!invalid)
            mDefaultPointSize = size;
        return finish();
    }
    if (name == L"CREATELAYER") {
        if (!arity(1))
            return false;
        const std::wstring layerName = nameAt(0);
        if (invalid)
            return finish();
        return newLayer(layerName, nullptr);
    }
    if (name == L"CREATELAYERFROM") {
        if (!arity(2))
            return false;
        const std::wstring layerName = nameAt(0);
        FontLayer* from = layerAt(1);
        if (invalid)
            return finish();
        return newLayer(layerName, from);
    }
    if (name == L"LAYERREQUIRETAGS" || name == L"LAYEREXCLUDETAGS") {
        if (!arity(2))
            return false;
        FontLayer* layer = layerAt(0);
        const std::vector<std::wstring> tags = stringsAt(1);
        if (invalid)
            return finish();
        auto& target = name == L"LAYERREQUIRETAGS" ? layer->mRequiredTags : layer->mExcludedTags;
        for (const auto& tag : tags)
            target.push_back(UpperCase(tag));
        return true;
    }
    if (name == L"LAYERPOINTRANGE") {
        if (!arity(3))
            return false;
        FontLayer* layer = layerAt(0);
        const int low = intAt(1), high = intAt(2);
        if (invalid)
            return finish();
        layer->mMinPointSize = low;
        layer->mMaxPointSize = high;
        return true;
    }
    // The commands that set one int of a layer.
    static const std::map<std::wstring, int FontLayer::*> kIntFields = {
        {L"LAYERSETPOINTSIZE", &FontLayer::mPointSize},
        {L"LAYERSETDEFAULTHEIGHT", &FontLayer::mDefaultHeight},
        {L"LAYERSETASCENT", &FontLayer::mAscent},
        {L"LAYERSETASCENTPADDING", &FontLayer::mAscentPadding},
        {L"LAYERSETLINESPACINGOFFSET", &FontLayer::mLineSpacingOffset},
        {L"LAYERSETSPACING", &FontLayer::mSpacing},
        {L"LAYERSETBASEORDER", &FontLayer::mBaseOrder},
    };
    if (auto field = kIntFields.find(name); field != kIntFields.end()) {
        if (!arity(2))
            return false;
        FontLayer* layer = layerAt(0);
        const int value = intAt(1);
        if (invalid)
            return finish();
        layer->*(field->second) = value;
        return true;
    }
    if (name == L"LAYERSETIMAGE") {
        if (!arity(2))
            return false;
        FontLayer* layer = layerAt(0);
        std::wstring file;
        if (!ElementToString(param(1), file))
            invalid = true;
        if (invalid)
            return finish();
        return SetLayerImage(*layer, file);
    }
    if (name == L"LAYERSETDRAWMODE") {
        if (!arity(2))
            return false;
        FontLayer* layer = layerAt(0);
        const int mode = intAt(1);
        if (mode != 0 && mode != 1)
            invalid = true;
        if (invalid)
            return finish();
        layer->mDrawMode = mode;
        return true;
    }
    if (name == L"LAYERSETCOLORMULT" || name == L"LAYERSETCOLORADD") {
        if (!arity(2))
            return false;
        FontLayer* layer = layerAt(0);
        const std::vector<double> values = doublesAt(1, 4);
        if (invalid)
            return finish();
        int* target = name == L"LAYERSETCOLORMULT" ? layer->mColorMult : layer->mColorAdd;
        for (int i = 0; i < 4; ++i)
            target[i] = ScaleColor(values[i]);
        return true;
    }
    if (name == L"LAYERSETOFFSET") {
        if (!arity(2))
            return false;
        FontLayer* layer = layerAt(0);
        const std::vector<int> offset = intsAt(1, 2);
        if (invalid)
            return finish();
        layer->mOffsetX = offset[0];
        layer->mOffsetY = offset[1];
        return true;
    }
    if (name == L"LAYERSETCHARWIDTHS" || name == L"LAYERSETCHARORDERS") {
        if (!arity(3))
            return false;
        FontLayer* layer = layerAt(0);
        const std::vector<std::wstring> chars = stringsAt(1);
        const std::vector<int> values = intsAt(2);
        if (invalid)
            return finish();
        if (chars.size() != values.size()) {
            mismatch = true;
            return finish();
        }
        const bool widths = name == L"LAYERSETCHARWIDTHS";
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (!character(chars[i])) {
                invalid = true;
                continue;
            }
            CharData* data = layer->MakeChar(chars[i][0]);
            (widths ? data->mWidth : data->mOrder) = values[i];
        }
        return finish();
    }
    if (name == L"LAYERSETIMAGEMAP" || name == L"LAYERSETCHAROFFSETS") {
        if (!arity(3))
            return false;
        const bool map = name == L"LAYERSETIMAGEMAP";
        FontLayer* layer = layerAt(0);
        const std::vector<std::wstring> chars = stringsAt(1);
        const std::vector<std::vector<int>> items = rectListAt(2, map ? 4 : 2);
        if (invalid)
            return finish();
        if (chars.size() != items.size()) {
            mismatch = true;
            return finish();
        }
        if (map && !layer->mImage)
            return ReportError(kImageNotSet);
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (!character(chars[i]) || items[i].empty()) {
                invalid = true;
                continue;
            }
            const std::vector<int>& v = items[i];
            if (!map) {
                CharData* data = layer->MakeChar(chars[i][0]);
                data->mOffsetX = v[0];
                data->mOffsetY = v[1];
                continue;
            }
            if (v[0] < 0 || v[1] < 0 || static_cast<long long>(v[0]) + v[2] > layer->mImage->GetWidth() ||
                static_cast<long long>(v[1]) + v[3] > layer->mImage->GetHeight())
                return ReportError(kRectOutOfBounds);
            CharData* data = layer->MakeChar(chars[i][0]);
            data->mImageX = v[0];
            data->mImageY = v[1];
            data->mImageWidth = v[2];
            data->mImageHeight = v[3];
        }
        if (map) {
            bool any = false;
            long long tallest = 0;
            for (const auto& page : layer->mPages) {
                if (!page)
                    continue;
                for (const CharData& data : *page) {
                    const long long h = static_cast<long long>(data.mImageHeight) + data.mOffsetY;
                    tallest = any ? std::max(tallest, h) : h;
                    any = true;
                }
            }
            tallest = std::clamp<long long>(tallest, std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max());
            layer->mDefaultHeight = static_cast<int>(tallest);
        }
        return finish();
    }
    if (name == L"LAYERSETKERNINGPAIRS") {
        if (!arity(3))
            return false;
        FontLayer* layer = layerAt(0);
        const std::vector<std::wstring> pairs = stringsAt(1);
        const std::vector<int> values = intsAt(2);
        if (invalid)
            return finish();
        if (pairs.size() != values.size()) {
            mismatch = true;
            return finish();
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].size() != 2 || static_cast<std::uint32_t>(pairs[i][0]) > 0xFFFF) {
                invalid = true;
                continue;
            }
            // Kerning is stored only at characters that have data already; the first pair that
            // starts elsewhere ends the list.
            CharData* data = const_cast<CharData*>(layer->FindChar(pairs[i][0]));
            if (!data)
                break;
            data->mKerning[pairs[i][1]] = static_cast<int8_t>(static_cast<std::uint8_t>(values[i] & 0xFF));
        }
        return finish();
    }
    return ReportError(kUnknownCommand);
}

}  // namespace Lark

// Lark::FontHost: what image fonts need of the application: loading a layer image by path and
// showing a descriptor error to the user. The application core implements it (images through the
// shared-image cache, errors in its "FATAL ERROR" box) and installs itself with SetFontHost; until
// then fonts made without an explicit host have none: their layer images cannot be loaded ("Failed
// to Load Image") and descriptor errors are only logged (every error is logged on the channel
// "Lark.FontData" in any case).
//
// The host is read when a font is made; it may be called from a resource loading thread.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

namespace Lark {

class MemoryImage;

class FontHost {
public:
    virtual ~FontHost() = default;
    // The image at the path, or empty when it cannot be loaded.
    virtual boost::shared_ptr<MemoryImage> GetImage(const std::string& path) = 0;
    // Shows an error text to the user and returns.
    virtual void ShowErrorMessage(const std::string& text) = 0;
};

// The host fonts made without one use; null at start.
FontHost* GetFontHost();
void SetFontHost(FontHost* host);

}  // namespace Lark

/*
 * Every call returns the default result: not sent, status 0.
 */
#include "ostra/lark/net/crash_upload.h"

namespace ostra::lark {

CrashUploadResult upload_crash_report(const std::string&, const std::string&, const std::string&) {
    return {};
}

}  // namespace ostra::lark

#include "engine/graphics/AnimationInfo.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace Lark {

void AnimationInfo::Compute(int celCount, int beginDelay, int endDelay) {
    mFrameCount = std::max(celCount, 1);
    mFrameDelay = std::max(mFrameDelay, 1);
    if (mType == kPingPong && mFrameCount > 1) {
        mFrameMap.clear();
        for (int i = 0; i < mFrameCount; ++i)
            mFrameMap.push_back(i);
        for (int i = mFrameCount - 2; i >= 1; --i)
            mFrameMap.push_back(i);
    }
    if (!mFrameMap.empty())
        mFrameCount = static_cast<int>(mFrameMap.size());
    if (beginDelay > 0) {
        if (mPerFrameDelay.empty())
            mPerFrameDelay.resize(1);
        mPerFrameDelay[0] = beginDelay;
    }
    if (endDelay > 0) {
        if (static_cast<int>(mPerFrameDelay.size()) < mFrameCount)
            mPerFrameDelay.resize(mFrameCount);
        mPerFrameDelay[mFrameCount - 1] = endDelay;
    }
    // The total is summed in 64 bits and held at the largest int: a day of frames at the longest
    // delays must not wrap round to a negative time.
    std::int64_t total = 0;
    if (mPerFrameDelay.empty()) {
        total = std::int64_t{mFrameCount} * mFrameDelay;
    } else {
        mPerFrameDelay.resize(mFrameCount);
        for (int& delay : mPerFrameDelay) {
            if (delay < 1)
                delay = mFrameDelay;
        }
        total = std::accumulate(mPerFrameDelay.begin(), mPerFrameDelay.end(), std::int64_t{0});
    }
    mTotalTime = static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

}  // namespace Lark

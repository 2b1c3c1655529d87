#include "engine/graphics/AnimationInfo.h"

#include <algorithm>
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
    if (mPerFrameDelay.empty()) {
        mTotalTime = mFrameCount * mFrameDelay;
        return;
    }
    mPerFrameDelay.resize(mFrameCount);
    for (int& delay : mPerFrameDelay) {
        if (delay < 1)
            delay = mFrameDelay;
    }
    mTotalTime = std::accumulate(mPerFrameDelay.begin(), mPerFrameDelay.end(), 0);
}

}  // namespace Lark

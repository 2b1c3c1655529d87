// Lark::AnimationInfo: how the cels of an animated image play: the kind of animation, the frame
// delays and the map from frame to cel. The resource manager fills it from the resource
// description; an image owns its own copy (Image::mAnimInfo). Plain value.
#pragma once

#include <vector>

namespace Lark {

struct AnimationInfo {
    enum Type { kNone = 0, kOnce = 1, kPingPong = 2, kLoop = 3 };

    int mType = kNone;
    int mFrameDelay = 1;
    int mFrameCount = 1;
    std::vector<int> mPerFrameDelay;  // empty: every frame takes mFrameDelay
    std::vector<int> mFrameMap;       // cel index per frame; empty: frame i shows cel i
    int mTotalTime = 0;               // the sum of the delays of all frames, at most INT_MAX

    // Settles the record for an image of celCount cels: frame count, the ping-pong map, the begin
    // and end delays (used when above 0) and the total time.
    void Compute(int celCount, int beginDelay, int endDelay);
};

}  // namespace Lark

// Mixes 32 looping sounds (22050 Hz mono 16-bit, so resampled, with volume and pan) through the
// sound buffers' software mixer, against the least any mixer must do: summing 32 ready float
// streams of the output's rate and converting the sum to 16 bits. Reports mixer / baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "platform/headless.h"
#include "platform/sound.h"
#include "platform/sound/mixer.h"
#include "platform/sound/mixer_internal.h"
#include "platform/time.h"

namespace {

constexpr int kVoices = 32;
// Frames per timed pass. The output is interleaved stereo, so every buffer sized from this holds
// kFrames * 2 = 8192 values.
constexpr std::size_t kFrames = 4096;

void BM_MixThirtyTwoVoicesAgainstPlainSum(benchmark::State& state) {
    // The driver has to be chosen before DirectSoundCreate opens the device below.
    platform::detail::force_sound_driver(platform::detail::SoundDriverKind::headless);
    platform::headless::use_virtual_clock(true, 0);  // the clock stands: only the calls below mix
    IDirectSound* device = nullptr;
    if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK) {
        state.SkipWithError("no sound output");
        return;
    }
    // DirectSound asks for a window handle here; 1 is merely a non-null value, as the benchmark
    // has no window.
    device->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_NORMAL);
    std::vector<std::int16_t> tone(22050);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // An amplitude of 800 keeps even 32 voices in phase at full volume to 32 * 800 = 25600,
        // inside the 16-bit range.
        tone[i] = static_cast<std::int16_t>(800 * std::sin(i * 0.05));
    }
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    // The buffer size is in bytes: 22050 samples of 2 bytes are 44100, one second of sound per
    // loop.
    DSBUFFERDESC desc{sizeof desc, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY,
                      static_cast<DWORD>(tone.size() * 2), 0, &format};
    std::vector<IDirectSoundBuffer*> buffers;
    for (int v = 0; v < kVoices; ++v) {
        IDirectSoundBuffer* b = nullptr;
        device->CreateSoundBuffer(&desc, &b, nullptr);
        void* p = nullptr;
        DWORD n = 0;
        b->Lock(0, desc.dwBufferBytes, &p, &n, nullptr, nullptr, 0);
        std::memcpy(p, tone.data(), n);
        b->Unlock(p, n, nullptr, 0);
        // Volume is in hundredths of a decibel, so the voices run from 0 down to -31 dB; pan runs
        // from -4800 (left) to 4500 (right). Each voice thus has its own pair of gains.
        b->SetVolume(-100 * v);
        b->SetPan(300 * v - 4800);
        // The position is a byte offset and must fall on a whole sample: steps of 128 bytes are 64
        // samples, so voice 31 starts at sample 1984.
        b->SetCurrentPosition(static_cast<DWORD>(v * 128));
        b->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(b);
    }

    std::vector<std::int16_t> out(kFrames * 2);
    std::vector<std::vector<float>> streams(kVoices, std::vector<float>(kFrames * 2, 0.01f));
    std::vector<float> sum(kFrames * 2);
    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (const auto& s : streams) {
                for (std::size_t i = 0; i < sum.size(); ++i)
                    sum[i] += s[i] * 0.5f;
            }
            for (std::size_t i = 0; i < sum.size(); ++i) {
                // The sum is about 32 * 0.01 * 0.5 = 0.16, or 5243 after scaling, so the clamp
                // costs its time without changing a value.
                out[i] =
                    static_cast<std::int16_t>(std::lrint(std::clamp(sum[i] * 32767.0f, -32768.0f, 32767.0f)));
            }
            benchmark::DoNotOptimize(out.data());
        }));
        subject.add(bench::cpu_seconds_of([&] {
            platform::detail::mixer().render(out.data(), kFrames);
            benchmark::DoNotOptimize(out.data());
        }));
    }
    bench::report_ratio(state, "x_plain_sum", subject, baseline);

    // The buffers go before the device that created them, and the clock and driver overrides are
    // lifted last.
    for (IDirectSoundBuffer* b : buffers)
        b->Release();
    device->Release();
    platform::headless::use_virtual_clock(false);
    platform::detail::force_sound_driver(std::nullopt);
}
BENCHMARK(BM_MixThirtyTwoVoicesAgainstPlainSum)->Iterations(bench::iterations(200));

}  // namespace

BENCHMARK_MAIN();

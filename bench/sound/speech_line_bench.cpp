// playSpeechLine of a 5-second speech file: unscrambling, decoding, softening, measuring against a
// loudness target and wrapping as a WAVE image, on the software mixer's speech voice. The aim is
// under 8 ms a line on one core, half a frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/sound/bank_sounds.h"
#include "engine/sound/mixer.h"
#include "engine/sound/speech_line.h"
#include "formats/speech_codec.h"

namespace {

core::Bytes fiveSecondLine() {
    std::vector<std::int16_t> s(5 * 22050);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / 22050;
        s[i] = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 140 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)));
    }
    return *formats::encodeSpeech(s);
}

void BM_PlaySpeechLine(benchmark::State& state) {
    const core::Bytes file = fiveSecondLine();
    engine::SoftwareMixer mixer(44100);
    engine::SoundSystem sound;
    engine::attachSoundBackend(sound, mixer, 1);
    engine::claimSpeechVoice(sound);
    engine::SpeechSlot slot;
    for (auto _ : state) {
        core::Bytes copy = file;
        engine::playSpeechLine(slot, sound, engine::isSpeechData(copy), {}, -30.0f);
        benchmark::DoNotOptimize(slot.image.data());
    }
}
BENCHMARK(BM_PlaySpeechLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The audio output: opening SDL's audio at start-up, choosing the backend (OpenAL Soft, else the
// software mixer, else no sound), feeding the output stream from the audio thread through the
// compressor and limiter, following the output device for headphones, and closing it all.
//
// renderAudio runs on the audio thread under the stream's lock: it allocates, logs and locks
// nothing else. What goes wrong there is counted, and the main thread logs it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/result.h"
#include "engine/sound/compressor.h"
#include "engine/sound/mixer.h"
#include "engine/sound/openal_backend.h"
#include "engine/sound/reverb.h"
#include "platform/audio.h"

namespace engine {

// The sound part of the settings (--no-sound, --original, --hrtf, --no-hrtf, --no-reverb,
// --no-compressor).
struct SoundOptions {
    float environment_gain = 0.35f;
    float cockpit_gain = 0.5f;
    float low_frequency_gain = 0.5f;
    HrtfChoice hrtf = HrtfChoice::automatic;
    bool reverb = true;
    bool air_absorption = true;
    bool original = false;  // the game's own sound: the mixer plays, OpenAL Soft is not tried
    std::optional<CompressorSettings> compressor = CompressorSettings{};
};

inline constexpr std::uint32_t render_chunk_frames = 512;

// What start-up may be given instead of the real OpenAL Soft, device name, format and stream (tests).
struct SoundHooks {
    Result<std::unique_ptr<OpenalBackend>> (*start_openal)(const OpenalSettings&) = &OpenalBackend::start;
    DeviceNameSource device_name = &defaultDeviceName;
    platform::SdlResult<platform::AudioSpec> (*device_format)(platform::AudioDeviceId) = &platform::getAudioDeviceFormat;
    platform::SdlResult<std::unique_ptr<platform::AudioStream>> (*open_stream)(
        platform::AudioDeviceId, const platform::AudioSpec&, platform::AudioStreamCallback,
        void*) = &platform::openAudioDeviceStream;
};

class SoundDevice {
public:
    explicit SoundDevice(std::uint32_t rate) : mixer(rate), rate(rate) {}
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    SoundBackend& backend() { return openal ? static_cast<SoundBackend&>(*openal) : mixer; }
    bool usesMixer() const { return !openal; }

    SoftwareMixer mixer;
    std::unique_ptr<OpenalBackend> openal;
    std::unique_ptr<platform::AudioStream> stream;
    PeakCompressor compressor;
    std::uint64_t last_headphone_check = 0;
    std::uint32_t rate;
    std::uint32_t channels = 2;
    DeviceNameSource device_name = &defaultDeviceName;
    std::atomic<std::uint32_t> refused_chunks{0};  // counted by the audio thread
};

// The sound phase of the run: none when sound is off or can't start (logged).
std::unique_ptr<SoundDevice> startSound(const std::optional<SoundOptions>& options, const SoundHooks& hooks = {});

// The output stream's callback: renders what SDL asks for, in chunks of 512 frames.
void renderAudio(void* device, platform::AudioStream& stream, int additional, int total);
// Renders `frames` frames into `out` (interleaved, the device's channels) as renderAudio does,
// compressor included; for the callback and tests.
void renderChunk(SoundDevice& device, float* out, std::size_t frames);

// Once a frame on the main thread: logs what the audio thread counted, and with OpenAL Soft on
// a stereo output with the automatic choice, follows the default device for headphones once a
// second (`now_ms`).
void updateSoundDevice(SoundDevice& device, std::uint64_t now_ms);

// Closes the stream (no callback runs after), OpenAL Soft and SDL's audio.
void shutDownAudio(std::unique_ptr<SoundDevice> device);

}  // namespace engine

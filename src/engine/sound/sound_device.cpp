#include "engine/sound/sound_device.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "core/log.h"
#include "platform/audio.h"
#include "platform/sdl.h"

namespace engine {
namespace {

void logSdlFailure(const platform::SdlFailure& failure) {
    core::logMessage(core::LogLevel::error, "sdl", failure.message());
}

void playingWithoutSound(Error e) {
    core::logMessage(core::LogLevel::warning, "default", fmt::format("playing without sound: {}", errorName(e)));
}

void lockStream(void* stream) { static_cast<platform::AudioStream*>(stream)->lock(); }
void unlockStream(void* stream) { static_cast<platform::AudioStream*>(stream)->unlock(); }

}  // namespace

SoundDevice::~SoundDevice() {
    // No callback runs once the stream is gone; then OpenAL Soft may close.
    stream.reset();
    openal.reset();
}

std::unique_ptr<SoundDevice> startSound(const std::optional<SoundOptions>& options, const SoundHooks& hooks) {
    if (!options) return nullptr;
    if (auto started = platform::initSubSystem(platform::subsystem_audio); !started) {
        logSdlFailure(started.failure());
        playingWithoutSound(Error::Sdl);
        return nullptr;
    }
    platform::AudioSpec spec;
    if (auto format = hooks.device_format(platform::audio_device_default_playback)) spec = *format;
    const std::uint32_t rate = static_cast<std::uint32_t>(std::max(spec.freq, 8000));
    std::unique_ptr<SoundDevice> device(new (std::nothrow) SoundDevice(rate));
    if (!device) {
        platform::quitSubSystem(platform::subsystem_audio);
        playingWithoutSound(Error::OutOfMemory);
        return nullptr;
    }
    device->device_name = hooks.device_name;
    if (!options->original) {
        OpenalSettings s;
        s.channels = static_cast<std::uint32_t>(std::max(spec.channels, 1));
        s.rate = rate;
        s.hrtf = options->hrtf;
        s.headphones = options->hrtf == HrtfChoice::automatic && isHeadphoneName(hooks.device_name());
        s.reverb = options->reverb;
        s.air_absorption = options->air_absorption;
        s.environment_gain = options->environment_gain;
        s.cockpit_gain = options->cockpit_gain;
        s.low_frequency_gain = options->low_frequency_gain;
        auto openal = hooks.start_openal(s);
        if (openal) {
            device->openal = std::move(*openal);
            device->channels = device->openal->channels();
        } else {
            core::logMessage(core::LogLevel::warning, "sdl",
                             fmt::format("OpenAL Soft cannot start ({}); the software mixer plays instead",
                                         errorName(openal.error())));
        }
    }
    if (options->compressor) startCompressor(device->compressor, *options->compressor, rate, device->channels);

    const platform::AudioSpec stream_spec{platform::AudioFormat::f32, static_cast<int>(device->channels),
                                          static_cast<int>(rate)};
    auto stream = hooks.open_stream(platform::audio_device_default_playback, stream_spec, &renderAudio,
                                                  device.get());
    if (!stream) {
        logSdlFailure(stream.failure());
        device.reset();
        platform::quitSubSystem(platform::subsystem_audio);
        playingWithoutSound(Error::Sdl);
        return nullptr;
    }
    device->stream = std::move(*stream);
    // The callback puts at most a second at once; room for it now, so the audio thread never grows it.
    device->stream->reserve(static_cast<int>(rate * device->channels * 4 * 2));
    if (device->usesMixer()) device->mixer.setLock(AudioLock{device->stream.get(), &lockStream, &unlockStream});
    if (auto resumed = device->stream->resumeDevice(); !resumed) {
        logSdlFailure(resumed.failure());
        device.reset();
        platform::quitSubSystem(platform::subsystem_audio);
        playingWithoutSound(Error::Sdl);
        return nullptr;
    }
    return device;
}

void renderChunk(SoundDevice& d, float* out, std::size_t frames) {
    if (d.openal) {
        d.openal->render(out, frames);
    } else {
        std::memset(out, 0, frames * 2 * sizeof(float));
        d.mixer.render(out, frames);
        for (std::size_t i = 0; i < frames * 2; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
    if (d.compressor.active) runCompressor(d.compressor, out, frames);
}

void renderAudio(void* user, platform::AudioStream& stream, int additional, int) {
    SoundDevice& d = *static_cast<SoundDevice*>(user);
    const std::size_t frame_bytes = 4 * std::size_t{d.channels};
    std::size_t frames = (static_cast<std::size_t>(std::max(additional, 0)) + frame_bytes - 1) / frame_bytes;
    frames = std::min<std::size_t>(frames, d.rate);
    float chunk[render_chunk_frames * 8];
    while (frames > 0) {
        const std::size_t n = std::min<std::size_t>(frames, render_chunk_frames);
        renderChunk(d, chunk, n);
        if (!stream.put(chunk, static_cast<int>(n * frame_bytes))) {
            d.refused_chunks.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        frames -= n;
    }
}

void updateSoundDevice(SoundDevice& d, std::uint64_t now_ms) {
    if (const std::uint32_t refused = d.refused_chunks.exchange(0, std::memory_order_relaxed); refused > 0) {
        core::logMessage(core::LogLevel::warning, "sound",
                         fmt::format("the audio stream refused {} chunks of the sound", refused));
    }
    if (!d.openal || d.openal->hrtfChoice() != HrtfChoice::automatic || d.openal->channels() != 2) return;
    if (now_ms - d.last_headphone_check < 1000) return;
    d.last_headphone_check = now_ms;
    const bool headphones = isHeadphoneName(d.device_name());
    if (headphones == d.openal->hrtfOn()) return;
    if (d.stream) {
        std::lock_guard<platform::AudioStream> hold(*d.stream);
        d.openal->resetAudioOutput(headphones);
    } else {
        d.openal->resetAudioOutput(headphones);
    }
}

void shutDownAudio(std::unique_ptr<SoundDevice> device) {
    if (!device) return;
    device.reset();
    platform::quitSubSystem(platform::subsystem_audio);
}

}  // namespace engine

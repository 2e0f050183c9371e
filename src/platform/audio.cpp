#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

bool knownFormat(AudioFormat format) {
    switch (format) {
        case AudioFormat::u8:
        case AudioFormat::s8:
        case AudioFormat::s16:
        case AudioFormat::s32:
        case AudioFormat::f32:
            return true;
    }
    return false;
}

// SDL3's choice of buffer length by rate, so that the callback sees the same chunk sizes.
Uint16 defaultSampleFrames(int freq) {
    if (freq <= 22050) return 512;
    if (freq <= 48000) return 1024;
    if (freq <= 96000) return 2048;
    return 4096;
}

}  // namespace

int audioFrameSize(const AudioSpec& spec) {
    const int bytes = (static_cast<int>(spec.format) & 0xFF) / 8;
    return bytes * spec.channels;
}

SdlResult<AudioSpec> getAudioDeviceFormat(AudioDeviceId device) {
    if (device != audio_device_default_playback) {
        return sdlFailure("SDL_GetAudioDeviceFormat", "only the default playback device is known");
    }
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0) {
        return sdlFailure("SDL_GetAudioDeviceFormat");
    }
    SDL_free(name);
    AudioSpec out;
    out.format = static_cast<AudioFormat>(spec.format);
    if (!knownFormat(out.format)) out.format = AudioFormat::f32;
    out.channels = spec.channels;
    out.freq = spec.freq;
    return out;
}

std::optional<std::string> getAudioDeviceName(AudioDeviceId device) {
    if (device != audio_device_default_playback) return std::nullopt;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0 || name == nullptr) return std::nullopt;
    std::string text(name);
    SDL_free(name);
    return text;
}

SdlResult<std::unique_ptr<AudioStream>> openAudioDeviceStream(AudioDeviceId device,
                                                              const AudioSpec& spec,
                                                              AudioStreamCallback callback,
                                                              void* user_data) {
    constexpr std::string_view function = "SDL_OpenAudioDeviceStream";
    if (device != audio_device_default_playback) {
        return sdlFailure(function, "only the default playback device can be opened");
    }
    if (!knownFormat(spec.format) || spec.channels < 1 || spec.channels > 8 || spec.freq < 1) {
        return sdlFailure(function, "the stream's format, channels or rate are not valid");
    }
    std::unique_ptr<AudioStream> stream(new AudioStream());
    stream->spec_ = spec;
    stream->callback_ = callback;
    stream->user_data_ = user_data;

    SDL_AudioSpec want{};
    want.freq = spec.freq;
    want.format = static_cast<SDL_AudioFormat>(spec.format);
    want.channels = static_cast<Uint8>(spec.channels);
    want.samples = defaultSampleFrames(spec.freq);
    want.callback = &AudioStream::deviceCallback;
    want.userdata = stream.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts from the stream's format to the hardware's itself.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) return sdlFailure(function);
    stream->device_ = id;
    return stream;
}

AudioStream::~AudioStream() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

SdlResult<void> AudioStream::put(const void* data, int length) {
    if (length < 0 || (data == nullptr && length > 0)) {
        return sdlFailure("SDL_PutAudioStreamData", "no data or a negative length");
    }
    const auto count = static_cast<std::size_t>(length);
    if (count == 0) return {};
    std::lock_guard guard(mutex_);
    // A steady stream reaches its size once and stays there.
    if (held_ + count > ring_.size()) growLocked(std::max(ring_.size() * 2, held_ + count));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t tail = (head_ + held_) % ring_.size();
    const std::size_t first = std::min(count, ring_.size() - tail);
    std::memcpy(ring_.data() + tail, bytes, first);
    std::memcpy(ring_.data(), bytes + first, count - first);
    held_ += count;
    return {};
}

int AudioStream::takeLocked(std::uint8_t* out, int length) {
    const std::size_t count = std::min(held_, static_cast<std::size_t>(std::max(length, 0)));
    if (count == 0) return 0;
    const std::size_t first = std::min(count, ring_.size() - head_);
    std::memcpy(out, ring_.data() + head_, first);
    std::memcpy(out + first, ring_.data(), count - first);
    head_ = (head_ + count) % ring_.size();
    held_ -= count;
    if (held_ == 0) head_ = 0;
    return static_cast<int>(count);
}

int AudioStream::get(void* data, int length) {
    if (data == nullptr) return 0;
    std::lock_guard guard(mutex_);
    return takeLocked(static_cast<std::uint8_t*>(data), length);
}

int AudioStream::available() {
    std::lock_guard guard(mutex_);
    return static_cast<int>(held_);
}

void AudioStream::clear() {
    std::lock_guard guard(mutex_);
    head_ = 0;
    held_ = 0;
}

void AudioStream::growLocked(std::size_t size) {
    // Grows and straightens the ring. Only what is held moves: an empty ring may have no
    // storage, and memcpy takes no null.
    std::vector<std::uint8_t> bigger(size);
    if (held_ > 0) {
        const std::size_t first = std::min(held_, ring_.size() - head_);
        std::memcpy(bigger.data(), ring_.data() + head_, first);
        std::memcpy(bigger.data() + first, ring_.data(), held_ - first);
    }
    ring_.swap(bigger);
    head_ = 0;
}

void AudioStream::reserve(int length) {
    std::lock_guard guard(mutex_);
    const auto wanted = static_cast<std::size_t>(std::max(length, 0));
    if (wanted > ring_.size()) growLocked(wanted);
}

SdlResult<void> AudioStream::resumeDevice() {
    SDL_PauseAudioDevice(device_, 0);
    return {};
}

SdlResult<void> AudioStream::pauseDevice() {
    SDL_PauseAudioDevice(device_, 1);
    return {};
}

void AudioStream::deviceCallback(void* self, std::uint8_t* out, int length) {
    auto& stream = *static_cast<AudioStream*>(self);
    std::lock_guard guard(stream.mutex_);
    if (stream.callback_ != nullptr) {
        const int additional = std::max(0, length - static_cast<int>(stream.held_));
        stream.callback_(stream.user_data_, stream, additional, length);
    }
    const int taken = stream.takeLocked(out, length);
    if (taken < length) {
        // Too little: the rest plays as silence.
        const int silence = stream.spec_.format == AudioFormat::u8 ? 0x80 : 0;
        std::memset(out + taken, silence, static_cast<std::size_t>(length - taken));
    }
}

}  // namespace platform

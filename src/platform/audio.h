// Audio output the way the engine asks for it: the default playback device behind one audio
// stream. The device's thread asks the stream for data; when the stream holds too little it
// calls the owner's callback, which puts what it renders. The stream's lock is the one the
// callback runs under: whoever holds it keeps the callback out.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl_result.h"

namespace platform {

// Sample formats with SDL3's values.
enum class AudioFormat : std::uint16_t {
    u8 = 0x0008,
    s8 = 0x8008,
    s16 = 0x8010,
    s32 = 0x8020,
    f32 = 0x8120,
};

struct AudioSpec {
    AudioFormat format = AudioFormat::f32;
    int channels = 2;
    int freq = 44100;
};

// Bytes of one sample frame of `spec`.
int audioFrameSize(const AudioSpec& spec);

using AudioDeviceId = std::uint32_t;
constexpr AudioDeviceId audio_device_default_playback = 0xFFFFFFFFu;

// SDL_GetAudioDeviceFormat: the device's own format, rate and channel count; fails when the
// system doesn't tell (the caller keeps its own choice then).
SdlResult<AudioSpec> getAudioDeviceFormat(AudioDeviceId device);
// SDL_GetAudioDeviceName: none when the system has no name for it.
std::optional<std::string> getAudioDeviceName(AudioDeviceId device);

class AudioStream;
// Runs on the device's thread with the stream locked. `additional_amount`: the bytes needed now
// beyond what the stream holds (0 when it holds enough); `total_amount`: the bytes the device
// takes this time.
using AudioStreamCallback = void (*)(void* user_data, AudioStream& stream,
                                     int additional_amount, int total_amount);

class AudioStream {
public:
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;
    // SDL_DestroyAudioStream: closes the device; no callback runs after it returns.
    ~AudioStream();

    const AudioSpec& spec() const { return spec_; }

    // SDL_PutAudioStreamData: appends `length` bytes in the stream's format.
    SdlResult<void> put(const void* data, int length);
    // SDL_GetAudioStreamData: takes up to `length` bytes, oldest first; gives the count taken.
    int get(void* data, int length);
    // SDL_GetAudioStreamAvailable: the bytes held.
    int available();
    // SDL_ClearAudioStream: drops what is held.
    void clear();
    // Room for `length` bytes held at once, made now, so that a callback that never puts more
    // never allocates on the device's thread.
    void reserve(int length);

    // SDL_LockAudioStream and SDL_UnlockAudioStream; recursive, so a callback may put and get.
    // The stream is BasicLockable: std::lock_guard<AudioStream> holds it for a scope.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    // SDL_ResumeAudioStreamDevice and SDL_PauseAudioStreamDevice: a device stream opens paused.
    // Not while holding the stream's lock: they wait for the device, which may be waiting for it.
    SdlResult<void> resumeDevice();
    SdlResult<void> pauseDevice();

private:
    friend SdlResult<std::unique_ptr<AudioStream>> openAudioDeviceStream(
        AudioDeviceId, const AudioSpec&, AudioStreamCallback, void*);
    AudioStream() = default;
    static void deviceCallback(void* self, std::uint8_t* out, int length);
    int takeLocked(std::uint8_t* out, int length);
    void growLocked(std::size_t size);

    AudioSpec spec_;
    std::uint32_t device_ = 0;
    AudioStreamCallback callback_ = nullptr;
    void* user_data_ = nullptr;
    std::recursive_mutex mutex_;
    std::vector<std::uint8_t> ring_;  // a ring of bytes; grows only when a put doesn't fit
    std::size_t head_ = 0;             // oldest byte
    std::size_t held_ = 0;
};

// SDL_OpenAudioDeviceStream: opens `device` (only the default playback device) paused, with a
// stream in `spec` that `callback` feeds; SDL converts to what the hardware takes.
SdlResult<std::unique_ptr<AudioStream>> openAudioDeviceStream(AudioDeviceId device,
                                                              const AudioSpec& spec,
                                                              AudioStreamCallback callback,
                                                              void* user_data);

}  // namespace platform

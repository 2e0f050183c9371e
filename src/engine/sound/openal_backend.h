// The OpenAL Soft backend: every voice is an OpenAL source, samples become 16-bit OpenAL buffers
// shared between voices through a cache keyed by the bytes' hash, and the mix is rendered through
// the loopback device into the engine's own audio stream. OpenAL Soft serialises its own calls
// against the rendering; the engine adds no lock but the stream's around an output-mode reset.
// Extensions are asked for at run time and used only when present.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/result.h"
#include "engine/sound/backend.h"
#include "engine/sound/reverb.h"
#include "formats/wave.h"

namespace engine {

enum class HrtfChoice : std::uint8_t { automatic = 0, on = 1, off = 2 };

struct OpenalSettings {
    std::uint32_t channels = 2;  // the device's; mapped to stereo, quad, 5.1 or 7.1
    std::uint32_t rate = 44100;
    HrtfChoice hrtf = HrtfChoice::automatic;
    bool headphones = false;     // what the automatic choice found
    bool reverb = true;
    bool air_absorption = true;
    float environment_gain = 0.35f;
    float cockpit_gain = 0.5f;
    float low_frequency_gain = 0.5f;
};

struct OpenalVoice {
    Vec3 position;
    Vec3 velocity;
    std::uint64_t sample_key = 0;
    std::uint32_t buffer = 0;
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::uint16_t channels = 0;
    bool has_sample = false;
    std::uint32_t source = 0;
    std::uint32_t volume = 127;
    std::uint32_t pan = 64;
    std::uint32_t loop_count = 1;
    std::uint32_t frequency = 0;
    bool claimed = false;
    std::uint8_t reverb_send = 0;
};

struct OpenalBufferedSound {
    std::uint32_t buffer = 0;
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::uint16_t channels = 0;
    formats::SampleFormat format;
    std::uint32_t loop_count = 1;
    std::uint32_t loop_start = 0;
    std::optional<std::uint32_t> loop_end;
    std::uint32_t start_frame = 0;
    bool in_use = false;
    std::uint32_t source = 0;
};

struct SampleCacheEntry {
    std::uint32_t buffer = 0;
    std::uint32_t rate = 0;
    std::uint32_t length = 0;
    std::uint16_t channels = 0;
    std::uint64_t last_use = 0;
    std::uint32_t users = 0;
};

inline constexpr std::uint32_t openal_voice3d_count = 64;
inline constexpr std::uint64_t openal_cache_budget = 67108864;

// The context's channel layout for a device's channel count: 1, 2 (also any odd count), 4, 6 or 8.
std::uint32_t openalChannelsFor(std::uint32_t device_channels);

class OpenalBackend final : public SoundBackend {
public:
    // OpenAl after logging which call failed (everything made is undone); OutOfMemory.
    static Result<std::unique_ptr<OpenalBackend>> start(const OpenalSettings& settings);
    ~OpenalBackend() override;  // closes OpenAL Soft
    OpenalBackend(const OpenalBackend&) = delete;
    OpenalBackend& operator=(const OpenalBackend&) = delete;

    std::uint32_t channels() const { return channels_; }
    std::uint32_t rate() const { return rate_; }
    bool hrtfOn() const { return hrtf_on_; }
    HrtfChoice hrtfChoice() const { return hrtf_choice_; }
    const ReverbSlot& environmentReverb() const { return environment_; }
    const ReverbSlot& cockpitReverb() const { return cockpit_; }
    const ReverbSlot& lowFrequencySlot() const { return low_frequency_; }
    std::uint8_t preset() const { return preset_; }
    std::uint32_t presetFills() const { return preset_fills_; }

    // Renders `frames` frames in the output's layout (32-bit float, interleaved). Audio thread.
    void render(float* out, std::size_t frames);
    // Switches a stereo output between HRTF and speaker rendering; the caller holds the stream's
    // lock. Logs "OpenAL Soft kept its output mode" when the device refuses.
    void resetAudioOutput(bool headphones);

    // The cache, for tests: buffers by key and their users.
    const std::unordered_map<std::uint64_t, SampleCacheEntry>& cache() const { return cache_; }
    void setCacheBudget(std::uint64_t bytes) { cache_budget_ = bytes; }

    std::uint32_t voice3dCount() const override { return openal_voice3d_count; }
    std::optional<std::uint32_t> claimVoice() override;
    void resetVoice(std::uint32_t voice) override;
    bool loadVoice(std::uint32_t voice, core::ByteSpan sample) override;
    void setVoiceReverb(std::uint32_t voice, std::uint8_t send) override;
    void setReverbPreset(std::uint8_t preset) override;
    void setVoiceVolume(std::uint32_t voice, std::int32_t volume) override;
    std::uint32_t getVoiceVolume(std::uint32_t voice) override;
    void setVoicePan(std::uint32_t voice, std::int32_t pan) override;
    void setVoiceFrequency(std::uint32_t voice, std::uint32_t hz) override;
    void setVoiceLoops(std::uint32_t voice, std::uint32_t count) override;
    void playVoice(std::uint32_t voice) override;
    void pauseVoice(std::uint32_t voice) override;
    void resumeVoice(std::uint32_t voice) override;
    void stopVoice(std::uint32_t voice) override;
    VoiceState voiceState(std::uint32_t voice) override;

    std::optional<std::uint32_t> claimVoice3d() override;
    void releaseVoice3d(std::uint32_t voice) override;
    bool loadVoice3d(std::uint32_t voice, core::ByteSpan sample) override;
    void setVoice3dVolume(std::uint32_t voice, std::int32_t volume) override;
    void setVoice3dFrequency(std::uint32_t voice, std::uint32_t hz) override;
    void setVoice3dLoops(std::uint32_t voice, std::uint32_t count) override;
    void setVoice3dPosition(std::uint32_t voice, Vec3 position) override;
    void setVoice3dDirection(std::uint32_t voice, Vec3 direction) override;
    void setVoice3dVelocity(std::uint32_t voice, Vec3 velocity) override;
    void setVoice3dDistances(std::uint32_t voice, float maximum, float reference) override;
    void setVoice3dCone(std::uint32_t voice, float inner, float outer, std::int32_t outer_volume) override;
    void setVoice3dRadius(std::uint32_t voice, float radius) override;
    void setListenerVelocity(Vec3 velocity) override;
    void playVoice3d(std::uint32_t voice) override;
    void pauseVoice3d(std::uint32_t voice) override;
    void resumeVoice3d(std::uint32_t voice) override;
    void stopVoice3d(std::uint32_t voice) override;
    VoiceState voice3dState(std::uint32_t voice) override;
    std::uint32_t voice3dLength(std::uint32_t voice) override;

    std::optional<std::uint32_t> openBufferedSound(core::ByteSpan sample) override;
    void closeBufferedSound(std::uint32_t sound) override;
    void playBufferedSound(std::uint32_t sound) override;
    void pauseBufferedSound(std::uint32_t sound, bool pause) override;
    VoiceState bufferedSoundState(std::uint32_t sound) override;
    void setBufferedSoundVolume(std::uint32_t sound, std::int32_t volume) override;
    void setBufferedSoundLoops(std::uint32_t sound, std::uint32_t count) override;
    void setBufferedSoundLoop(std::uint32_t sound, std::int32_t start, std::int32_t end) override;
    void setBufferedSoundStart(std::uint32_t sound, std::int32_t offset) override;
    void setBufferedSoundReverb(std::uint32_t sound, std::uint8_t send) override;

private:
    OpenalBackend() = default;
    OpenalVoice* voice(std::uint32_t index);
    OpenalVoice* voice3d(std::uint32_t index);
    OpenalBufferedSound* buffered(std::uint32_t index);
    void makeContextAttributes(int* out, bool headphones) const;
    void setUpVoice3dSource(const OpenalVoice& v);
    void applyVoiceSource(const OpenalVoice& v);
    void applySend(std::uint32_t source, std::uint8_t send);
    void applyPitch(const OpenalVoice& v);
    void dropCacheUse(OpenalVoice& v);
    void clearVoice(OpenalVoice& v, bool claimed);
    void setFrequency(OpenalVoice* v, std::uint32_t hz);
    bool loadSample(OpenalVoice& v, core::ByteSpan sample);
    void evict();
    void playSource(OpenalVoice& v);
    void sendVelocity(OpenalVoice& v);
    bool checkFiniteVector(int kind, float x, float y, float z);
    void makeEffects();
    void close();

    std::array<OpenalVoice, voice_count> voices_{};
    std::array<OpenalVoice, openal_voice3d_count> voices3d_{};
    void* device_ = nullptr;
    void* context_ = nullptr;
    std::array<OpenalBufferedSound, buffered_sound_count> buffered_{};
    std::unordered_map<std::uint64_t, SampleCacheEntry> cache_;
    std::uint64_t use_counter_ = 0;
    std::uint64_t cache_budget_ = openal_cache_budget;
    std::uint32_t rate_ = 44100;
    float environment_gain_ = 0.35f, cockpit_gain_ = 0.5f, low_frequency_gain_ = 0.5f;
    HrtfChoice hrtf_choice_ = HrtfChoice::automatic;
    bool reverb_ = true;
    bool air_absorption_ = true;
    std::optional<std::int32_t> resampler_;
    ReverbSlot environment_, cockpit_, low_frequency_;
    std::uint32_t low_pass_ = 0;
    std::uint32_t channels_ = 2;
    bool hrtf_on_ = false;
    std::uint8_t preset_ = 0;
    std::uint8_t warned_ = 0;
    std::uint32_t preset_fills_ = 0;
    bool has_output_mode_ = false, has_hrtf_ = false, has_limiter_ = false, has_efx_ = false;
    bool has_loop_points_ = false, has_direct_channels_ = false, has_remix_ = false;
    bool has_spatialize_ = false, has_radius_ = false;
};

}  // namespace engine

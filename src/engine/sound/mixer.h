// The software mixer: the sound backend without OpenAL Soft, mixing plain stereo itself. Each
// player decodes its sample a frame at a time from the caller's bytes and is interpolated
// linearly to the output rate; 3D voices get distance, cone, an equal-power pan and a Doppler
// shift of their own. Every operation holds the audio stream's lock, because render() runs on
// the audio thread over the same records; render() itself allocates, logs and locks nothing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/sound/backend.h"
#include "formats/wave.h"

namespace engine {

// The lock around the mixer's records: the audio stream's once it exists, none before.
struct AudioLock {
    void* context = nullptr;
    void (*lock)(void*) = [](void*) {};
    void (*unlock)(void*) = [](void*) {};
};

struct MixerSource {
    formats::SampleFormat format;
    VoiceState state = VoiceState::stopped;
    std::uint32_t frequency = 0;
    std::uint32_t loop_count = 1;
    std::uint32_t loop_counter = 0;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    float a[2] = {0, 0};
    float b[2] = {0, 0};
    float fraction = 0;
    bool finished = false;
    bool mono = false;
};

struct MixerVoice {
    MixerSource source;
    bool has_sample = false;
    std::uint32_t volume = 127;
    std::uint32_t pan = 64;
    bool claimed = false;
};

struct MixerVoice3d {
    Vec3 position;
    Vec3 velocity;
    Vec3 direction{0, 0, 1};
    float reference = 1;
    float maximum = 1000;
    float cone_inner = 360;
    float cone_outer = 360;
    float cone_outer_volume = 127;
    MixerSource source;
    bool has_sample = false;
    std::uint32_t volume = 127;
    bool claimed = false;
};

struct MixerBufferedSound {
    MixerSource source;
    bool has_sample = false;
    std::uint32_t volume = 127;
    std::uint32_t start_frame = 0;
    bool claimed = false;
};

inline constexpr std::uint32_t mixer_voice3d_count = 32;

// The gains of a 3D voice at its place, and its Doppler factor; pure, for the mixer and tests.
struct Voice3dMix {
    float left = 0, right = 0, doppler = 1;
};
Voice3dMix mixVoice3d(const MixerVoice3d& voice);

class SoftwareMixer final : public SoundBackend {
public:
    explicit SoftwareMixer(std::uint32_t rate);

    void setLock(AudioLock lock) { lock_ = lock; }
    std::uint32_t rate() const { return rate_; }

    // Adds every playing player into `out`, `frames` interleaved stereo frames that the caller
    // zeroed; called with the stream's lock held (the audio thread's render holds it).
    void render(float* out, std::size_t frames);

    std::uint32_t voice3dCount() const override { return mixer_voice3d_count; }
    std::optional<std::uint32_t> claimVoice() override;
    void resetVoice(std::uint32_t voice) override;
    bool loadVoice(std::uint32_t voice, core::ByteSpan sample) override;
    void setVoiceReverb(std::uint32_t, std::uint8_t) override {}
    void setReverbPreset(std::uint8_t) override {}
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
    void setVoice3dRadius(std::uint32_t, float) override {}
    void setListenerVelocity(Vec3) override {}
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
    void setBufferedSoundReverb(std::uint32_t, std::uint8_t) override {}

private:
    class Guard;
    MixerVoice* voice(std::uint32_t index);
    MixerVoice3d* voice3d(std::uint32_t index);
    MixerBufferedSound* buffered(std::uint32_t index);

    std::array<MixerVoice3d, mixer_voice3d_count> voices3d_{};
    AudioLock lock_;
    std::array<MixerVoice, voice_count> voices_{};
    std::array<MixerBufferedSound, buffered_sound_count> buffered_{};
    std::uint32_t rate_;
};

}  // namespace engine

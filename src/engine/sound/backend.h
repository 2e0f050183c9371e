// The sound backend: the one interface through which everything audible plays. Three kinds of
// players: 2D voices (volume and pan), 3D voices (positioned relative to the listener) and
// buffered sounds (one long sample with loop points). Two implementations: OpenAL Soft through
// its loopback device, and the software mixer. All operations run on the main thread.
//
// Indices are checked against the kind's count, and a voice that no claim gave is ignored (a
// query answers as for an empty player); debug builds assert, since callers pass only claimed
// indices. A sample's bytes are whole RIFF/WAVE images; the mixer decodes from them while it
// plays, so the caller keeps them alive and unchanged until the player is reset, released,
// loaded again or closed.
#pragma once
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

enum class VoiceState : std::uint32_t { stopped = 2, playing = 4, paused = 8 };

inline constexpr std::uint32_t voice_count = 32;
inline constexpr std::uint32_t buffered_sound_count = 4;

class SoundBackend {
public:
    virtual ~SoundBackend() = default;

    virtual std::uint32_t voice3dCount() const = 0;

    // 2D voices.
    virtual std::optional<std::uint32_t> claimVoice() = 0;
    virtual void resetVoice(std::uint32_t voice) = 0;
    virtual bool loadVoice(std::uint32_t voice, core::ByteSpan sample) = 0;
    virtual void setVoiceReverb(std::uint32_t voice, std::uint8_t send) = 0;
    virtual void setReverbPreset(std::uint8_t preset) = 0;
    virtual void setVoiceVolume(std::uint32_t voice, std::int32_t volume) = 0;
    virtual std::uint32_t getVoiceVolume(std::uint32_t voice) = 0;
    virtual void setVoicePan(std::uint32_t voice, std::int32_t pan) = 0;
    virtual void setVoiceFrequency(std::uint32_t voice, std::uint32_t hz) = 0;
    virtual void setVoiceLoops(std::uint32_t voice, std::uint32_t count) = 0;
    virtual void playVoice(std::uint32_t voice) = 0;
    virtual void pauseVoice(std::uint32_t voice) = 0;
    virtual void resumeVoice(std::uint32_t voice) = 0;
    virtual void stopVoice(std::uint32_t voice) = 0;
    virtual VoiceState voiceState(std::uint32_t voice) = 0;

    // 3D voices.
    virtual std::optional<std::uint32_t> claimVoice3d() = 0;
    virtual void releaseVoice3d(std::uint32_t voice) = 0;
    virtual bool loadVoice3d(std::uint32_t voice, core::ByteSpan sample) = 0;
    virtual void setVoice3dVolume(std::uint32_t voice, std::int32_t volume) = 0;
    virtual void setVoice3dFrequency(std::uint32_t voice, std::uint32_t hz) = 0;
    virtual void setVoice3dLoops(std::uint32_t voice, std::uint32_t count) = 0;
    virtual void setVoice3dPosition(std::uint32_t voice, Vec3 position) = 0;
    virtual void setVoice3dDirection(std::uint32_t voice, Vec3 direction) = 0;
    virtual void setVoice3dVelocity(std::uint32_t voice, Vec3 velocity) = 0;
    virtual void setVoice3dDistances(std::uint32_t voice, float maximum, float reference) = 0;
    virtual void setVoice3dCone(std::uint32_t voice, float inner, float outer, std::int32_t outer_volume) = 0;
    virtual void setVoice3dRadius(std::uint32_t voice, float radius) = 0;
    virtual void setListenerVelocity(Vec3 velocity) = 0;
    virtual void playVoice3d(std::uint32_t voice) = 0;
    virtual void pauseVoice3d(std::uint32_t voice) = 0;
    virtual void resumeVoice3d(std::uint32_t voice) = 0;
    virtual void stopVoice3d(std::uint32_t voice) = 0;
    virtual VoiceState voice3dState(std::uint32_t voice) = 0;
    virtual std::uint32_t voice3dLength(std::uint32_t voice) = 0;

    // Buffered sounds.
    virtual std::optional<std::uint32_t> openBufferedSound(core::ByteSpan sample) = 0;
    virtual void closeBufferedSound(std::uint32_t sound) = 0;
    virtual void playBufferedSound(std::uint32_t sound) = 0;
    virtual void pauseBufferedSound(std::uint32_t sound, bool pause) = 0;
    virtual VoiceState bufferedSoundState(std::uint32_t sound) = 0;
    virtual void setBufferedSoundVolume(std::uint32_t sound, std::int32_t volume) = 0;
    virtual void setBufferedSoundLoops(std::uint32_t sound, std::uint32_t count) = 0;
    virtual void setBufferedSoundLoop(std::uint32_t sound, std::int32_t start, std::int32_t end) = 0;
    virtual void setBufferedSoundStart(std::uint32_t sound, std::int32_t offset) = 0;
    virtual void setBufferedSoundReverb(std::uint32_t sound, std::uint8_t send) = 0;
};

// Volumes and pans are clamped to 0..127.
inline std::uint32_t clampLevel(std::int32_t value) {
    return static_cast<std::uint32_t>(value < 0 ? 0 : value > 127 ? 127 : value);
}

}  // namespace engine

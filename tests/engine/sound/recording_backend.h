// A sound backend that plays nothing and records what it is asked: the 3D voices' settings, the
// music's buffered sound, and each call's name in order, so the sound system's choices can be read back.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/sound/backend.h"

namespace sound_test {

struct Voice3dRecord {
    bool loaded = false;
    engine::VoiceState state = engine::VoiceState::stopped;
    std::int32_t volume = 0;
    std::uint32_t frequency = 0;
    std::uint32_t loops = 1;
    engine::Vec3 position, direction, velocity;
    float maximum = 0, reference = 0, radius = 0;
    float cone_inner = 0, cone_outer = 0;
    std::int32_t cone_outer_volume = 0;
    std::uint32_t length = 22050;  // frames
};

struct Voice2dRecord {
    engine::VoiceState state = engine::VoiceState::stopped;
    std::int32_t volume = 0, pan = 64;
    std::uint8_t reverb = 0;
    std::uint32_t loops = 1, frequency = 0;
};

class RecordingBackend final : public engine::SoundBackend {
public:
    explicit RecordingBackend(std::uint32_t voices3d = 24, std::uint32_t voices = 8) : limit3d_(voices3d), limit_(voices) {}

    std::vector<Voice3dRecord> v3;
    std::vector<Voice2dRecord> v2;
    std::vector<std::string> calls;
    engine::Vec3 listener_velocity;
    bool refuse_images = false;
    // The one buffered sound a test sets as open: its state and its last volume.
    engine::VoiceState buffered_state = engine::VoiceState::stopped;
    std::int32_t buffered_volume = -1;

    std::uint32_t voice3dCount() const override { return limit3d_; }
    std::optional<std::uint32_t> claimVoice() override {
        if (v2.size() >= limit_) return std::nullopt;
        v2.emplace_back();
        return static_cast<std::uint32_t>(v2.size() - 1);
    }
    void resetVoice(std::uint32_t v) override { v2[v].state = engine::VoiceState::stopped; }
    bool loadVoice(std::uint32_t, core::ByteSpan) override { return !refuse_images; }
    void setVoiceReverb(std::uint32_t v, std::uint8_t send) override { v2[v].reverb = send; }
    void setReverbPreset(std::uint8_t) override {}
    void setVoiceVolume(std::uint32_t v, std::int32_t volume) override { v2[v].volume = volume; }
    std::uint32_t getVoiceVolume(std::uint32_t v) override { return static_cast<std::uint32_t>(v2[v].volume); }
    void setVoicePan(std::uint32_t v, std::int32_t pan) override { v2[v].pan = pan; }
    void setVoiceFrequency(std::uint32_t v, std::uint32_t hz) override { v2[v].frequency = hz; }
    void setVoiceLoops(std::uint32_t v, std::uint32_t count) override { v2[v].loops = count; }
    void playVoice(std::uint32_t v) override {
        calls.push_back("playVoice " + std::to_string(v));
        v2[v].state = engine::VoiceState::playing;
    }
    void pauseVoice(std::uint32_t v) override { v2[v].state = engine::VoiceState::paused; }
    void resumeVoice(std::uint32_t v) override { v2[v].state = engine::VoiceState::playing; }
    void stopVoice(std::uint32_t v) override {
        calls.push_back("stopVoice " + std::to_string(v));
        v2[v].state = engine::VoiceState::stopped;
    }
    engine::VoiceState voiceState(std::uint32_t v) override { return v2[v].state; }

    std::optional<std::uint32_t> claimVoice3d() override {
        if (v3.size() >= limit3d_) return std::nullopt;
        v3.emplace_back();
        return static_cast<std::uint32_t>(v3.size() - 1);
    }
    void releaseVoice3d(std::uint32_t) override {}
    bool loadVoice3d(std::uint32_t v, core::ByteSpan) override {
        if (refuse_images) return false;
        v3[v].loaded = true;
        return true;
    }
    void setVoice3dVolume(std::uint32_t v, std::int32_t volume) override { v3[v].volume = volume; }
    void setVoice3dFrequency(std::uint32_t v, std::uint32_t hz) override { v3[v].frequency = hz; }
    void setVoice3dLoops(std::uint32_t v, std::uint32_t count) override { v3[v].loops = count; }
    void setVoice3dPosition(std::uint32_t v, engine::Vec3 p) override { v3[v].position = p; }
    void setVoice3dDirection(std::uint32_t v, engine::Vec3 d) override { v3[v].direction = d; }
    void setVoice3dVelocity(std::uint32_t v, engine::Vec3 velocity) override { v3[v].velocity = velocity; }
    void setVoice3dDistances(std::uint32_t v, float maximum, float reference) override {
        v3[v].maximum = maximum;
        v3[v].reference = reference;
    }
    void setVoice3dCone(std::uint32_t v, float inner, float outer, std::int32_t outer_volume) override {
        v3[v].cone_inner = inner;
        v3[v].cone_outer = outer;
        v3[v].cone_outer_volume = outer_volume;
    }
    void setVoice3dRadius(std::uint32_t v, float radius) override { v3[v].radius = radius; }
    void setListenerVelocity(engine::Vec3 velocity) override { listener_velocity = velocity; }
    void playVoice3d(std::uint32_t v) override {
        calls.push_back("playVoice3d " + std::to_string(v));
        v3[v].state = engine::VoiceState::playing;
    }
    void pauseVoice3d(std::uint32_t v) override { v3[v].state = engine::VoiceState::paused; }
    void resumeVoice3d(std::uint32_t v) override { v3[v].state = engine::VoiceState::playing; }
    void stopVoice3d(std::uint32_t v) override {
        calls.push_back("stopVoice3d " + std::to_string(v));
        v3[v].state = engine::VoiceState::stopped;
    }
    engine::VoiceState voice3dState(std::uint32_t v) override { return v3[v].state; }
    std::uint32_t voice3dLength(std::uint32_t v) override { return v3[v].length; }

    std::optional<std::uint32_t> openBufferedSound(core::ByteSpan) override { return std::nullopt; }
    void closeBufferedSound(std::uint32_t) override {}
    void playBufferedSound(std::uint32_t) override {}
    void pauseBufferedSound(std::uint32_t, bool pause) override {
        if (buffered_state != engine::VoiceState::stopped)
            buffered_state = pause ? engine::VoiceState::paused : engine::VoiceState::playing;
    }
    engine::VoiceState bufferedSoundState(std::uint32_t) override { return buffered_state; }
    void setBufferedSoundVolume(std::uint32_t, std::int32_t volume) override { buffered_volume = volume; }
    void setBufferedSoundLoops(std::uint32_t, std::uint32_t) override {}
    void setBufferedSoundLoop(std::uint32_t, std::int32_t, std::int32_t) override {}
    void setBufferedSoundStart(std::uint32_t, std::int32_t) override {}
    void setBufferedSoundReverb(std::uint32_t, std::uint8_t) override {}

    std::size_t count(const std::string& call) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }

private:
    std::uint32_t limit3d_, limit_;
};

}  // namespace sound_test

#include "engine/sound/mixer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {
namespace {

constexpr float doppler_limit = 0.17165f;  // half the mixer's speed of sound
constexpr float speed_of_sound = 0.3433f;

void nextSourceFrame(MixerSource& s, float out[2]) {
    out[0] = out[1] = 0;
    if (s.finished) return;
    if (s.format.cursor >= s.loop_end) {
        ++s.loop_counter;
        // A count of 0 wraps to the largest value and never ends.
        if (s.loop_count - 1 < s.loop_counter) {
            s.finished = true;
            return;
        }
        formats::seekSampleFrame(s.format, std::min(s.loop_start, s.format.total_frames));
    }
    const formats::SampleFrame f = formats::decodeSampleBlock(s.format);
    if (!f.ok) {
        s.finished = true;
        return;
    }
    int left = f.left, right = f.right;
    if (s.mono) left = right = (left + right) / 2;
    out[0] = static_cast<float>(left) / 32768.0f;
    out[1] = static_cast<float>(right) / 32768.0f;
}

void startSource(MixerSource& s, std::uint32_t start_frame) {
    formats::seekSampleFrame(s.format, start_frame);
    s.loop_counter = 0;
    s.finished = false;
    s.fraction = 0;
    nextSourceFrame(s, s.a);
    nextSourceFrame(s, s.b);
    s.state = VoiceState::playing;
}

void mixSource(MixerSource& s, float* out, std::size_t frames, float gain_left, float gain_right, float step) {
    for (std::size_t k = 0; k < frames; ++k) {
        if (s.finished && s.fraction >= 1) {
            s.state = VoiceState::stopped;
            return;
        }
        out[2 * k] += (s.a[0] + (s.b[0] - s.a[0]) * s.fraction) * gain_left;
        out[2 * k + 1] += (s.a[1] + (s.b[1] - s.a[1]) * s.fraction) * gain_right;
        s.fraction += step;
        while (s.fraction >= 1 && !s.finished) {
            s.fraction -= 1;
            s.a[0] = s.b[0];
            s.a[1] = s.b[1];
            nextSourceFrame(s, s.b);
        }
    }
}

Result<MixerSource> sourceFor(core::ByteSpan sample, bool mono) {
    OBR_TRY(formats::WaveInfo info, formats::parseWave(sample));
    OBR_TRY(formats::SampleFormat format, formats::describeSampleFormat(info));
    MixerSource s;
    s.format = format;
    s.frequency = info.sample_rate;
    s.loop_end = format.total_frames;
    s.mono = mono;
    return s;
}

float length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// What every kind of player does alike; a null player is an index no claim gave.
template <typename Player>
void setVolumeOf(Player* p, std::int32_t volume) {
    if (p) p->volume = clampLevel(volume);
}
template <typename Player>
void setFrequencyOf(Player* p, std::uint32_t hz) {
    if (p && p->has_sample) p->source.frequency = hz;
}
template <typename Player>
void setLoopsOf(Player* p, std::uint32_t count) {
    if (p && p->has_sample) p->source.loop_count = count;
}
template <typename Player>
void changeState(Player* p, VoiceState from, VoiceState to) {
    if (p && p->has_sample && p->source.state == from) p->source.state = to;
}
template <typename Player>
void stopPlayer(Player* p) {
    if (p && p->has_sample) p->source.state = VoiceState::stopped;
}
template <typename Player>
VoiceState stateOfPlayer(const Player* p) {
    return p && p->has_sample ? p->source.state : VoiceState::stopped;
}

}  // namespace

Voice3dMix mixVoice3d(const MixerVoice3d& v) {
    const float d = length(v.position);
    const float dmax = std::isnan(v.reference) ? v.maximum : std::max(v.maximum, v.reference);
    const float dc = std::clamp(d, v.reference, dmax);
    const float distance_gain = dc > 0 ? v.reference / dc : 1.0f;
    float cone = 1;
    const float dir_length = length(v.direction);
    if (v.cone_inner < 360 && d != 0 && dir_length != 0) {
        const float cosine = -(v.direction.x * v.position.x + v.direction.y * v.position.y +
                               v.direction.z * v.position.z) / (d * dir_length);
        const float alpha = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 57.29578f;
        const float hi = v.cone_inner / 2, ho = std::max(v.cone_outer / 2, hi);
        const float g0 = v.cone_outer_volume / 127.0f;
        cone = alpha <= hi ? 1 : alpha >= ho ? g0 : 1 + (alpha - hi) * (g0 - 1) / (ho - hi);
    }
    const float g = std::clamp(static_cast<float>(v.volume) / 127.0f * distance_gain * cone, 0.0f, 1.0f);
    const float theta = d != 0 ? (v.position.x / d + 1) * 0.78539816f : 0.78539816f;
    Voice3dMix out{g * std::cos(theta), g * std::sin(theta), 1};
    if (d != 0) {
        const float r = (v.velocity.x * v.position.x + v.velocity.y * v.position.y + v.velocity.z * v.position.z) / d;
        out.doppler = speed_of_sound / (std::clamp(r, -doppler_limit, doppler_limit) + speed_of_sound);
    }
    return out;
}

class SoftwareMixer::Guard {
public:
    explicit Guard(const AudioLock& l) : l_(l) { l_.lock(l_.context); }
    ~Guard() { l_.unlock(l_.context); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    const AudioLock& l_;
};

SoftwareMixer::SoftwareMixer(std::uint32_t rate) : rate_(rate) {}

MixerVoice* SoftwareMixer::voice(std::uint32_t index) {
    const bool known = index < voices_.size() && voices_[index].claimed;
    assert(known);
    return known ? &voices_[index] : nullptr;
}

MixerVoice3d* SoftwareMixer::voice3d(std::uint32_t index) {
    const bool known = index < voices3d_.size() && voices3d_[index].claimed;
    assert(known);
    return known ? &voices3d_[index] : nullptr;
}

MixerBufferedSound* SoftwareMixer::buffered(std::uint32_t index) {
    assert(index < buffered_.size());
    return index < buffered_.size() ? &buffered_[index] : nullptr;
}

// --- 2D voices

std::optional<std::uint32_t> SoftwareMixer::claimVoice() {
    Guard g(lock_);
    for (std::uint32_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].claimed) continue;
        voices_[i] = MixerVoice{};
        voices_[i].claimed = true;
        return i;
    }
    return std::nullopt;
}

void SoftwareMixer::resetVoice(std::uint32_t index) {
    Guard g(lock_);
    if (MixerVoice* v = voice(index)) {
        *v = MixerVoice{};
        v->claimed = true;
    }
}

bool SoftwareMixer::loadVoice(std::uint32_t index, core::ByteSpan sample) {
    Guard g(lock_);
    MixerVoice* v = voice(index);
    if (v == nullptr) return false;
    auto source = sourceFor(sample, false);
    if (!source) return false;
    v->source = *source;
    v->has_sample = true;
    return true;
}

void SoftwareMixer::setVoiceVolume(std::uint32_t index, std::int32_t volume) {
    Guard g(lock_);
    setVolumeOf(voice(index), volume);
}

std::uint32_t SoftwareMixer::getVoiceVolume(std::uint32_t index) {
    Guard g(lock_);
    const MixerVoice* v = voice(index);
    return v ? v->volume : 0;
}

void SoftwareMixer::setVoicePan(std::uint32_t index, std::int32_t pan) {
    Guard g(lock_);
    if (MixerVoice* v = voice(index)) v->pan = clampLevel(pan);
}

void SoftwareMixer::setVoiceFrequency(std::uint32_t index, std::uint32_t hz) {
    Guard g(lock_);
    setFrequencyOf(voice(index), hz);
}

void SoftwareMixer::setVoiceLoops(std::uint32_t index, std::uint32_t count) {
    Guard g(lock_);
    setLoopsOf(voice(index), count);
}

void SoftwareMixer::playVoice(std::uint32_t index) {
    Guard g(lock_);
    MixerVoice* v = voice(index);
    if (v && v->has_sample) startSource(v->source, 0);
}

void SoftwareMixer::pauseVoice(std::uint32_t index) {
    Guard g(lock_);
    changeState(voice(index), VoiceState::playing, VoiceState::paused);
}

void SoftwareMixer::resumeVoice(std::uint32_t index) {
    Guard g(lock_);
    changeState(voice(index), VoiceState::paused, VoiceState::playing);
}

void SoftwareMixer::stopVoice(std::uint32_t index) {
    Guard g(lock_);
    stopPlayer(voice(index));
}

VoiceState SoftwareMixer::voiceState(std::uint32_t index) {
    Guard g(lock_);
    return stateOfPlayer(voice(index));
}

// --- 3D voices

std::optional<std::uint32_t> SoftwareMixer::claimVoice3d() {
    Guard g(lock_);
    for (std::uint32_t i = 0; i < voices3d_.size(); ++i) {
        if (voices3d_[i].claimed) continue;
        voices3d_[i] = MixerVoice3d{};
        voices3d_[i].claimed = true;
        return i;
    }
    return std::nullopt;
}

void SoftwareMixer::releaseVoice3d(std::uint32_t index) {
    Guard g(lock_);
    if (MixerVoice3d* v = voice3d(index)) *v = MixerVoice3d{};
}

bool SoftwareMixer::loadVoice3d(std::uint32_t index, core::ByteSpan sample) {
    Guard g(lock_);
    MixerVoice3d* v = voice3d(index);
    if (v == nullptr) return false;
    auto source = sourceFor(sample, true);
    if (!source) return false;
    v->source = *source;
    v->has_sample = true;
    return true;
}

void SoftwareMixer::setVoice3dVolume(std::uint32_t index, std::int32_t volume) {
    Guard g(lock_);
    setVolumeOf(voice3d(index), volume);
}

void SoftwareMixer::setVoice3dFrequency(std::uint32_t index, std::uint32_t hz) {
    Guard g(lock_);
    setFrequencyOf(voice3d(index), hz);
}

void SoftwareMixer::setVoice3dLoops(std::uint32_t index, std::uint32_t count) {
    Guard g(lock_);
    setLoopsOf(voice3d(index), count);
}

void SoftwareMixer::setVoice3dPosition(std::uint32_t index, Vec3 position) {
    Guard g(lock_);
    if (MixerVoice3d* v = voice3d(index)) v->position = position;
}

void SoftwareMixer::setVoice3dDirection(std::uint32_t index, Vec3 direction) {
    Guard g(lock_);
    if (MixerVoice3d* v = voice3d(index)) v->direction = direction;
}

void SoftwareMixer::setVoice3dVelocity(std::uint32_t index, Vec3 velocity) {
    Guard g(lock_);
    if (MixerVoice3d* v = voice3d(index)) v->velocity = velocity;
}

void SoftwareMixer::setVoice3dDistances(std::uint32_t index, float maximum, float reference) {
    Guard g(lock_);
    if (MixerVoice3d* v = voice3d(index)) {
        v->maximum = maximum;
        v->reference = reference;
    }
}

void SoftwareMixer::setVoice3dCone(std::uint32_t index, float inner, float outer, std::int32_t outer_volume) {
    Guard g(lock_);
    if (MixerVoice3d* v = voice3d(index)) {
        v->cone_inner = inner;
        v->cone_outer = outer;
        v->cone_outer_volume = static_cast<float>(clampLevel(outer_volume));
    }
}

void SoftwareMixer::playVoice3d(std::uint32_t index) {
    Guard g(lock_);
    MixerVoice3d* v = voice3d(index);
    if (v && v->has_sample) startSource(v->source, 0);
}

void SoftwareMixer::pauseVoice3d(std::uint32_t index) {
    Guard g(lock_);
    changeState(voice3d(index), VoiceState::playing, VoiceState::paused);
}

void SoftwareMixer::resumeVoice3d(std::uint32_t index) {
    Guard g(lock_);
    changeState(voice3d(index), VoiceState::paused, VoiceState::playing);
}

void SoftwareMixer::stopVoice3d(std::uint32_t index) {
    Guard g(lock_);
    stopPlayer(voice3d(index));
}

VoiceState SoftwareMixer::voice3dState(std::uint32_t index) {
    Guard g(lock_);
    return stateOfPlayer(voice3d(index));
}

std::uint32_t SoftwareMixer::voice3dLength(std::uint32_t index) {
    Guard g(lock_);
    const MixerVoice3d* v = voice3d(index);
    return v && v->has_sample ? v->source.format.total_frames : 0;
}

// --- buffered sounds

std::optional<std::uint32_t> SoftwareMixer::openBufferedSound(core::ByteSpan sample) {
    Guard g(lock_);
    auto source = sourceFor(sample, false);
    if (!source) return std::nullopt;
    for (std::uint32_t i = 0; i < buffered_.size(); ++i) {
        if (buffered_[i].claimed) continue;
        buffered_[i] = MixerBufferedSound{};
        buffered_[i].claimed = true;
        buffered_[i].source = *source;
        buffered_[i].has_sample = true;
        return i;
    }
    return std::nullopt;
}

void SoftwareMixer::closeBufferedSound(std::uint32_t index) {
    Guard g(lock_);
    if (MixerBufferedSound* b = buffered(index)) *b = MixerBufferedSound{};
}

void SoftwareMixer::playBufferedSound(std::uint32_t index) {
    Guard g(lock_);
    MixerBufferedSound* b = buffered(index);
    if (b && b->has_sample) startSource(b->source, std::min(b->start_frame, b->source.format.total_frames));
}

void SoftwareMixer::pauseBufferedSound(std::uint32_t index, bool pause) {
    Guard g(lock_);
    MixerBufferedSound* b = buffered(index);
    if (pause) changeState(b, VoiceState::playing, VoiceState::paused);
    else changeState(b, VoiceState::paused, VoiceState::playing);
}

VoiceState SoftwareMixer::bufferedSoundState(std::uint32_t index) {
    Guard g(lock_);
    return stateOfPlayer(buffered(index));
}

void SoftwareMixer::setBufferedSoundVolume(std::uint32_t index, std::int32_t volume) {
    Guard g(lock_);
    setVolumeOf(buffered(index), volume);
}

void SoftwareMixer::setBufferedSoundLoops(std::uint32_t index, std::uint32_t count) {
    Guard g(lock_);
    setLoopsOf(buffered(index), count);
}

void SoftwareMixer::setBufferedSoundLoop(std::uint32_t index, std::int32_t start, std::int32_t end) {
    Guard g(lock_);
    MixerBufferedSound* b = buffered(index);
    if (!b || !b->has_sample) return;
    const formats::SampleFormat& f = b->source.format;
    b->source.loop_start = formats::framesOfByteOffset(f, static_cast<std::uint32_t>(std::max(start, 0)));
    b->source.loop_end = end < 0 ? f.total_frames : formats::framesOfByteOffset(f, static_cast<std::uint32_t>(end));
}

void SoftwareMixer::setBufferedSoundStart(std::uint32_t index, std::int32_t offset) {
    Guard g(lock_);
    MixerBufferedSound* b = buffered(index);
    if (b && b->has_sample && offset >= 0)
        b->start_frame = formats::framesOfByteOffset(b->source.format, static_cast<std::uint32_t>(offset));
}

// --- the audio thread

void SoftwareMixer::render(float* out, std::size_t frames) {
    const float rate = static_cast<float>(rate_);
    for (MixerVoice& v : voices_) {
        if (!v.claimed || !v.has_sample || v.source.state != VoiceState::playing) continue;
        const float g = static_cast<float>(v.volume) / 127.0f;
        const float pan = static_cast<float>(v.pan);
        mixSource(v.source, out, frames, g * std::min((127 - pan) / 63, 1.0f), g * std::min(pan / 64, 1.0f),
                  static_cast<float>(v.source.frequency) / rate);
    }
    for (MixerVoice3d& v : voices3d_) {
        if (!v.claimed || !v.has_sample || v.source.state != VoiceState::playing) continue;
        const Voice3dMix m = mixVoice3d(v);
        mixSource(v.source, out, frames, m.left, m.right, static_cast<float>(v.source.frequency) * m.doppler / rate);
    }
    for (MixerBufferedSound& b : buffered_) {
        if (!b.claimed || !b.has_sample || b.source.state != VoiceState::playing) continue;
        const float g = static_cast<float>(b.volume) / 127.0f;
        mixSource(b.source, out, frames, g, g, static_cast<float>(b.source.frequency) / rate);
    }
}

}  // namespace engine

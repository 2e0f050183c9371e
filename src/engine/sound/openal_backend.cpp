#include "engine/sound/openal_backend.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <new>
#include <vector>

#include "core/log.h"
#include "core/wyhash.h"

// Newer OpenAL Soft's output modes and channel remixing; asked for at run time.
#ifndef ALC_OUTPUT_MODE_SOFT
#define ALC_OUTPUT_MODE_SOFT 0x19AC
#define ALC_ANY_SOFT 0x19AD
#define ALC_STEREO_UHJ_SOFT 0x19AF
#define ALC_STEREO_HRTF_SOFT 0x19B2
#endif
#ifndef AL_REMIX_UNMATCHED_SOFT
#define AL_REMIX_UNMATCHED_SOFT 0x0002
#endif

namespace engine {
namespace {

constexpr float radial_limit = 0.17165f;    // of the velocity × 10, the speed of sound's half
constexpr float listener_limit = 0.017165f;
constexpr float half_pi = 1.5707963f;

ALCdevice* asDevice(void* d) { return static_cast<ALCdevice*>(d); }

void logFailed(std::string_view call) { core::logMessage(core::LogLevel::error, "openal", fmt::format("{} failed", call)); }

float gainOf(std::uint32_t volume) { return static_cast<float>(volume) / 127.0f; }

struct DecodedBuffer {
    ALuint buffer = 0;
    std::uint32_t rate = 0, length = 0;
    std::uint16_t channels = 0;
    formats::SampleFormat format;
};

std::optional<DecodedBuffer> makeOpenalBuffer(core::ByteSpan sample) try {
    auto info = formats::parseWave(sample);
    if (!info) return std::nullopt;
    auto format = formats::describeSampleFormat(*info);
    if (!format) return std::nullopt;
    DecodedBuffer out;
    out.format = *format;
    const std::uint16_t channels = info->channels;
    std::vector<std::int16_t> pcm;
    pcm.reserve(std::size_t{format->total_frames} * channels);
    formats::SampleFormat cursor = *format;
    for (formats::SampleFrame f = formats::decodeSampleBlock(cursor); f.ok; f = formats::decodeSampleBlock(cursor)) {
        pcm.push_back(f.left);
        if (channels == 2) pcm.push_back(f.right);
    }
    alGetError();
    alGenBuffers(1, &out.buffer);
    alBufferData(out.buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * 2), static_cast<ALsizei>(info->sample_rate));
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &out.buffer);
        return std::nullopt;
    }
    out.rate = info->sample_rate;
    out.length = static_cast<std::uint32_t>(pcm.size() / channels);
    out.channels = channels;
    return out;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

void applyReverbPreset(const ReverbPreset& preset, ALuint effect) {
    static constexpr ALenum parameters[20] = {
        AL_EAXREVERB_DENSITY, AL_EAXREVERB_DIFFUSION, AL_EAXREVERB_GAIN, AL_EAXREVERB_GAINHF, AL_EAXREVERB_GAINLF,
        AL_EAXREVERB_DECAY_TIME, AL_EAXREVERB_DECAY_HFRATIO, AL_EAXREVERB_DECAY_LFRATIO,
        AL_EAXREVERB_REFLECTIONS_GAIN, AL_EAXREVERB_REFLECTIONS_DELAY, AL_EAXREVERB_LATE_REVERB_GAIN,
        AL_EAXREVERB_LATE_REVERB_DELAY, AL_EAXREVERB_ECHO_TIME, AL_EAXREVERB_ECHO_DEPTH,
        AL_EAXREVERB_MODULATION_TIME, AL_EAXREVERB_MODULATION_DEPTH, AL_EAXREVERB_AIR_ABSORPTION_GAINHF,
        AL_EAXREVERB_HFREFERENCE, AL_EAXREVERB_LFREFERENCE, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR};
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    for (std::size_t i = 0; i < 20; ++i) alEffectf(effect, parameters[i], preset.parameters[i]);
    alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, preset.decay_hf_limit);
}

void setLowFrequencyEffect(ALuint effect) {
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_DEDICATED_LOW_FREQUENCY_EFFECT);
    alEffectf(effect, AL_DEDICATED_GAIN, 1.0f);
}

template <typename Setter>
ReverbSlot createReverbEffect(float gain, Setter fill) {
    ReverbSlot out;
    alGetError();
    alGenEffects(1, &out.effect);
    fill(out.effect);
    alGenAuxiliaryEffectSlots(1, &out.slot);
    alAuxiliaryEffectSloti(out.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(out.effect));
    alAuxiliaryEffectSlotf(out.slot, AL_EFFECTSLOT_GAIN, gain);
    if (alGetError() == AL_NO_ERROR) {
        out.present = true;
        return out;
    }
    core::logMessage(core::LogLevel::warning, "openal", "EFX refused an effect");
    if (out.slot != 0) alDeleteAuxiliaryEffectSlots(1, &out.slot);
    if (out.effect != 0) alDeleteEffects(1, &out.effect);
    return {};
}

// Without output modes, stereo speakers get OpenAL Soft's plain stereo; said once a run.
void noteNoOutputMode() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        core::logMessage(core::LogLevel::info, "openal",
                         "this OpenAL Soft has no output modes, so speakers get its plain stereo");
}

}  // namespace

std::uint32_t openalChannelsFor(std::uint32_t c) {
    if (c >= 8) return 8;
    if (c == 6) return 6;
    if (c == 4) return 4;
    return 2;
}

void OpenalBackend::makeContextAttributes(int* a, bool headphones) const {
    const ALCint layout = channels_ == 8   ? ALC_7POINT1_SOFT
                          : channels_ == 6 ? ALC_5POINT1_SOFT
                          : channels_ == 4 ? ALC_QUAD_SOFT
                                           : ALC_STEREO_SOFT;
    std::size_t n = 0;
    auto put = [&](int key, int value) {
        a[n++] = key;
        a[n++] = value;
    };
    put(ALC_FORMAT_CHANNELS_SOFT, layout);
    put(ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT);
    put(ALC_FREQUENCY, static_cast<int>(rate_));
    if (has_limiter_) put(ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE);
    if (has_hrtf_) put(ALC_HRTF_SOFT, headphones ? ALC_TRUE : ALC_FALSE);
    if (has_output_mode_) {
        const int mode = channels_ != 2 ? ALC_ANY_SOFT : headphones ? ALC_STEREO_HRTF_SOFT : ALC_STEREO_UHJ_SOFT;
        put(ALC_OUTPUT_MODE_SOFT, mode);
    }
    put(ALC_MONO_SOURCES, 128);
    put(ALC_STEREO_SOURCES, 16);
    if (has_efx_) put(ALC_MAX_AUXILIARY_SENDS, 2);
    a[n] = 0;
}

Result<std::unique_ptr<OpenalBackend>> OpenalBackend::start(const OpenalSettings& s) {
    std::unique_ptr<OpenalBackend> b(new (std::nothrow) OpenalBackend());
    if (!b) return Error::OutOfMemory;
    b->channels_ = openalChannelsFor(s.channels);
    b->rate_ = s.rate;
    b->hrtf_choice_ = s.hrtf;
    b->hrtf_on_ = s.hrtf == HrtfChoice::on || (s.hrtf == HrtfChoice::automatic && s.headphones);
    b->reverb_ = s.reverb;
    b->air_absorption_ = s.air_absorption;
    b->environment_gain_ = s.environment_gain;
    b->cockpit_gain_ = s.cockpit_gain;
    b->low_frequency_gain_ = s.low_frequency_gain;

    ALCdevice* device = alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") ? alcLoopbackOpenDeviceSOFT(nullptr) : nullptr;
    if (device == nullptr) {
        logFailed("alcLoopbackOpenDeviceSOFT");
        return Error::OpenAl;
    }
    b->device_ = device;
    b->has_hrtf_ = alcIsExtensionPresent(device, "ALC_SOFT_HRTF");
    b->has_limiter_ = alcIsExtensionPresent(device, "ALC_SOFT_output_limiter");
    b->has_output_mode_ = alcIsExtensionPresent(device, "ALC_SOFT_output_mode");
    b->has_efx_ = alcIsExtensionPresent(device, "ALC_EXT_EFX");
    int attributes[32];
    b->makeContextAttributes(attributes, b->hrtf_on_);
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context == nullptr) {
        logFailed("alcCreateContext");
        b->close();
        return Error::OpenAl;
    }
    b->context_ = context;
    if (!alcMakeContextCurrent(context)) {
        logFailed("alcMakeContextCurrent");
        b->close();
        return Error::OpenAl;
    }
    if (b->channels_ == 2 && !b->hrtf_on_ && !b->has_output_mode_) noteNoOutputMode();
    b->has_loop_points_ = alIsExtensionPresent("AL_SOFT_loop_points");
    b->has_direct_channels_ = alIsExtensionPresent("AL_SOFT_direct_channels");
    b->has_remix_ = alIsExtensionPresent("AL_SOFT_direct_channels_remix");
    b->has_spatialize_ = alIsExtensionPresent("AL_SOFT_source_spatialize");
    b->has_radius_ = alIsExtensionPresent("AL_EXT_SOURCE_RADIUS");

    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(10.0f);
    alSpeedOfSound(343.3f);
    alListener3f(AL_POSITION, 0, 0, 0);
    alListener3f(AL_VELOCITY, 0, 0, 0);
    const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    if (b->has_efx_) alListenerf(AL_METERS_PER_UNIT, 1.0f);
    if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
        const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
        for (ALint i = 0; i < count; ++i) {
            const ALchar* name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
            if (name != nullptr && std::string_view(name) == "23rd order Sinc") {
                b->resampler_ = i;
                break;
            }
        }
    }
    b->makeEffects();

    alGetError();
    for (OpenalVoice& v : b->voices_) alGenSources(1, &v.source);
    for (OpenalVoice& v : b->voices3d_) alGenSources(1, &v.source);
    for (OpenalBufferedSound& s2 : b->buffered_) alGenSources(1, &s2.source);
    if (alGetError() != AL_NO_ERROR) {
        logFailed("alGenSources");
        b->close();
        return Error::OpenAl;
    }
    return b;
}

void OpenalBackend::makeEffects() {
    if (!has_efx_) return;
    environment_ = createReverbEffect(reverb_ ? environment_gain_ : 0.0f,
                                      [](ALuint e) { applyReverbPreset(environment_presets[0], e); });
    cockpit_ = createReverbEffect(reverb_ ? cockpit_gain_ : 0.0f, [](ALuint e) { applyReverbPreset(cockpit_preset, e); });
    if (channels_ < 6) return;
    low_frequency_ = createReverbEffect(low_frequency_gain_, setLowFrequencyEffect);
    if (!low_frequency_.present) return;
    alGetError();
    ALuint filter = 0;
    alGenFilters(1, &filter);
    alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(filter, AL_LOWPASS_GAIN, 1.0f);
    alFilterf(filter, AL_LOWPASS_GAINHF, 0.0f);
    if (alGetError() != AL_NO_ERROR) {
        core::logMessage(core::LogLevel::warning, "openal", "no subwoofer: EFX refused its filter");
        alDeleteAuxiliaryEffectSlots(1, &low_frequency_.slot);
        alDeleteEffects(1, &low_frequency_.effect);
        if (filter != 0) alDeleteFilters(1, &filter);
        low_frequency_ = {};
        return;
    }
    low_pass_ = filter;
}

OpenalBackend::~OpenalBackend() { close(); }

void OpenalBackend::close() {
    if (context_ != nullptr) {
        for (OpenalVoice* list : {voices_.data(), voices3d_.data()}) {
            const std::size_t n = list == voices_.data() ? voices_.size() : voices3d_.size();
            for (std::size_t i = 0; i < n; ++i) {
                if (list[i].source == 0) continue;
                alSourceStop(list[i].source);
                alDeleteSources(1, &list[i].source);
            }
        }
        for (OpenalBufferedSound& s : buffered_) {
            if (s.source == 0) continue;
            alSourceStop(s.source);
            alSourcei(s.source, AL_BUFFER, 0);
            if (s.in_use) alDeleteBuffers(1, &s.buffer);
            alDeleteSources(1, &s.source);
            s = {};
        }
        for (auto& [key, entry] : cache_) alDeleteBuffers(1, &entry.buffer);
        cache_.clear();
        for (ReverbSlot* r : {&environment_, &cockpit_, &low_frequency_}) {
            if (!r->present) continue;
            alDeleteAuxiliaryEffectSlots(1, &r->slot);
            alDeleteEffects(1, &r->effect);
            *r = {};
        }
        if (low_pass_ != 0) alDeleteFilters(1, &low_pass_);
        low_pass_ = 0;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
        context_ = nullptr;
    }
    if (device_ != nullptr) alcCloseDevice(asDevice(device_));
    device_ = nullptr;
}

void OpenalBackend::render(float* out, std::size_t frames) {
    alcRenderSamplesSOFT(asDevice(device_), out, static_cast<ALCsizei>(frames));
}

void OpenalBackend::resetAudioOutput(bool headphones) {
    if (channels_ != 2 || headphones == hrtf_on_) return;
    hrtf_on_ = headphones;
    int attributes[32];
    makeContextAttributes(attributes, headphones);
    if (!has_hrtf_ || !alcResetDeviceSOFT(asDevice(device_), attributes))
        core::logMessage(core::LogLevel::warning, "openal", "OpenAL Soft kept its output mode");
}

// --- players by index

OpenalVoice* OpenalBackend::voice(std::uint32_t index) {
    const bool known = index < voices_.size() && voices_[index].claimed;
    assert(known);
    return known ? &voices_[index] : nullptr;
}

OpenalVoice* OpenalBackend::voice3d(std::uint32_t index) {
    const bool known = index < voices3d_.size() && voices3d_[index].claimed;
    assert(known);
    return known ? &voices3d_[index] : nullptr;
}

OpenalBufferedSound* OpenalBackend::buffered(std::uint32_t index) {
    assert(index < buffered_.size());
    return index < buffered_.size() ? &buffered_[index] : nullptr;
}

// --- samples and the cache

void OpenalBackend::dropCacheUse(OpenalVoice& v) {
    if (!v.has_sample) return;
    auto it = cache_.find(v.sample_key);
    if (it != cache_.end() && it->second.users > 0) --it->second.users;
}

void OpenalBackend::evict() {
    for (;;) {
        std::uint64_t unused = 0;
        auto oldest = cache_.end();
        for (auto it = cache_.begin(); it != cache_.end(); ++it) {
            if (it->second.users != 0) continue;
            unused += std::uint64_t{it->second.length} * it->second.channels * 2;
            if (oldest == cache_.end() || it->second.last_use < oldest->second.last_use) oldest = it;
        }
        if (unused <= cache_budget_ || oldest == cache_.end()) return;
        alDeleteBuffers(1, &oldest->second.buffer);
        cache_.erase(oldest);
    }
}

bool OpenalBackend::loadSample(OpenalVoice& v, core::ByteSpan sample) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    const std::uint64_t key = core::wyhash(sample, 0);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        auto made = makeOpenalBuffer(sample);
        if (!made) return false;
        try {
            cache_.max_load_factor(0.8f);
            it = cache_.emplace(key, SampleCacheEntry{made->buffer, made->rate, made->length, made->channels, 0, 0}).first;
        } catch (const std::bad_alloc&) {
            alDeleteBuffers(1, &made->buffer);
            return false;
        }
    }
    dropCacheUse(v);
    SampleCacheEntry& e = it->second;
    ++e.users;
    e.last_use = ++use_counter_;
    v.sample_key = key;
    v.buffer = e.buffer;
    v.rate = e.rate;
    v.length = e.length;
    v.channels = e.channels;
    v.has_sample = true;
    v.frequency = e.rate;
    evict();
    return true;
}

// --- source settings

void OpenalBackend::applySend(std::uint32_t source, std::uint8_t send) {
    if (!has_efx_) return;
    const std::uint8_t s = send & 3;
    const ReverbSlot& slot = s == 2 ? environment_ : (s == 1 || s == 3) ? cockpit_ : ReverbSlot{};
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, slot.present ? static_cast<ALint>(slot.slot) : AL_EFFECTSLOT_NULL, 0,
               AL_FILTER_NULL);
}

void OpenalBackend::applyPitch(const OpenalVoice& v) {
    if (v.has_sample && v.rate != 0)
        alSourcef(v.source, AL_PITCH, std::max(static_cast<float>(v.frequency) / static_cast<float>(v.rate), 0.001f));
}

void OpenalBackend::applyVoiceSource(const OpenalVoice& v) {
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
    applySend(v.source, v.reverb_send);
    if (has_direct_channels_) {
        const ALint direct = v.channels == 2 ? (has_remix_ ? AL_REMIX_UNMATCHED_SOFT : AL_TRUE) : AL_FALSE;
        alSourcei(v.source, AL_DIRECT_CHANNELS_SOFT, direct);
    }
    if (resampler_) alSourcei(v.source, AL_SOURCE_RESAMPLER_SOFT, *resampler_);
    alSourcef(v.source, AL_GAIN, gainOf(v.volume));
    applyPitch(v);
    const float theta = std::clamp((static_cast<float>(v.pan) - 64.0f) / 64.0f, -1.0f, 1.0f) * half_pi;
    alSource3f(v.source, AL_POSITION, std::sin(theta), 0, -std::cos(theta));
}

void OpenalBackend::setUpVoice3dSource(const OpenalVoice& v) {
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, 1);
    alSourcef(v.source, AL_CONE_INNER_ANGLE, 360);
    alSourcef(v.source, AL_CONE_OUTER_ANGLE, 360);
    if (has_radius_) alSourcef(v.source, AL_SOURCE_RADIUS, 0);
    if (has_spatialize_) alSourcei(v.source, AL_SOURCE_SPATIALIZE_SOFT, AL_TRUE);
    if (has_efx_) {
        alSourcef(v.source, AL_ROOM_ROLLOFF_FACTOR, 1);
        alSourcef(v.source, AL_AIR_ABSORPTION_FACTOR, air_absorption_ ? 1.0f : 0.0f);
        alSource3i(v.source, AL_AUXILIARY_SEND_FILTER,
                   environment_.present ? static_cast<ALint>(environment_.slot) : AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
        if (low_frequency_.present)
            alSource3i(v.source, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(low_frequency_.slot), 1,
                       static_cast<ALint>(low_pass_));
    }
    if (resampler_) alSourcei(v.source, AL_SOURCE_RESAMPLER_SOFT, *resampler_);
    alSourcef(v.source, AL_GAIN, 1);
}

void OpenalBackend::playSource(OpenalVoice& v) {
    if (!v.has_sample) return;
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    if (v.loop_count > 1) {
        alSourcei(v.source, AL_LOOPING, AL_FALSE);
        const std::uint32_t times = std::min<std::uint32_t>(v.loop_count, 64);
        ALuint queue[64];
        std::fill_n(queue, times, v.buffer);
        alSourceQueueBuffers(v.source, static_cast<ALsizei>(times), queue);
    } else {
        alSourcei(v.source, AL_BUFFER, static_cast<ALint>(v.buffer));
        alSourcei(v.source, AL_LOOPING, v.loop_count == 0 ? AL_TRUE : AL_FALSE);
    }
    alSourcePlay(v.source);
}

bool OpenalBackend::checkFiniteVector(int kind, float x, float y, float z) {
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) return true;
    if ((warned_ & (1u << kind)) == 0) {
        warned_ = static_cast<std::uint8_t>(warned_ | (1u << kind));
        static constexpr std::string_view what[4] = {"a 3D sound's position", "a 3D sound's velocity",
                                                     "a 3D sound's direction", "the listener's velocity"};
        core::logMessage(core::LogLevel::warning, "openal",
                         fmt::format("{} isn't a finite number ({}, {}, {}), so OpenAL isn't given it; later ones "
                                     "aren't logged",
                                     what[kind], x, y, z));
    }
    return false;
}

void OpenalBackend::sendVelocity(OpenalVoice& v) {
    float w[3] = {v.velocity.x * 10, v.velocity.y * 10, v.velocity.z * 10};
    const float p[3] = {v.position.x, v.position.y, v.position.z};
    const float d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (d > 0) {
        const float u[3] = {p[0] / d, p[1] / d, p[2] / d};
        const float r = w[0] * u[0] + w[1] * u[1] + w[2] * u[2];
        const float clamped = std::clamp(r, -radial_limit, radial_limit);
        for (int i = 0; i < 3; ++i) w[i] += u[i] * (clamped - r);
    }
    const float x = w[0] / 10 * 1000, y = w[1] / 10 * 1000, z = -w[2] / 10 * 1000;
    if (checkFiniteVector(1, x, y, z)) alSource3f(v.source, AL_VELOCITY, x, y, z);
}

// --- 2D voices

void OpenalBackend::clearVoice(OpenalVoice& v, bool claimed) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    dropCacheUse(v);
    const std::uint32_t source = v.source;
    v = OpenalVoice{};
    v.source = source;
    v.claimed = claimed;
}

std::optional<std::uint32_t> OpenalBackend::claimVoice() {
    for (std::uint32_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].claimed) continue;
        clearVoice(voices_[i], true);
        applyVoiceSource(voices_[i]);
        return i;
    }
    return std::nullopt;
}

void OpenalBackend::resetVoice(std::uint32_t index) {
    if (OpenalVoice* v = voice(index)) {
        clearVoice(*v, true);
        applyVoiceSource(*v);
    }
}

bool OpenalBackend::loadVoice(std::uint32_t index, core::ByteSpan sample) {
    OpenalVoice* v = voice(index);
    if (!v || !loadSample(*v, sample)) return false;
    applyVoiceSource(*v);
    return true;
}

void OpenalBackend::setVoiceReverb(std::uint32_t index, std::uint8_t send) {
    if (OpenalVoice* v = voice(index)) {
        v->reverb_send = send & 3;
        applySend(v->source, v->reverb_send);
    }
}

void OpenalBackend::setReverbPreset(std::uint8_t preset) {
    const std::uint8_t p = preset % 4;
    if (p == preset_) return;
    preset_ = p;
    if (!environment_.present || p > 2) return;
    applyReverbPreset(environment_presets[p], environment_.effect);
    alAuxiliaryEffectSloti(environment_.slot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(environment_.effect));
    ++preset_fills_;
}

namespace {

ALint sourceState(std::uint32_t source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}
void pauseSource(std::uint32_t source) {
    if (sourceState(source) == AL_PLAYING) alSourcePause(source);
}
void resumeSource(std::uint32_t source) {
    if (sourceState(source) == AL_PAUSED) alSourcePlay(source);
}
VoiceState stateOf(std::uint32_t source) {
    const ALint s = sourceState(source);
    return s == AL_PLAYING ? VoiceState::playing : s == AL_PAUSED ? VoiceState::paused : VoiceState::stopped;
}

// What 2D and 3D voices do alike; a null voice is an index no claim gave.
void setVolume(OpenalVoice* v, std::int32_t volume) {
    if (!v) return;
    v->volume = clampLevel(volume);
    alSourcef(v->source, AL_GAIN, gainOf(v->volume));
}
void setLoops(OpenalVoice* v, std::uint32_t count) {
    if (v) v->loop_count = count;
}
void pause(const OpenalVoice* v) {
    if (v) pauseSource(v->source);
}
void resume(const OpenalVoice* v) {
    if (v) resumeSource(v->source);
}
void stop(const OpenalVoice* v) {
    if (v) alSourceStop(v->source);
}
VoiceState stateOf(const OpenalVoice* v) { return v ? stateOf(v->source) : VoiceState::stopped; }

}  // namespace

void OpenalBackend::setFrequency(OpenalVoice* v, std::uint32_t hz) {
    if (!v) return;
    v->frequency = hz;
    applyPitch(*v);
}

void OpenalBackend::setVoiceVolume(std::uint32_t index, std::int32_t volume) { setVolume(voice(index), volume); }

std::uint32_t OpenalBackend::getVoiceVolume(std::uint32_t index) {
    const OpenalVoice* v = voice(index);
    return v ? v->volume : 0;
}

void OpenalBackend::setVoicePan(std::uint32_t index, std::int32_t pan) {
    if (OpenalVoice* v = voice(index)) {
        v->pan = clampLevel(pan);
        const float theta = std::clamp((static_cast<float>(v->pan) - 64.0f) / 64.0f, -1.0f, 1.0f) * half_pi;
        alSource3f(v->source, AL_POSITION, std::sin(theta), 0, -std::cos(theta));
    }
}

void OpenalBackend::setVoiceFrequency(std::uint32_t index, std::uint32_t hz) { setFrequency(voice(index), hz); }
void OpenalBackend::setVoiceLoops(std::uint32_t index, std::uint32_t count) { setLoops(voice(index), count); }

void OpenalBackend::playVoice(std::uint32_t index) {
    if (OpenalVoice* v = voice(index)) playSource(*v);
}

void OpenalBackend::pauseVoice(std::uint32_t index) { pause(voice(index)); }
void OpenalBackend::resumeVoice(std::uint32_t index) { resume(voice(index)); }
void OpenalBackend::stopVoice(std::uint32_t index) { stop(voice(index)); }
VoiceState OpenalBackend::voiceState(std::uint32_t index) { return stateOf(voice(index)); }

// --- 3D voices

std::optional<std::uint32_t> OpenalBackend::claimVoice3d() {
    for (std::uint32_t i = 0; i < voices3d_.size(); ++i) {
        if (voices3d_[i].claimed) continue;
        clearVoice(voices3d_[i], true);
        setUpVoice3dSource(voices3d_[i]);
        return i;
    }
    return std::nullopt;
}

void OpenalBackend::releaseVoice3d(std::uint32_t index) {
    if (OpenalVoice* v = voice3d(index)) clearVoice(*v, false);
}

bool OpenalBackend::loadVoice3d(std::uint32_t index, core::ByteSpan sample) {
    OpenalVoice* v = voice3d(index);
    if (!v || !loadSample(*v, sample)) return false;
    applyPitch(*v);
    return true;
}

void OpenalBackend::setVoice3dVolume(std::uint32_t index, std::int32_t volume) { setVolume(voice3d(index), volume); }
void OpenalBackend::setVoice3dFrequency(std::uint32_t index, std::uint32_t hz) { setFrequency(voice3d(index), hz); }
void OpenalBackend::setVoice3dLoops(std::uint32_t index, std::uint32_t count) { setLoops(voice3d(index), count); }

void OpenalBackend::setVoice3dPosition(std::uint32_t index, Vec3 p) {
    OpenalVoice* v = voice3d(index);
    if (!v || !checkFiniteVector(0, p.x, p.y, -p.z)) return;
    v->position = p;
    alSource3f(v->source, AL_POSITION, p.x, p.y, -p.z);
    sendVelocity(*v);
}

void OpenalBackend::setVoice3dDirection(std::uint32_t index, Vec3 d) {
    OpenalVoice* v = voice3d(index);
    if (v && checkFiniteVector(2, d.x, d.y, -d.z)) alSource3f(v->source, AL_DIRECTION, d.x, d.y, -d.z);
}

void OpenalBackend::setVoice3dVelocity(std::uint32_t index, Vec3 velocity) {
    OpenalVoice* v = voice3d(index);
    if (!v || !checkFiniteVector(1, velocity.x, velocity.y, velocity.z)) return;
    v->velocity = velocity;
    sendVelocity(*v);
}

void OpenalBackend::setVoice3dDistances(std::uint32_t index, float maximum, float reference) {
    OpenalVoice* v = voice3d(index);
    if (!v) return;
    alSourcef(v->source, AL_REFERENCE_DISTANCE, std::max(reference, 0.001f));
    alSourcef(v->source, AL_MAX_DISTANCE, std::isnan(maximum) ? reference : std::max(maximum, reference));
}

void OpenalBackend::setVoice3dCone(std::uint32_t index, float inner, float outer, std::int32_t outer_volume) {
    OpenalVoice* v = voice3d(index);
    if (!v) return;
    alSourcef(v->source, AL_CONE_INNER_ANGLE, inner);
    alSourcef(v->source, AL_CONE_OUTER_ANGLE, outer);
    alSourcef(v->source, AL_CONE_OUTER_GAIN, gainOf(clampLevel(outer_volume)));
}

void OpenalBackend::setVoice3dRadius(std::uint32_t index, float radius) {
    OpenalVoice* v = voice3d(index);
    if (v && has_radius_) alSourcef(v->source, AL_SOURCE_RADIUS, radius > 0 ? radius : 0.0f);
}

void OpenalBackend::setListenerVelocity(Vec3 velocity) {
    float x = velocity.x, y = velocity.y, z = velocity.z;
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length > listener_limit) {
        const float scale = listener_limit / length;
        x *= scale;
        y *= scale;
        z *= scale;
    }
    if (checkFiniteVector(3, x * 1000, y * 1000, -z * 1000)) alListener3f(AL_VELOCITY, x * 1000, y * 1000, -z * 1000);
}

void OpenalBackend::playVoice3d(std::uint32_t index) {
    if (OpenalVoice* v = voice3d(index)) playSource(*v);
}

void OpenalBackend::pauseVoice3d(std::uint32_t index) { pause(voice3d(index)); }
void OpenalBackend::resumeVoice3d(std::uint32_t index) { resume(voice3d(index)); }
void OpenalBackend::stopVoice3d(std::uint32_t index) { stop(voice3d(index)); }
VoiceState OpenalBackend::voice3dState(std::uint32_t index) { return stateOf(voice3d(index)); }

std::uint32_t OpenalBackend::voice3dLength(std::uint32_t index) {
    const OpenalVoice* v = voice3d(index);
    return v && v->has_sample ? v->length : 0;
}

// --- buffered sounds

std::optional<std::uint32_t> OpenalBackend::openBufferedSound(core::ByteSpan sample) {
    for (std::uint32_t i = 0; i < buffered_.size(); ++i) {
        OpenalBufferedSound& s = buffered_[i];
        if (s.in_use) continue;
        auto made = makeOpenalBuffer(sample);
        if (!made) return std::nullopt;
        const std::uint32_t source = s.source;
        s = OpenalBufferedSound{};
        s.source = source;
        s.buffer = made->buffer;
        s.rate = made->rate;
        s.length = made->length;
        s.channels = made->channels;
        s.format = made->format;
        s.in_use = true;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        if (has_direct_channels_) alSourcei(source, AL_DIRECT_CHANNELS_SOFT, has_remix_ ? AL_REMIX_UNMATCHED_SOFT : AL_TRUE);
        applySend(source, 0);
        if (resampler_) alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, *resampler_);
        alSourcef(source, AL_GAIN, 1);
        return i;
    }
    return std::nullopt;
}

void OpenalBackend::closeBufferedSound(std::uint32_t index) {
    OpenalBufferedSound* s = buffered(index);
    if (!s) return;
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    if (s->in_use) alDeleteBuffers(1, &s->buffer);
    const std::uint32_t source = s->source;
    *s = OpenalBufferedSound{};
    s->source = source;
}

void OpenalBackend::playBufferedSound(std::uint32_t index) {
    OpenalBufferedSound* s = buffered(index);
    if (!s || !s->in_use) return;
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);  // a buffer's loop points change only while no source holds it
    const std::uint32_t end = s->loop_end.value_or(s->length);
    const std::uint32_t start = end == 0 ? 0 : std::min(s->loop_start, end - 1);
    if (has_loop_points_) {
        const ALint points[2] = {static_cast<ALint>(start), static_cast<ALint>(end)};
        alBufferiv(s->buffer, AL_LOOP_POINTS_SOFT, points);
    }
    alSourcei(s->source, AL_BUFFER, static_cast<ALint>(s->buffer));
    alSourcei(s->source, AL_LOOPING, s->loop_count != 1 ? AL_TRUE : AL_FALSE);
    alSourcei(s->source, AL_SAMPLE_OFFSET, static_cast<ALint>(std::min(s->start_frame, s->length)));
    alSourcePlay(s->source);
}

void OpenalBackend::pauseBufferedSound(std::uint32_t index, bool pause) {
    OpenalBufferedSound* s = buffered(index);
    if (!s) return;
    if (pause) pauseSource(s->source);
    else resumeSource(s->source);
}

VoiceState OpenalBackend::bufferedSoundState(std::uint32_t index) {
    const OpenalBufferedSound* s = buffered(index);
    return s && s->in_use ? stateOf(s->source) : VoiceState::stopped;
}

void OpenalBackend::setBufferedSoundVolume(std::uint32_t index, std::int32_t volume) {
    if (OpenalBufferedSound* s = buffered(index)) alSourcef(s->source, AL_GAIN, gainOf(clampLevel(volume)));
}

void OpenalBackend::setBufferedSoundLoops(std::uint32_t index, std::uint32_t count) {
    OpenalBufferedSound* s = buffered(index);
    if (s && s->in_use) s->loop_count = count;
}

void OpenalBackend::setBufferedSoundLoop(std::uint32_t index, std::int32_t start, std::int32_t end) {
    OpenalBufferedSound* s = buffered(index);
    if (!s || !s->in_use) return;
    s->loop_start = formats::framesOfByteOffset(s->format, static_cast<std::uint32_t>(std::max(start, 0)));
    if (end < 0) s->loop_end.reset();
    else s->loop_end = formats::framesOfByteOffset(s->format, static_cast<std::uint32_t>(end));
}

void OpenalBackend::setBufferedSoundStart(std::uint32_t index, std::int32_t offset) {
    OpenalBufferedSound* s = buffered(index);
    if (s && s->in_use && offset >= 0)
        s->start_frame = formats::framesOfByteOffset(s->format, static_cast<std::uint32_t>(offset));
}

void OpenalBackend::setBufferedSoundReverb(std::uint32_t index, std::uint8_t send) {
    if (OpenalBufferedSound* s = buffered(index)) applySend(s->source, send);
}

}  // namespace engine

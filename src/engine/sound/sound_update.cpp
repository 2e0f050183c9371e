#include "engine/sound/sound_update.h"

#include <algorithm>
#include <cmath>

#include "engine/sound/backend.h"
#include "engine/sound/bank_sounds.h"

namespace engine {
namespace {

std::int32_t nearestEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

bool soundOn(const SoundSystem& sound) { return sound.sound_on && sound.backend != nullptr; }

}  // namespace

StereoStart stereoSlotStart(std::uint8_t master, std::uint8_t effects, const StereoSlot& slot) {
    const float left = std::min(slot.left, 1.0f), right = std::min(slot.right, 1.0f);
    return {nearestEven(right * 127.0 / (left + right)), nearestEven(master / 127.0 * std::max(left, right) * effects)};
}

void playStereoSlots(SoundSystem& sound, const SoundBank& bank_a) {
    for (std::uint32_t n = 0; n < stereo_slot_count; ++n) {
        StereoSlot& slot = sound.stereo[n];
        if (!(slot.left > 0) && !(slot.right > 0)) continue;
        const StereoStart start = stereoSlotStart(sound.master, sound.effects, slot);
        playBankSound(sound, bank_a, n, start.volume, 1, start.pan, 0);
        slot = StereoSlot{};
    }
}

void updateSoundFades(SoundSystem& sound, std::uint32_t tick) {
    if (!soundOn(sound)) return;
    // Unsigned, as the clock counts: a tick below 5 never steps.
    if (!(tick > 5 && tick - 5 > sound.last_fade_tick)) return;
    sound.last_fade_tick = tick;
    SoundBackend& b = *sound.backend;
    MusicState& music = sound.music_state;
    if (music.open && music.fading && b.bufferedSoundState(music.buffered_sound) == VoiceState::playing) {
        music.volume -= music.fade_step;
        if (music.volume < 0) {
            if (sound.music_player != nullptr) sound.music_player->stopMusicStream(sound);
            music.fading = false;
        } else {
            applyMusicVolume(sound);
        }
    }
    for (std::uint8_t i = 0; i < sound.voice_count; ++i) {
        VoiceSlot& v = sound.voices[i];
        if (v.fading == 0) continue;
        if (b.voiceState(v.voice) == VoiceState::stopped) {
            v.fading = 0;
            continue;
        }
        const std::int32_t volume = static_cast<std::int32_t>(b.getVoiceVolume(v.voice)) - v.fade_step;
        b.setVoiceVolume(v.voice, volume);
        if (volume <= 0) {
            b.stopVoice(v.voice);
            v.fading = 0;
            b.setVoiceVolume(v.voice, 0);
        }
    }
}

void applyMusicVolume(SoundSystem& sound) {
    if (!soundOn(sound)) return;
    SoundBackend& b = *sound.backend;
    const MusicState& music = sound.music_state;
    if (music.open)
        b.setBufferedSoundVolume(music.buffered_sound,
                                 nearestEven(sound.master / 127.0 * ((music.volume * sound.music) / 127)));
    for (std::uint8_t i = 0; i < sound.voice_count; ++i) {
        const VoiceSlot& v = sound.voices[i];
        if (b.voiceState(v.voice) != VoiceState::playing) continue;
        b.setVoiceVolume(v.voice, nearestEven(sound.master / 127.0 * ((v.volume * sound.effects) / 127)));
    }
    if (sound.speech_voice) b.setVoiceVolume(*sound.speech_voice, nearestEven(sound.master / 127.0 * sound.speech));
}

void pauseVoices(SoundSystem& sound) {
    if (!soundOn(sound)) return;
    for (std::uint8_t i = 0; i < sound.voice_count; ++i) {
        const std::uint32_t voice = sound.voices[i].voice;
        sound.was_playing[i] = sound.backend->voiceState(voice) == VoiceState::playing;
        if (sound.was_playing[i]) sound.backend->pauseVoice(voice);
    }
}

void resumeVoices(SoundSystem& sound) {
    if (!soundOn(sound)) return;
    for (std::uint8_t i = 0; i < sound.voice_count; ++i) {
        if (!sound.was_playing[i]) continue;
        sound.backend->resumeVoice(sound.voices[i].voice);
        sound.was_playing[i] = false;
    }
}

}  // namespace engine

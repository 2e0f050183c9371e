#include "engine/sound/sound_commands.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/run/sound_queue.h"
#include "engine/sound/backend.h"
#include "engine/sound/bank_sounds.h"
#include "engine/sound/positioned_sound.h"
#include "engine/sound/speech_line.h"

namespace engine {
namespace {

bool soundOn(const SoundSystem& sound) { return sound.sound_on && sound.backend != nullptr; }

void playEffect(SoundSystem& sound, const SoundListener& frame_listener, const PositionedSoundCommand& c) {
    if (c.row >= sound_table_rows) return;
    SoundListener listener = frame_listener;
    listener.start_tick = c.start_tick;
    if (c.listener_position)
        listener.position = vec3((*c.listener_position)[0], (*c.listener_position)[1], (*c.listener_position)[2]);
    const core::ByteSpan sample = c.sample ? core::ByteSpan(c.sample->data, c.sample->size) : core::ByteSpan{};
    playPositionedSound(sound, listener, soundTable()[c.row], {c.row}, c.placement, c.owner, sample, c.volume,
                        c.emitter_class);
}

void missileEnded(SoundSystem& sound, const MissileEndedCommand& c) {
    if (c.slot >= missile_link_count) return;
    const MissileSoundLink& link = sound.missile_links[c.slot];
    if (link.active == 0 || link.generation != c.generation) return;
    if (soundOn(sound) && link.emitter < sound.emitter_count && sound.emitters[link.emitter].source != -1)
        stopEmitter(sound, link.emitter);
}

void effectsEnded(SoundSystem& sound) {
    if (!soundOn(sound)) return;
    for (std::uint8_t i = 0; i < sound.emitter_count; ++i)
        if (sound.emitters[i].source != -1) stopEmitter(sound, i);
}

void loopEnded(SoundQueue& queue, SoundSystem& sound, const EndedCommand& c) {
    LoopSlot& slot = queue.loops[c.loop_slot % 4];
    if (slot.voice && soundOn(sound) && *slot.voice < sound.voice_count) {
        VoiceSlot& v = sound.voices[*slot.voice];
        v.held = 0;
        v.priority = 0;
        v.fading = 0;
        sound.tags[*slot.voice] = 0;
        sound.backend->stopVoice(v.voice);
    }
    slot = LoopSlot{};
}

// Clamped to at most 1 (a NaN is 1), then to at least 0.
float clampSide(float v) { return std::max(std::isnan(v) || v > 1 ? 1.0f : v, 0.0f); }

void addBuffered(SoundSystem& sound, const SoundListener& listener, const BufferedCommand& c) {
    if (c.slot > 17) return;
    const Vec3 delta = vec3(c.position[0], c.position[1], c.position[2]) - listener.position;
    const float d = std::sqrt(dot(delta, delta));
    const float g = c.level * 20 / (127 * d);
    const float p = dot(listener.axes.column(0), delta) / (127 * d);
    const float left = p >= 0 ? g * (1 - p) : g;
    const float right = p >= 0 ? g : g * (1 + p);
    sound.stereo[c.slot].left += clampSide(left);
    sound.stereo[c.slot].right += clampSide(right);
}

void playQueuedLine(SoundQueue& queue, SoundSystem& sound, SpeechCommand& c) {
    const SpeechData line = isSpeechData(std::span<std::uint8_t>(c.data.data, c.data.size));
    if (line.valid) playSpeechLine(queue.speech, sound, line, speechOptionsOf(c.settings), std::nullopt);
    freeSlice(queue.allocator, c.data);
}

void lineEnded(SoundQueue& queue, SoundSystem& sound) {
    if (soundOn(sound) && sound.speech_voice) {
        SoundBackend& b = *sound.backend;
        if (b.voiceState(*sound.speech_voice) != VoiceState::stopped) b.stopVoice(*sound.speech_voice);
        // The voice reads the slot's image until it lets it go.
        b.resetVoice(*sound.speech_voice);
    }
    queue.speech = SpeechSlot{};
}

}  // namespace

void releaseSoundQueue(SoundQueue& queue, SoundSystem* sound) {
    clearSoundCommands(queue);
    if (sound != nullptr)
        lineEnded(queue, *sound);
    else
        queue.speech = SpeechSlot{};
    queue.loops = {};
}

void playSampleCommand(SoundQueue& queue, SoundSystem& sound, const SampleCommand& c) {
    const SoundBank* bank = (c.bank & 1) == 0 ? sound.bank_a : sound.bank_b;
    std::optional<std::uint8_t> voice;
    if (bank != nullptr)
        voice = playBankSound(sound, *bank, c.sound, static_cast<std::int32_t>(c.volume), c.loops,
                              static_cast<std::int32_t>(c.pan), c.pitch);
    if (voice && c.reverb == 1 && soundOn(sound) && *voice < sound.voice_count)
        sound.backend->setVoiceReverb(sound.voices[*voice].voice, 2);
    if (voice && c.hold == 1) sound.voices[*voice].held = 1;
    if (c.remember == 1) {
        LoopSlot& slot = queue.loops[c.loop_slot % 4];
        slot.voice = voice;
        slot.kept = !voice && c.keep == 1 ? std::optional<SampleCommand>(c) : std::nullopt;
    }
}

void playSoundCommands(SoundQueue& queue, SoundSystem& sound, const SoundListener& listener) {
    for (std::size_t i = 0; i < queue.commands.length; ++i) {
        SoundCommand& command = queue.commands.items[i];
        if (auto* c = std::get_if<PositionedSoundCommand>(&command)) {
            playEffect(sound, listener, *c);
        } else if (auto* e = std::get_if<EngineCommand>(&command)) {
            if (sound.engine_emitter && sound.emitters[*sound.engine_emitter].source == -1)
                playEffect(sound, listener, e->sound);
        } else if (auto* m = std::get_if<MissileEndedCommand>(&command)) {
            missileEnded(sound, *m);
        } else if (std::holds_alternative<EffectsEndedCommand>(command)) {
            effectsEnded(sound);
        } else if (auto* s = std::get_if<SampleCommand>(&command)) {
            playSampleCommand(queue, sound, *s);
        } else if (auto* n = std::get_if<EndedCommand>(&command)) {
            loopEnded(queue, sound, *n);
        } else if (auto* b = std::get_if<BufferedCommand>(&command)) {
            addBuffered(sound, listener, *b);
        } else if (auto* music = std::get_if<MusicCommand>(&command)) {
            if (sound.play_music != nullptr) sound.play_music(sound, *music);
        } else if (auto* line = std::get_if<SpeechCommand>(&command)) {
            playQueuedLine(queue, sound, *line);
        } else if (std::holds_alternative<SpeechEndedCommand>(command)) {
            lineEnded(queue, sound);
        }
    }
    for (std::size_t i = 0; i < queue.commands.length; ++i) queue.commands.items[i].~SoundCommand();
    queue.commands.length = 0;
    for (std::size_t n = 0; n < 3; ++n)
        if (queue.loops[n].kept) {
            const SampleCommand kept = *queue.loops[n].kept;
            playSampleCommand(queue, sound, kept);
        }
}

}  // namespace engine

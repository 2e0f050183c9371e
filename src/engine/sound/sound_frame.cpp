#include "engine/sound/sound_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/game/gameobj/world.h"
#include "engine/sound/backend.h"
#include "engine/sound/bank_sounds.h"
#include "engine/sound/sound_update.h"

namespace engine {
namespace {

constexpr std::uint8_t burner_row = 44;
constexpr std::uint8_t view_muted_engine = 13;

bool soundOn(const SoundSystem& sound) { return sound.sound_on && sound.backend != nullptr; }

std::uint32_t nearestAway(double v) {
    v = std::round(v);
    if (!(v > 0)) return 0;
    return v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()) ? std::numeric_limits<std::uint32_t>::max()
                                                                               : static_cast<std::uint32_t>(v);
}

Vec3 normalised(Vec3 v) {
    const float n = std::sqrt(dot(v, v));
    return n > 0 ? v * (1.0f / n) : Vec3{};
}

float speedFraction(const SoundSystem& sound, const GameObject& o) {
    return sound.world_hooks.speed_fraction != nullptr ? sound.world_hooks.speed_fraction(o) : 0.0f;
}

void setEmitterVolume(SoundSystem& sound, std::uint8_t e, std::int32_t volume) {
    sound.emitter_volume[e] = volume;
    sound.backend->setVoice3dVolume(sound.emitters[e].voice, volume);
}

bool reservedEmitter(const SoundSystem& sound, std::uint8_t e) {
    return (sound.engine_emitter && *sound.engine_emitter == e) ||
           (sound.afterburner_emitter && *sound.afterburner_emitter == e);
}

void modulateEngine(SoundSystem& sound, const GameObject& ship, double v) {
    const std::uint8_t engine = *sound.engine_emitter;
    const EngineModulation& m = engineModulation()[engineSoundIndex(sound.world_hooks, ship.ship_type)];
    const float s = speedFraction(sound, ship);
    std::int64_t f = m.base_frequency + static_cast<std::int64_t>(std::trunc(m.frequency_per_speed * s));
    if (f < 1) f = 0;
    sound.backend->setVoice3dFrequency(sound.emitters[engine].voice,
                                       nearestAway(static_cast<double>(f) * sound.emitter_pitch[engine]));
    const double volume = v * (m.base_volume + std::trunc(m.volume_per_speed * s));
    setEmitterVolume(sound, engine, static_cast<std::int32_t>(std::trunc(volume)));
}

// The player's engine loop and afterburner: idle 0, burning 1, fading out 3.
void updateEngine(SoundSystem& sound, const FrameListener& frame) {
    const World& world = *frame.world;
    const GameObject& ship = world.objects[world.player_slot];
    const double v = sound.master * sound.effects / 16129.0;
    const std::int32_t now = static_cast<std::int32_t>(frame.now);
    const std::uint8_t burner = sound.afterburner_emitter.value_or(*sound.engine_emitter);
    if (sound.afterburner_emitter) setEmitterVolume(sound, burner, static_cast<std::int32_t>(std::trunc(70 * v)));
    const std::uint8_t flags = sound.world_hooks.afterburner != nullptr ? sound.world_hooks.afterburner(ship) : 0;
    const bool burns = (flags & 3) != 0;
    SoundListener listener = frame.listener;
    listener.start_tick = now;
    switch (sound.afterburner_state) {
    case 0:
        if (burns) {
            sound.afterburner_state = 1;
            sound.afterburner_start = now;
            stopEmitter(sound, burner);
            playTableSound(sound, listener, world, world.player_slot, burner_row, 0,
                           sound.afterburner_emitter ? 6 : 5);
        } else {
            modulateEngine(sound, ship, v);
            if (sound.afterburner_emitter && sound.emitters[burner].source != -1) stopEmitter(sound, burner);
        }
        break;
    case 1:
        if (burns) {
            const std::int32_t r = static_cast<std::int32_t>(std::nearbyint(0.8 * (now - sound.afterburner_start)));
            const std::int32_t n = std::min(r, 65) + 5;
            setEmitterVolume(sound, burner, static_cast<std::int32_t>(std::trunc(v * (57 + n))));
            const double hz = (flags & 2) != 0 ? 7000.0 : 12000.0 + 90.0 * n;
            sound.backend->setVoice3dFrequency(sound.emitters[burner].voice, nearestAway(hz * sound.emitter_pitch[burner]));
        } else if (sound.afterburner_emitter) {
            sound.afterburner_state = 3;
            sound.afterburner_start = now;
        } else {
            sound.afterburner_start = -1;
            startPlayerEngineSound(sound, listener, world);
            sound.afterburner_state = 0;
        }
        break;
    case 3: {
        const std::int32_t gone = now - sound.afterburner_start;
        if (gone <= 25) {
            if (burns) sound.afterburner_state = 0;
            else setEmitterVolume(sound, burner, static_cast<std::int32_t>(std::trunc(v * 127 * (1 - 0.04 * gone))));
        } else {
            stopEmitter(sound, burner);
            sound.afterburner_state = 0;
            sound.afterburner_start = -1;
        }
        break;
    }
    default: break;
    }
    if (frame.view == view_muted_engine) {
        setEmitterVolume(sound, *sound.engine_emitter, 0);
        if (sound.afterburner_emitter) setEmitterVolume(sound, *sound.afterburner_emitter, 0);
    }
}

bool ownPassByHidden(const SoundSystem& sound, std::uint8_t view) {
    if (view == 12 || view == 15) return true;
    return view < sound.world_hooks.own_pass_by_hidden.size() && sound.world_hooks.own_pass_by_hidden[view] != 0;
}

void addPassBySounds(SoundSystem& sound, const FrameListener& frame) {
    const World& world = *frame.world;
    const Vec3 forward = frame.listener.axes.column(2);
    SoundListener listener = frame.listener;
    listener.start_tick = static_cast<std::int32_t>(frame.now);
    const std::int32_t target =
        sound.world_hooks.player_target != nullptr ? sound.world_hooks.player_target(world) : -1;
    for (std::uint16_t slot = 0; slot < std::min<std::size_t>(world.object_count, object_slot_count); ++slot) {
        const GameObject& o = world.objects[slot];
        if (o.model == nullptr || o.model->model == nullptr) continue;
        const bool player = slot == world.player_slot;
        if (player && ownPassByHidden(sound, frame.view)) continue;
        if (frame.view == 6 && static_cast<std::int32_t>(slot) == target) continue;
        const Vec3 delta = o.current.position - frame.listener.position;
        if (dot(delta, delta) > 1e8f || (o.flags & 0x441) != 0 || speedFraction(sound, o) < 0.4f) continue;
        const PassByRecord& record = sound.pass_by[slot];
        const std::uint32_t last =
            record.active != 0 && record.generation == world.object_generations[slot] ? record.tick : 0;
        if (static_cast<std::int64_t>(frame.now) - last < (player ? 200 : 500)) continue;
        if (o.speed < 100) continue;
        const float speed = std::sqrt(dot(o.velocity, o.velocity));
        const float cosine = speed > 0 ? dot(o.velocity, forward) / speed : 0;
        const bool hostile = o.side == 1;
        if (cosine > (hostile ? 0.75f : 0.0f)) continue;
        const std::uint8_t row = hostile ? 72 : 73;
        const auto placement = resolveSoundSource(world, sound.world_hooks, 4, std::nullopt, std::nullopt, slot);
        if (!placement) continue;
        if (playPositionedSound(sound, listener, soundTable()[row], {row}, *placement, slot, {}, 1.0f, 7))
            sound.pass_by[slot] = {world.object_generations[slot], frame.now, 1};
    }
}

// Where the emitter's source is now, or none when it stays where it is.
struct Followed {
    Vec3 position;
    Vec3 direction;
    std::optional<Vec3> velocity;
};

// Ends what is over and moves what follows its source.
void updateEmitters(SoundSystem& sound, const FrameListener& frame) {
    SoundBackend& b = *sound.backend;
    const World* world = frame.world;
    for (std::uint8_t i = 0; i < sound.emitter_count; ++i) {
        SoundEmitter& e = sound.emitters[i];
        if (e.source == -1) continue;
        const bool script = sound.emitter_gain[i] != 0;
        if (script) {
            if (b.voice3dState(e.voice) == VoiceState::stopped) {
                stopEmitter(sound, i);
                continue;
            }
        } else if (!reservedEmitter(sound, i)) {
            const double ticks = b.voice3dLength(e.voice) / (sound.emitter_pitch[i] * 22050.0) * 100.0;
            if (std::nearbyint(ticks) < static_cast<double>(static_cast<std::int64_t>(frame.now) - e.start_tick)) {
                stopEmitter(sound, i);
                continue;
            }
        }
        std::optional<Followed> followed;
        if (e.source_kind == 1) {
            followed = Followed{e.fixed_position, e.fixed_direction, std::nullopt};
        } else if (e.source_kind == 3 && world != nullptr) {
            const std::size_t slot = static_cast<std::size_t>(e.source);
            if (!sound.missiles_unfollowed && e.source >= 0 && slot < missile_slot_count &&
                (world->missiles[slot].live & 1) != 0 && sound.missile_links[slot].active != 0 &&
                sound.missile_links[slot].generation == world->missile_generations[slot]) {
                const GameObject& m = world->missiles[slot].object;
                followed = Followed{m.current.position, normalised(m.velocity), m.velocity};
            }
        } else if (e.source_kind == 4 && world != nullptr) {
            if (e.source <= -2 || e.source >= static_cast<std::int32_t>(object_slot_count)) {
                stopEmitter(sound, i);
                continue;
            }
            const GameObject& o = world->objects[static_cast<std::size_t>(e.source)];
            if (o.ship_type == empty_ship_type) {
                stopEmitter(sound, i);
                continue;
            }
            Vec3 position = o.current.position;
            if (e.source == world->player_slot) position = position + rotateByRows(o.current.axes, vec3(0, 0, -200));
            followed = Followed{position, o.current.axes.column(2), o.velocity};
        }
        if (!followed) continue;
        const Vec3 delta = (followed->position - frame.listener.position) * backend_distance_scale;
        const float distance = std::sqrt(dot(delta, delta));
        if (!script && !reservedEmitter(sound, i) && distance > e.max_distance) {
            stopEmitter(sound, i);
            continue;
        }
        if (script) b.setVoice3dVolume(e.voice, emitterDistanceVolume(sound, i, e.max_distance, distance));
        const Mat3& axes = frame.listener.axes;
        b.setVoice3dPosition(e.voice, toListenerFrame(axes, delta));
        b.setVoice3dDirection(e.voice, toListenerFrame(axes, followed->direction));
        if (followed->velocity)
            b.setVoice3dVelocity(e.voice, toListenerFrame(axes, *followed->velocity * backend_velocity_scale));
    }
}

// The mods' music fed for the frame, then the waiting piece started unless the current one still
// decodes, plays, or is held paused by the frame loop.
void startWaitingMusic(SoundSystem& sound) {
    if (sound.music_player == nullptr) return;
    sound.music_player->feedModMusic(sound);
    const MusicState& music = sound.music_state;
    if (!music.has_pending) return;
    if (soundOn(sound)) {
        if (music.is_decoding) return;
        if (music.open) {
            const VoiceState state = sound.backend->bufferedSoundState(music.buffered_sound);
            if (state == VoiceState::playing || (state == VoiceState::paused && music.paused)) return;
        }
    }
    sound.music_player->startPendingMusic(sound);
}

}  // namespace

const std::array<EngineModulation, 13>& engineModulation() {
    static constexpr std::array<EngineModulation, 13> rows{{{15000, 15000, 30, 20},
                                                            {15000, 15000, 15, 15},
                                                            {22050, 2000, 30, 20},
                                                            {18000, 4000, 30, 15},
                                                            {20000, 2050, 20, 20},
                                                            {15000, 15000, 30, 20},
                                                            {20000, 2050, 30, 20},
                                                            {20000, 2050, 30, 20},
                                                            {20000, 2050, 30, 20},
                                                            {20000, 2050, 30, 20},
                                                            {15000, 15000, 30, 20},
                                                            {20000, 5000, 50, 20},
                                                            {10000, 1500, 60, 40}}};
    return rows;
}

std::size_t engineSoundIndex(const SoundWorldHooks& hooks, std::uint32_t ship_type) {
    const auto type = soundShipType(hooks, ship_type);
    if (!type || *type == 45 || *type > 11) return 12;
    return *type;
}

void updateSound(SoundSystem& sound, const SoundBank* bank_a, const FrameListener& frame) {
    startWaitingMusic(sound);
    if (bank_a != nullptr) playStereoSlots(sound, *bank_a);
    if (!soundOn(sound) || sound.emitter_count == 0) return;
    const bool engine_playing = sound.engine_emitter && sound.emitters[*sound.engine_emitter].source != -1;
    if (engine_playing && frame.world != nullptr) {
        updateEngine(sound, frame);
        addPassBySounds(sound, frame);
    }
    if (frame.world != nullptr) {
        const GameObject& ship = frame.world->objects[frame.world->player_slot];
        sound.backend->setListenerVelocity(toListenerFrame(frame.listener.axes, ship.velocity * backend_velocity_scale));
    }
    updateEmitters(sound, frame);
}

void resumeGameSounds(SoundSystem& sound, std::uint32_t& pause_counter, bool radio_paused, RadioLineState& radio) {
    if (radio_paused) {
        if (radio.busy == 2) {
            radio.busy = 1;
            radio.busy_until += sound.pause_ticks != nullptr ? *sound.pause_ticks : 0;
        }
        if (radio.busy != 0 && soundOn(sound) && sound.speech_voice &&
            sound.backend->voiceState(*sound.speech_voice) == VoiceState::paused)
            sound.backend->resumeVoice(*sound.speech_voice);
    }
    if (soundOn(sound)) {
        for (std::uint8_t i = 0; i < sound.emitter_count; ++i)
            if (sound.emitters[i].source != -1) sound.backend->resumeVoice3d(sound.emitters[i].voice);
        resumeVoices(sound);
        MusicState& music = sound.music_state;
        if (music.open) sound.backend->pauseBufferedSound(music.buffered_sound, false);
        if (music.is_decoding) music.start_paused = false;
    }
    pause_counter = 0;
}

}  // namespace engine

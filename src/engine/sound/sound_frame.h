// The frame's sound update in flight, after the frame's sound commands: the stereo effects, the
// player's engine and afterburner, the pass-by sounds of fast ships near the listener, and every
// positioned sound moved with its source or ended; and the resumption of the game's sounds after
// a pause.
#pragma once
#include <array>
#include <cstdint>

#include "engine/sound/positioned_sound.h"

namespace engine {

struct SoundBank;
struct SoundSystem;
struct World;

// The frame's listener: the camera (its start tick is the clock's current tick), the world it
// hears, the clock's tick and the camera view.
struct FrameListener {
    SoundListener listener;
    const World* world = nullptr;
    std::uint32_t now = 0;
    std::uint8_t view = 0;
};

// A ship type's row of the engine's modulation: type 45 gives 12, the game's types 0 to 11
// themselves, any other 12; a mods' type counts as its base type.
std::size_t engineSoundIndex(const SoundWorldHooks& hooks, std::uint32_t ship_type);

struct EngineModulation {
    std::int32_t base_frequency, frequency_per_speed, base_volume, volume_per_speed;
};
const std::array<EngineModulation, 13>& engineModulation();

// Once per frame under the tick lock: the music that waits, then the rest; `bank_a` holds the
// stereo slots' sounds (none plays none).
void updateSound(SoundSystem& sound, const SoundBank* bank_a, const FrameListener& frame);

// What resuming after a pause needs of the radio's state (the radio's own record).
struct RadioLineState {
    std::uint8_t busy = 0;  // 0 no line, 1 a line plays, 2 the game paused it
    std::uint32_t busy_until = 0;  // the tick up to which the line plays
};

// After a pause: with `radio_paused`, a line the game paused plays again, its end moved on by the
// pause's length, and the speech voice resumes; every positioned sound, every voice that
// pauseVoices paused and the music resume, and the caller's pause counter starts again from 0.
void resumeGameSounds(SoundSystem& sound, std::uint32_t& pause_counter, bool radio_paused, RadioLineState& radio);

}  // namespace engine

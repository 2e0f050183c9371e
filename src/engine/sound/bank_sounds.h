// Sound banks loaded by name and their sounds played on the sound system's 2D voices: the voice
// choice (a stopped voice, then a paused one, then the lowest priority that isn't held), the
// start with volume, pan, loops and pitch, and the release of a bank whose bytes voices may
// still be reading.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/sound/music_state.h"
#include "engine/sound/sound_emitters.h"
#include "formats/sound_bank.h"

namespace formats {
struct GameFiles;
}

namespace engine {

class SoundBackend;
struct GameClock;
struct MusicCommand;
class MovieDecoder;

struct SoundBank {
    core::Bytes image;                      // owned; the directory points into it
    formats::SoundBankDirectory directory;
    std::vector<std::uint8_t> replaced;     // a flag per sound a mod replaced; empty when none
};

// Checks a bank file's image as parseSoundBank does and adds the mods' sounds for it (logging
// when they are left out). The mods' side provides it; until then banks load as the game has them.
using MergeModSounds = Result<SoundBank> (*)(void* context, const formats::GameFiles& files, core::Bytes image,
                                             std::string_view name);
Result<SoundBank> bankWithoutModSounds(void* context, const formats::GameFiles& files, core::Bytes image,
                                       std::string_view name);

struct BankLoader {
    const formats::GameFiles* files = nullptr;
    MergeModSounds merge = &bankWithoutModSounds;
    void* merge_context = nullptr;
};

// Reads the bank through the game-file layer (a mod's copy wins); none, with the warning
// "the bank <name> is left out: <error>", when it can't be read or used.
std::optional<SoundBank> loadSoundBank(const BankLoader& loader, std::string_view name);

inline constexpr std::size_t voice_slot_max = 16;

struct VoiceSlot {
    std::uint32_t voice = 0;
    std::uint32_t held = 0;
    std::int32_t priority = 0;
    std::uint32_t fading = 0;
    std::int32_t fade_step = 0;
    std::uint32_t rate = 0;
    std::int32_t volume = 0;
    core::ByteSpan sample;  // the bytes the backend may be reading for this voice
};

// The levels a frame's buffered stereo effects left for one sound of bank A.
struct StereoSlot {
    float left = 0;
    float right = 0;
};
inline constexpr std::size_t stereo_slot_count = 100;

// The part of the run's sound system that bank sounds use.
struct SoundSystem {
    SoundBackend* backend = nullptr;
    bool sound_on = false;
    const SoundBank* bank_a = nullptr;  // stdsmp.fat
    const SoundBank* bank_b = nullptr;  // betty.fat: its sounds go to reverb slot 1
    std::array<VoiceSlot, voice_slot_max> voices{};
    std::uint8_t voice_count = 0;
    std::array<std::uint32_t, voice_slot_max> tags{};
    std::uint8_t master = 127, effects = 127, music = 127, speech = 127;
    std::optional<std::uint32_t> speech_voice;  // the 2D voice reserved for lines of speech
    const GameClock* clock = nullptr;            // none before the game runs
    std::array<StereoSlot, stereo_slot_count> stereo{};
    std::array<bool, voice_slot_max> was_playing{};  // voices that pauseVoices paused
    std::uint32_t last_fade_tick = 0;

    // Positioned sounds: the bank smp3d.fat, the emitters and their per-emitter tables.
    const SoundBank* bank_3d = nullptr;
    std::array<SoundEmitter, emitter_max> emitters{};
    std::uint8_t emitter_count = 0;
    std::array<float, emitter_max> emitter_pitch{};
    std::array<std::int32_t, emitter_max> emitter_volume{};
    std::array<float, emitter_max> emitter_reference{};  // backend units
    std::array<float, emitter_max> emitter_gain{};       // a script's sound's own gain; 0 for rows
    std::array<std::uint8_t, emitter_max> emitter_class{};
    std::optional<std::uint8_t> engine_emitter;       // the player's engine loop
    std::optional<std::uint8_t> afterburner_emitter;
    bool missiles_unfollowed = false;  // set once at start-up: sounds stay where missiles launched
    std::array<MissileSoundLink, missile_link_count> missile_links{};
    std::int32_t afterburner_state = 0;   // 0 idle, 1 burning, 3 fading out
    std::int32_t afterburner_start = -1;  // the tick the state began
    std::array<PassByRecord, pass_by_count> pass_by{};
    std::array<std::uint64_t, 4> random = run_random_start;
    SoundWorldHooks world_hooks;
    MovieDecoder* decoders = nullptr;  // FFmpeg's, for mods' recordings; none decodes none
    // The music player's start of a piece (the music's own area); none plays nothing.
    void (*play_music)(SoundSystem& sound, const MusicCommand& command) = nullptr;
    MusicState music_state;
    MusicSteps* music_player = nullptr;  // the music's own area; none starts, feeds or stops nothing
    // The game flow's length of the pause that ends, in ticks (the radio's line moves on by it).
    const std::uint32_t* pause_ticks = nullptr;
};

// Claims up to 16 2D voices of `backend` (after setting reverb preset 0) and turns the sound on.
void attachSoundBackend(SoundSystem& sound, SoundBackend& backend, std::uint8_t voices);

struct BankSoundStart {
    std::int32_t priority = 0;
    std::int32_t volume = 127;
    std::optional<double> pitch_factor;
    std::int32_t loops = 1;
    std::int32_t pan = 64;
    std::uint32_t tag = 0;
    std::uint8_t reverb = 0;
};

// Plays sound n of `bank`; the voice slot used, or none.
std::optional<std::uint8_t> playBankSound(SoundSystem& sound, const SoundBank& bank, std::uint32_t n,
                                          std::int32_t volume, std::int32_t loops, std::int32_t pan,
                                          std::int32_t pitch);
void startBankSound(SoundSystem& sound, const SoundBank& bank, std::uint32_t n, std::int32_t volume,
                    std::int32_t pitch, std::int32_t loops, std::int32_t pan, std::uint8_t slot);
bool loadBankSample(SoundSystem& sound, std::uint8_t slot, core::ByteSpan sample, const BankSoundStart& start);

// The voice's level: round((master / 127) × ((volume × effects) / 128)), the inner division whole.
std::int32_t bankVoiceVolume(std::uint8_t master, std::uint8_t effects, std::int32_t volume);

// Before a bank's bytes are freed: every voice reading them is reset (under the stream's lock,
// inside the backend), so the audio thread never reads freed bytes.
void releaseBankVoices(SoundSystem& sound, const SoundBank& bank);
// Frees a bank the safe way: its voices released first, the sound system's use of it dropped.
void unloadSoundBank(SoundSystem& sound, std::optional<SoundBank>& bank);

}  // namespace engine

// The sound's steps outside the sound commands: the frame's stereo effects, the timed fades of
// the music and the 2D voices per tick, the reapplied volumes and the pause of the game's voices.
#pragma once
#include <cstdint>

namespace engine {

struct SoundSystem;
struct SoundBank;

struct StereoSlot;

struct StereoStart {
    std::int32_t pan = 64;
    std::int32_t volume = 0;
};
// Sides clamped to 1: pan = right x 127 / (left + right), volume = master / 127 x the louder side x
// effects, each to the nearest (halves to even).
StereoStart stereoSlotStart(std::uint8_t master, std::uint8_t effects, const StereoSlot& slot);

// Plays each stereo slot with a level above 0 as the slot's sound of `bank_a` (pan from the two
// sides, volume from the louder), then clears it.
void playStereoSlots(SoundSystem& sound, const SoundBank& bank_a);

// At most one step per 6 ticks: a fading music stream that plays loses its fade step (and is
// stopped below 0), each fading voice loses its fade step of volume and stops at 0.
void updateSoundFades(SoundSystem& sound, std::uint32_t tick);

// The settings' volumes again on the open music stream, the playing voices and the speech voice.
void applyMusicVolume(SoundSystem& sound);

// Pauses the playing 2D voices and remembers them for resumeVoices.
void pauseVoices(SoundSystem& sound);
// Resumes the voices that pauseVoices paused.
void resumeVoices(SoundSystem& sound);

}  // namespace engine

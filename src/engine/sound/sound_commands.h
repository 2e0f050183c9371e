// Playing the sound commands the ticks queued, once a frame on the main thread under the tick
// lock: positioned sounds on emitters, samples on 2D voices with their loop slots, the frame's
// stereo levels, music and the radio's lines. The screens between missions drain the queue the
// same way.
#pragma once

namespace engine {

struct SoundQueue;
struct SoundSystem;
struct SoundListener;
struct SampleCommand;

// Plays every queued command in order and empties the list (keeping its memory); then tries the
// kept samples of loop slots 0 to 2 again.
void playSoundCommands(SoundQueue& queue, SoundSystem& sound, const SoundListener& listener);

// One sample of bank A (bit 0 of `bank` clear) or bank B on a 2D voice, with its reverb, hold
// and loop slot.
void playSampleCommand(SoundQueue& queue, SoundSystem& sound, const SampleCommand& command);

// At the run's end: frees the queued commands with their data and the list, stops the line of
// speech that plays (its voice reads the queue's image), frees that image and forgets the loop
// slots. `sound` is null when the run has no sound output.
void releaseSoundQueue(SoundQueue& queue, SoundSystem* sound);

}  // namespace engine

// The sound part of the options as the audio device's start-up takes it.
#pragma once
#include <optional>

#include "engine/sound/sound_device.h"
#include "startup/options.h"

namespace startup {

// None under --no-sound; --original plays the game's own plain stereo mix on the mixer.
std::optional<engine::SoundOptions> engineSoundOptions(const std::optional<SoundOptions>& sound);

}  // namespace startup

// The game run's sound output at start-up: the audio device (OpenAL Soft, else the software
// mixer, else no sound), the game's sound state with its voices, and the [Sound] volumes. Only
// a sound state that can't be made ends the run; no sound is logged and the run goes on.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/result.h"
#include "engine/sound/bank_sounds.h"
#include "engine/sound/sound_device.h"

namespace core {
struct IniFile;
}
namespace engine {
struct RunContext;
}

namespace startup {

struct Options;

// The channel voices the sound state claims; it claims one more for lines of speech.
inline constexpr std::uint8_t channel_voices = 10;

// Mastervolume, Fxvolume, Musicvolume, Speechvolume of [Sound]: a missing key keeps 127, 80, 80,
// 127; a present one its leading digits' number (0 for none), at most 127.
void readSoundVolumes(std::string_view settings_text, engine::SoundSystem& sound);

// Attaches `backend` with up to ten voices and one more for speech; a backend that gives no
// voice at all is not attached.
void attachRunBackend(engine::SoundSystem& sound, engine::SoundBackend& backend);

// Gives back every voice the sound state claimed and drops its backend.
void detachRunBackend(engine::SoundSystem& sound);

// What the sound phase holds for the rest of the run.
struct SoundOutput {
    std::unique_ptr<engine::SoundDevice> device;  // none without sound
    std::unique_ptr<engine::SoundSystem> state;   // made in every run
};

struct SoundPhaseInputs {
    const Options* options = nullptr;
    const core::IniFile* settings = nullptr;
    engine::SoundHooks hooks;
    // The input state's half of the phase, which runs first; none does nothing.
    std::function<Result<void>(engine::RunContext&)> input_state;
};

// Fills the input_and_sound slot and the releases of the sound backend and the audio output.
void installSoundPhase(engine::RunContext& run, const SoundPhaseInputs& in, SoundOutput& sound);

}  // namespace startup

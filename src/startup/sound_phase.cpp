#include "startup/sound_phase.h"

#include <algorithm>
#include <new>

#include "core/ini.h"
#include "engine/run/game_run.h"
#include "startup/data_phases.h"
#include "startup/options.h"
#include "startup/sound_settings.h"

namespace startup {

void readSoundVolumes(std::string_view text, engine::SoundSystem& sound) {
    const auto volume = [&](std::string_view key, std::uint8_t missing) -> std::uint8_t {
        const auto value = core::iniValue(text, "Sound", key);
        if (!value) return missing;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(leadingNumber(*value), 127));
    };
    sound.master = volume("Mastervolume", 127);
    sound.effects = volume("Fxvolume", 80);
    sound.music = volume("Musicvolume", 80);
    sound.speech = volume("Speechvolume", 127);
}

void attachRunBackend(engine::SoundSystem& sound, engine::SoundBackend& backend) {
    engine::attachSoundBackend(sound, backend, channel_voices);
    if (sound.voice_count == 0) {
        sound.backend = nullptr;
        sound.sound_on = false;
        return;
    }
    sound.speech_voice = backend.claimVoice();
}

void detachRunBackend(engine::SoundSystem& sound) {
    if (engine::SoundBackend* backend = sound.backend) {
        for (std::uint8_t i = 0; i < sound.voice_count; ++i) backend->resetVoice(sound.voices[i].voice);
        if (sound.speech_voice) backend->resetVoice(*sound.speech_voice);
    }
    sound.voice_count = 0;
    sound.speech_voice.reset();
    sound.backend = nullptr;
    sound.sound_on = false;
}

void installSoundPhase(engine::RunContext& run, const SoundPhaseInputs& in, SoundOutput& sound) {
    run.phases[static_cast<std::size_t>(engine::RunPhase::input_and_sound)] =
        [in, &sound](engine::RunContext& r) -> Result<engine::PhaseOutcome> {
        if (in.input_state) OBR_TRY_VOID(in.input_state(r));
        sound.device = engine::startSound(engineSoundOptions(in.options->sound), in.hooks);
        if (sound.device) r.release.made(engine::ReleaseStep::audio_output);
        sound.state.reset(new (std::nothrow) engine::SoundSystem{});
        if (!sound.state) return Error::OutOfMemory;
        readSoundVolumes(in.settings->text, *sound.state);
        if (sound.device) attachRunBackend(*sound.state, sound.device->backend());
        return engine::PhaseOutcome::go_on;
    };
    run.release.setRelease(engine::ReleaseStep::sound_backend, [&sound] {
        if (sound.state) detachRunBackend(*sound.state);
    });
    run.release.setRelease(engine::ReleaseStep::audio_output, [&sound] {
        if (sound.device) engine::shutDownAudio(std::move(sound.device));
    });
}

}  // namespace startup

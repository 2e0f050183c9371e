// The sound system on the recording backend with its emitters set up, the positioned bank and a
// world on the heap, for the positioned sounds, the sound commands and the frame's update.
#pragma once
#include <memory>

#include "engine/game/gameobj/world.h"
#include "engine/sound/positioned_sound.h"
#include "recording_backend.h"
#include "sound_test_support.h"

namespace sound_test {

struct PositionedRig {
    RecordingBackend backend;
    engine::SoundSystem sound;
    engine::SoundBank bank_3d = makeBank(std::vector<std::int32_t>(76, 5), 100);
    engine::SoundBank bank_a = makeBank({5, 5, 5, 5}, 100);
    std::unique_ptr<engine::World> world = std::make_unique<engine::World>();
    engine::SoundListener listener;

    explicit PositionedRig(std::uint32_t emitters = 24) : backend(emitters) {
        engine::attachSoundBackend(sound, backend, 4);
        sound.bank_3d = &bank_3d;
        sound.bank_a = &bank_a;
        engine::setUpEmitters(sound);
    }

    // A sound placed at a point (source kind 2 placing).
    static engine::SoundPlacement at(float x, float y, float z) {
        engine::SoundPlacement p;
        p.position = {x, y, z};
        return p;
    }

    std::optional<std::uint8_t> play(std::uint8_t row, const engine::SoundPlacement& placement,
                                     std::optional<std::uint16_t> owner = std::nullopt, std::uint8_t emitter_class = 0) {
        return engine::playPositionedSound(sound, listener, engine::soundTable()[row], {row}, placement, owner, {}, 1.0f,
                                           emitter_class);
    }

    Voice3dRecord& voiceOf(std::uint8_t emitter) { return backend.v3[sound.emitters[emitter].voice]; }
};

}  // namespace sound_test

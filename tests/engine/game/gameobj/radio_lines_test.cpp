#include <gtest/gtest.h>

#include <string>

#include "engine/controls/force_feedback.h"
#include "engine/game/gameobj/radio_lines.h"
#include "engine/run/sound_queue.h"
#include "object_world.h"

namespace {

using namespace engine;
using object_world::TestWorld;

std::vector<RadioRequest> said;
bool radio_is_busy = false;

struct RadioDouble {
    WorldServices services;
    RadioDouble() {
        said.clear();
        radio_is_busy = false;
        services.radio_say = [](const SimContext&, const RadioRequest& r) { said.push_back(r); };
        services.radio_busy = [](const SimContext&) { return radio_is_busy; };
        services.talking_film = [](const SimContext&, std::uint16_t row) -> std::string_view {
            return row == 4 ? "pilots\\face4" : "";
        };
        setWorldServices(&services);
    }
    ~RadioDouble() { setWorldServices(nullptr); }
};

TEST(ObjectSaysLine, FillsTheRequestWithTheRowsFilmAndTheLineCutToTheirFields) {
    TestWorld t;
    RadioDouble radio;
    const std::string long_line(200, 'x');
    objectSaysLine(t.context, 4, long_line, RadioMode::now, 30);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(std::string(said[0].face_film.data()), "pilots\\face4");
    EXPECT_EQ(std::string(said[0].speech.data()), std::string(127, 'x'));
    EXPECT_EQ(said[0].speaker, 0xFFFFu + 4);
    EXPECT_EQ(said[0].mode, RadioMode::now);
    EXPECT_EQ(said[0].delay, 30);

    t.world->mission_number = 14;
    sayLine(t.context, "ff_013.ut");
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].speaker, 0xFFFFu + 2);
    EXPECT_EQ(said[1].mode, RadioMode::queued);
}

TEST(SayDyingLine, SpeaksAtMostOnceIn600TicksAndNeverOverABusyRadio) {
    TestWorld t;
    RadioDouble radio;
    RandomState random{{5, 6, 7, 8}};
    t.context.random = &random;
    const std::string_view lines[] = {"die_001.ut", "die_002.ut"};
    struct Step {
        std::int32_t tick;
        bool busy;
        std::size_t said_after;
    };
    const Step steps[] = {{1000, true, 0}, {1000, false, 1}, {1599, false, 1}, {1600, true, 1}, {1600, false, 2}, {1700, false, 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.tick);
        radio_is_busy = s.busy;
        sayDyingLine(t.context, 3, s.tick, lines);
        EXPECT_EQ(said.size(), s.said_after);
    }
    sayDyingLine(t.context, 400, 5000, lines);
    EXPECT_EQ(said.size(), 2u);
}

TEST(PushSampleSound, QueuesABankSampleCentredAtFullVolume) {
    TestWorld t;
    pushSampleSound(t.context, 12);  // no queue: nothing
    SoundQueue queue;
    t.context.sounds = &queue;
    pushSampleSound(t.context, 12);
    ASSERT_EQ(queue.commands.length, 1u);
    const auto& sample = std::get<SampleCommand>(queue.commands.items[0]);
    EXPECT_EQ(sample.sound, 12);
    EXPECT_EQ(sample.bank, 0);
    EXPECT_EQ(sample.volume, 127u);
    EXPECT_EQ(sample.pan, 64u);
    EXPECT_EQ(sample.loops, 1);
}

TEST(StartForceEffect, StartsALoadedEffectOnlyWhenItIsNotStillRunning) {
    ForceEffects effects;
    effects[2].loaded = true;
    effects[14].loaded = true;
    ForceFeedbackState state;
    state.effects = &effects;
    ForceFeedbackGate gate{true, true};
    startForceEffect(state, gate, 2, 100);
    EXPECT_EQ(state.starts[2], 100u);
    startForceEffect(state, gate, 2, 300);  // an effect without nodes has ended at once
    EXPECT_EQ(state.starts[2], 300u);
    startForceEffect(state, gate, 3, 100);  // not loaded
    EXPECT_FALSE(state.starts[3]);
    startForceEffect(state, gate, 14, 100);  // held back
    EXPECT_FALSE(state.starts[14]);
    gate.hold_upper_effects = false;
    startForceEffect(state, gate, 14, 100);
    EXPECT_EQ(state.starts[14], 100u);
    gate.on = false;
    startForceEffect(state, gate, 2, 900);
    EXPECT_EQ(state.starts[2], 300u);
    startForceEffect(state, gate, 40, 900);
}

}  // namespace

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <new>

#include "engine/controls/controls_config.h"
#include "engine/controls/force_feedback.h"
#include "force_effect_fixture.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

using engine::ForceEffect;
using engine::MotorLevels;
using namespace frc_fixture;

ForceEffect effectOf(const std::vector<Node>& nodes) {
    auto parsed = formats::parseForceEffect(effectFile(nodes));
    EXPECT_TRUE(parsed);
    return engine::makeForceEffect(parsed ? std::move(*parsed) : std::vector<formats::ForceEffectNode>{});
}

const formats::ForceEffectNode& node(const ForceEffect& e, std::uint32_t id) {
    for (const auto& n : e.nodes)
        if (n.id == id) return n;
    throw std::runtime_error("no node");
}

MotorLevels at(const ForceEffect& e, std::uint32_t id, float t) { return engine::forceEffectLevel(e, node(e, id), t, 0); }

TEST(ForceFeedback, ASequencePlaysItsChildrenInTurn) {
    const ForceEffect e = effectOf({wave(1, 101, 0, 100, 0, 200), pause(2, 100), wave(3, 101, 0, 50, 0, 200),
                                    group(4, 202, {1, 2, 3})});
    EXPECT_FLOAT_EQ(engine::forceEffectDuration(e, node(e, 4), 0), 500.0f);
    EXPECT_FLOAT_EQ(at(e, 4, 100).low, 1.0f);
    EXPECT_FLOAT_EQ(at(e, 4, 250).low, 0.0f);
    EXPECT_FLOAT_EQ(at(e, 4, 350).low, 0.5f);
    EXPECT_FLOAT_EQ(at(e, 4, 500).low, 0.0f);
    EXPECT_FLOAT_EQ(engine::forceEffectRootsDuration(e), 500.0f);  // the children are no roots

    const ForceEffect together = effectOf({wave(1, 101, 0, 100, 0, 200), wave(3, 101, 0, 50, 0, 300),
                                           group(4, 203, {1, 3, 99})});
    EXPECT_FLOAT_EQ(engine::forceEffectDuration(together, node(together, 4), 0), 300.0f);
    EXPECT_FLOAT_EQ(at(together, 4, 100).low, 1.5f);
}

TEST(ForceFeedback, WavesDriveTheirMotor) {
    const ForceEffect e = effectOf({wave(1, 101, 40, 60, -80, 1000), wave(2, 102, 2, 100, -100, 1000),
                                    wave(3, 104, 1, 30, 70, 1000), wave(4, 106, 0, 100, 0, 1000)});
    const MotorLevels fast = at(e, 1, 10);
    EXPECT_FLOAT_EQ(fast.low, 0.0f);
    EXPECT_FLOAT_EQ(fast.high, 0.8f);
    EXPECT_NEAR(at(e, 2, 125).low, 1.0f, 1e-5);  // a peak of |sin| at 2 Hz
    EXPECT_NEAR(at(e, 2, 250).low, 0.0f, 1e-5);
    EXPECT_NEAR(at(e, 2, 375).low, 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(at(e, 3, 100).low, 0.7f);  // square_low: B first
    EXPECT_FLOAT_EQ(at(e, 3, 600).low, 0.3f);
    EXPECT_FLOAT_EQ(at(e, 4, 250).low, 0.25f);
    EXPECT_FLOAT_EQ(at(e, 4, -1).low, 0.0f);
}

TEST(ForceFeedback, TheEnvelopeShapesTheLevel) {
    Node n = wave(1, 101, 0, 100, 0, 1000);
    n.attack_time = 20;
    n.sustain_time = 60;
    n.fade_time = 20;
    n.attack_level = 0;
    n.sustain_level = 100;
    n.fade_level = 0;
    const ForceEffect e = effectOf({n});
    EXPECT_FLOAT_EQ(at(e, 1, 100).low, 0.5f);
    EXPECT_FLOAT_EQ(at(e, 1, 500).low, 1.0f);
    EXPECT_NEAR(at(e, 1, 900).low, 0.5f, 1e-5);
}

TEST(ForceFeedback, GroupsBelowTheFourthLevelContributeNothing) {
    // Five groups deep, and a group that lists itself: neither recurses past the fourth level.
    const ForceEffect deep = effectOf({wave(1, 101, 0, 100, 0, 100), group(2, 203, {1}), group(3, 203, {2}),
                                       group(4, 203, {3}), group(5, 203, {4}), group(6, 203, {5})});
    EXPECT_FLOAT_EQ(engine::forceEffectDuration(deep, node(deep, 5), 0), 100.0f);
    EXPECT_FLOAT_EQ(engine::forceEffectDuration(deep, node(deep, 6), 0), 0.0f);
    EXPECT_FLOAT_EQ(at(deep, 5, 50).low, 1.0f);
    EXPECT_FLOAT_EQ(at(deep, 6, 50).low, 0.0f);
    const ForceEffect loop = effectOf({group(1, 202, {1, 1})});
    EXPECT_FLOAT_EQ(engine::forceEffectDuration(loop, node(loop, 1), 0), 0.0f);
    EXPECT_FLOAT_EQ(at(loop, 1, 0).low, 0.0f);
}

TEST(ForceFeedback, SharedAndSelfListedChildrenCostNoMoreThanTheFileHolds) {
    // A sequence that lists itself 200 times (under a kilobyte), and four levels of groups that
    // each list the level below 16 times: walked as a tree, 200^4 and 16^4 paths.
    const ForceEffect self = effectOf({group(1, 202, std::vector<std::uint32_t>(200, 1))});
    std::vector<Node> levels = {wave(1, 101, 0, 100, 0, 100)};
    for (std::uint32_t id = 2; id <= 5; ++id) levels.push_back(group(id, 203, std::vector<std::uint32_t>(16, id - 1)));
    const ForceEffect shared = effectOf(levels);

    struct Case { const char* what; const ForceEffect& effect; std::uint32_t root; float duration; float low; };
    const Case cases[] = {
        {"a sequence of itself", self, 1, 0.0f, 0.0f},
        {"groups sharing their children", shared, 5, 100.0f, 65536.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LE(c.effect.step_cap, c.effect.nodes.size() + 200u);
        EXPECT_FLOAT_EQ(engine::forceEffectDuration(c.effect, node(c.effect, c.root), 0), c.duration);
        EXPECT_FLOAT_EQ(engine::forceEffectRootsDuration(c.effect), c.duration);
        std::size_t steps = 0;
        EXPECT_FLOAT_EQ(engine::forceEffectLevel(c.effect, node(c.effect, c.root), 50.0f, 0, &steps).low, c.low);
        EXPECT_LE(steps, c.effect.step_cap);
    }
    // The frame's mix walks the same way, and clamps the sum.
    engine::ForceEffects effects;
    effects[0] = self;
    effects[1] = shared;
    engine::ForceFeedbackState state;
    state.effects = &effects;
    state.starts[0] = 0;
    state.starts[1] = 0;
    EXPECT_FLOAT_EQ(engine::mixForceFeedback(state, 5).low, 1.0f);
    EXPECT_FALSE(state.starts[0]);  // lasts nothing
    EXPECT_TRUE(state.starts[1]);
}

TEST(ForceFeedback, AFailedAllocationWhileReadingIsWarnedOf) {
    test_support::LogCapture log;
    const engine::ForceEffects effects = engine::loadForceEffects([&](std::string_view path) -> Result<std::optional<core::Bytes>> {
        if (path == "forces\\lc.frc") throw std::bad_alloc();
        return std::optional<core::Bytes>(effectFile({pause(1, 10)}));
    });
    EXPECT_FALSE(effects[0].loaded);
    EXPECT_TRUE(effects[1].loaded);
    EXPECT_TRUE(log.hasLine("warning(input): can't read forces\\lc.frc, so its effect plays nothing: OutOfMemory"));
    EXPECT_EQ(log.lines().size(), 1u);
}

struct RumbleDouble {
    int calls = 0;
    float low = -1, high = -1;
};

TEST(ForceFeedback, TheMixIsClampedAndSentToTheRumble) {
    engine::ForceEffects effects;
    effects[0] = effectOf({wave(1, 101, 0, 100, 0, 500), wave(2, 101, 0, 80, 0, 300)});
    effects[1] = effectOf({wave(1, 101, 40, 30, 0, 100)});
    engine::ForceFeedbackState state;
    state.effects = &effects;
    state.starts[0] = 100;
    state.starts[1] = 100;
    state.starts[2] = 100;  // no nodes: cleared
    state.shakes[0] = {50, 0.5f, true};

    static RumbleDouble rumble;
    static engine::ControllerOps ops{};
    ops.rumble = [](void*, float low, float high) {
        ++rumble.calls;
        rumble.low = low;
        rumble.high = high;
    };
    engine::ControlsConfig controls;
    controls.controller.controller_present = true;
    controls.controller.rumble = true;
    controls.controller.ops = &ops;
    engine::updateForceFeedback(state, controls, 105);
    EXPECT_EQ(rumble.calls, 1);
    EXPECT_FLOAT_EQ(rumble.low, 1.0f);
    EXPECT_FLOAT_EQ(rumble.high, 0.3f);
    EXPECT_FALSE(state.starts[2]);

    // 200 ms in, the 100 ms effect is over; a shake lasts one second.
    const MotorLevels later = engine::mixForceFeedback(state, 120);
    EXPECT_FALSE(state.starts[1]);
    EXPECT_FLOAT_EQ(later.high, 0.0f);
    EXPECT_FLOAT_EQ(later.low, 1.0f);
    engine::mixForceFeedback(state, 140);
    EXPECT_TRUE(state.shakes[0].active);
    EXPECT_TRUE(state.starts[0]);
    EXPECT_EQ(engine::mixForceFeedback(state, 150).low, 0.0f);
    EXPECT_FALSE(state.shakes[0].active);
    EXPECT_FALSE(state.starts[0]);

    controls.controller.rumble = false;
    engine::updateForceFeedback(state, controls, 151);
    EXPECT_EQ(rumble.calls, 1);
}

TEST(ForceFeedback, LoadingLogsWhatPlaysNothing) {
    std::map<std::string, Result<std::optional<core::Bytes>>> files;
    files.emplace("forces\\Shake.frc", std::optional<core::Bytes>(effectFile({wave(1, 101, 0, 100, 0, 10)})));
    files.emplace("forces\\lc.frc", std::optional<core::Bytes>(core::Bytes{'R', 'I', 'F', 'F'}));
    files.emplace("forces\\pc.frc", Result<std::optional<core::Bytes>>(Error::AccessDenied));
    files.emplace("forces\\mb.frc", std::optional<core::Bytes>(riff({})));
    test_support::LogCapture log;
    const engine::ForceEffects effects = engine::loadForceEffects([&](std::string_view path) -> Result<std::optional<core::Bytes>> {
        const auto found = files.find(std::string(path));
        if (found == files.end()) return std::optional<core::Bytes>();
        return found->second;
    });
    EXPECT_TRUE(effects[12].loaded);
    EXPECT_EQ(effects[12].nodes.size(), 1u);
    EXPECT_TRUE(effects[2].loaded);
    EXPECT_TRUE(effects[2].nodes.empty());
    EXPECT_FALSE(effects[0].loaded);
    EXPECT_FALSE(effects[1].loaded);
    EXPECT_TRUE(log.hasLine("warning(input): forces\\lc.frc isn't an effect file, so its effect plays nothing: NotAnEffectFile"));
    EXPECT_TRUE(log.hasLine("warning(input): can't read forces\\pc.frc, so its effect plays nothing: AccessDenied"));
    EXPECT_TRUE(log.hasLine("warning(input): forces\\Afterburn.frc is missing, so its effect plays nothing"));
    EXPECT_EQ(log.lines().size(), 2u + 17u);
}

TEST(ForceFeedback, TheRunsReaderFindsTheForcesFolder) {
    test_support::TempFolder game;
    game.write("FORCES/shake.FRC", effectFile({pause(1, 10)}));
    const engine::ForceEffects effects = engine::loadForceEffects(engine::gameFolderReader(nullptr, game.path()));
    EXPECT_TRUE(effects[12].loaded);
    EXPECT_FALSE(effects[13].loaded);
}

}  // namespace

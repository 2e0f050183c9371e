#include <gtest/gtest.h>

#include <algorithm>

#include "engine/game/executor/mission_commands.h"
#include "engine/game/executor/mission_image.h"
#include "mission_vm_fixture.h"
#include "model_fixture.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

using namespace vm_fixture;

namespace {

// Ship 0 with a one-part model whose part plays "deploy" (looping) and "turn".
struct Animated {
    Machine m;
    test_support::CountingAllocator allocator;
    std::vector<model_fixture::PartSpec> specs{{"hull"}};
    formats::ShpModel model = model_fixture::makeModel(specs);
    std::unique_ptr<engine::ModelRenderData> data = model_fixture::makeRenderData(specs, allocator);
    Animated() {
        for (const char* name : {"turn", "deploy"}) {
            formats::AnimationClip clip = model_fixture::clip(name, {{0, 0.1f, 0}, {10, 0.2f, 0}});
            clip.clip.bytes[4] = 2;
            model.parts[0].animation_clips.push_back(clip);
        }
        m.mission.ships.push_back(shipOf(0xFFFF));
        m.mission.extra_strings = {"DEPLOY", "DEPL"};
        m.build();
        engine::GameObject& ship = m.world->objects[0];
        ship.instance = *engine::buildModelInstance(allocator, model, *data, {}, 0);
        ship.has_instance = 1;
    }
    ~Animated() { engine::releaseModelInstance(m.world->objects[0].instance, allocator); }
    engine::ModelNode& node() { return m.world->objects[0].instance.nodes[0]; }
    std::uint32_t text(std::string_view s) const {
        const std::string z = std::string(s) + '\0';
        const auto at = std::search(m.bound.image.begin(), m.bound.image.end(), z.begin(), z.end());
        return static_cast<std::uint32_t>(at - m.bound.image.begin());
    }
    void command(std::uint8_t command, std::uint32_t name) {
        engine::CommandCall call{m.vm.get(), {m.ship(0), name}, 2, 0};
        EXPECT_EQ(engine::mission_command_handlers[command](call), engine::command_result::run_on);
    }
};

}  // namespace

TEST(AnimationCommands, StartReverseAndStopTheNamedAnimation) {
    Animated a;
    a.command(17, a.text("DEPL"));  // a prefix names no animation
    EXPECT_EQ(a.node().play_mode, 0);
    a.command(17, a.text("DEPLOY"));
    EXPECT_EQ(a.node().current_animation, 1u);
    EXPECT_EQ(a.node().play_mode, 2);
    EXPECT_EQ(a.node().play_speed, 4.0f);
    EXPECT_EQ(a.node().animated, 1);
    a.node().anim_clock = 6;
    a.command(61, a.text("DEPLOY"));
    EXPECT_EQ(a.node().play_speed, -4.0f);
    EXPECT_EQ(a.node().anim_clock, 6);
    a.command(72, a.text("DEPLOY"));
    EXPECT_EQ(a.node().play_mode, 0);
    EXPECT_EQ(a.node().anim_clock, 6);
}

TEST(AnimationCommands, ATextOutsideTheFileIsReportedOnceAndDoesNothing) {
    Animated a;
    test_support::LogCapture log;
    const auto size = static_cast<std::uint32_t>(a.m.bound.image.size());
    a.m.bound.image.back() = 'x';  // the last text runs to the end without its zero
    a.command(17, size - 1);
    a.command(17, size + 40);
    EXPECT_EQ(a.node().play_mode, 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning(mission): a script command's text at 0x" +
                                                     engine::mission_image::hex8(size - 1) +
                                                     " runs outside the mission's file, so the command does nothing: OutsideImage"}));
}

TEST(AnimationCommands, PrintDebugMessageLogsItsTextEvenWhenTheMissionDoesNotRun) {
    Animated a;
    a.m.vm->mission_runs = false;
    test_support::LogCapture log;
    engine::CommandCall call{a.m.vm.get(), {a.text("DEPLOY")}, 1, 0};
    EXPECT_EQ(engine::mission_command_handlers[10](call), engine::command_result::run_on);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"info(mission): DEBUG: DEPLOY"}));
}

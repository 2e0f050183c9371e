#include "engine/run/sound_queue.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/log_capture.h"

namespace {

// An allocator that refuses once its budget of allocations is spent, and counts what is live.
struct Budget {
    int allocations_left = 1000;
    int live = 0;
    std::vector<std::size_t> sizes;
};

engine::QueueAllocator budgeted(Budget& b) {
    engine::QueueAllocator a;
    a.context = &b;
    a.allocate = [](void* c, std::size_t bytes) -> void* {
        auto& budget = *static_cast<Budget*>(c);
        if (budget.allocations_left-- <= 0) return nullptr;
        ++budget.live;
        budget.sizes.push_back(bytes);
        return std::malloc(bytes);
    };
    a.extend = [](void*, void*, std::size_t, std::size_t) { return false; };
    a.free = [](void* c, void* block, std::size_t) {
        --static_cast<Budget*>(c)->live;
        std::free(block);
    };
    return a;
}

}  // namespace

TEST(SoundQueue, CommandsAppendInOrderAndGrowByHalf) {
    Budget budget;
    engine::SoundQueue queue(budgeted(budget));
    for (std::uint16_t n = 0; n < 10; ++n) {
        engine::SampleCommand c;
        c.sound = n;
        engine::pushSoundCommand(&queue, c);
    }
    ASSERT_EQ(queue.commands.length, 10u);
    for (std::uint16_t n = 0; n < 10; ++n) EXPECT_EQ(std::get<engine::SampleCommand>(queue.commands.items[n]).sound, n);
    // Room for 1 more: 1 + 0 + 1 = 2 entries; then 3 needed → 5, 6 needed → 10.
    const std::size_t size = sizeof(engine::SoundCommand);
    EXPECT_EQ(budget.sizes, (std::vector<std::size_t>{2 * size, 5 * size, 10 * size}));
    EXPECT_EQ(queue.commands.capacity, 10u);
}

TEST(SoundQueue, AFailedGrowthDropsTheCommandWithOneWarningAndFreesItsSpeech) {
    Budget budget;
    test_support::LogCapture log;
    {
        engine::SoundQueue queue(budgeted(budget));
        const std::uint8_t line[] = {'R', 'I', 'F', 'F'};
        auto copy = engine::copyIntoQueue(queue, line, sizeof line);
        ASSERT_TRUE(copy);
        EXPECT_EQ(budget.live, 1);
        budget.allocations_left = 0;
        engine::pushSoundCommand(&queue, engine::SpeechCommand{*copy, {0, 2, 0}});
        EXPECT_EQ(queue.commands.length, 0u);
        EXPECT_EQ(budget.live, 0) << "the refused line's copy is freed at once";
        engine::pushSoundCommand(&queue, engine::EffectsEndedCommand{});
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "warning(sound): the sound misses a command of the game's (speech): out of memory",
                                   "warning(sound): the sound misses a command of the game's (effects_ended): out of "
                                   "memory"}));

        engine::DrawingCueQueue cues(budgeted(budget));
        engine::pushDrawingCue(&cues, engine::NebulaAskedCue{3});
        EXPECT_TRUE(log.hasLine("warning(cues): drawing misses a cue of the game's (nebula_asked): out of memory"));
    }
    EXPECT_EQ(budget.live, 0);
}

TEST(SoundQueue, WithoutAQueueNothingIsQueuedOrLogged) {
    test_support::LogCapture log;
    engine::pushSoundCommand(nullptr, engine::SampleCommand{});
    engine::pushDrawingCue(nullptr, engine::MissionStartedCue{});
    EXPECT_EQ(log.text(), "");
}

TEST(DrawingCueQueue, TrailsTakeTheNextIdAndCuesGrowByHalfPlusTwo) {
    engine::DrawingCueQueue cues;
    cues.next_trail = 41;
    engine::pushDrawingCue(&cues, engine::TrailStartedCue{});
    engine::pushDrawingCue(&cues, engine::TrailLeftCue{41});
    engine::pushDrawingCue(&cues, engine::TrailStartedCue{});
    ASSERT_EQ(cues.cues.length, 3u);
    EXPECT_EQ(std::get<engine::TrailStartedCue>(cues.cues.items[0]).trail, 41u);
    EXPECT_EQ(std::get<engine::TrailStartedCue>(cues.cues.items[2]).trail, 42u);
    EXPECT_EQ(cues.next_trail, 43u);
    EXPECT_EQ(cues.cues.capacity, 3u);  // 1 needed: 1 + 0 + 2
    EXPECT_EQ(engine::drawingCueKindName(cues.cues.items[1]), "trail_left");
}

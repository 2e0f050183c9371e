// The world's side of the tick thread: each pass takes its own copy of the simulation context and
// of the running mission, then runs the due ticks through runWorldTicks.
#pragma once
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/ticks/world_update.h"
#include "engine/run/tick_thread.h"

namespace engine {

struct InputState;
struct MissionVm;

class GameTickWorld final : public TickWorld {
public:
    // `context` is the run's live context (its mission slot set while a mission flies); `input`
    // the tick's input, `frame_input` the main thread's (none: no hand-over).
    GameTickWorld(const SimContext& context, InputState& input, InputState* frame_input, WorldTickHooks hooks)
        : live_(&context), input_(&input), frame_input_(frame_input), hooks_(hooks) {}

    void takePassCopy() override;
    std::uint32_t runWorldTicks(GameClock& clock, bool launch_lag) override;

    WorldTickHooks& hooks() { return hooks_; }

private:
    const SimContext* live_;
    InputState* input_;
    InputState* frame_input_;
    WorldTickHooks hooks_;
    SimContext copy_;
    MissionVm* mission_ = nullptr;
};

}  // namespace engine

#include "engine/game/ticks/tick_world.h"

#include "engine/game/ticks/world_ticks.h"

namespace engine {

void GameTickWorld::takePassCopy() {
    copy_ = *live_;
    mission_ = copy_.mission;
}

std::uint32_t GameTickWorld::runWorldTicks(GameClock& clock, bool launch_lag) {
    // A launching ship that stays a frame behind its carrier is not re-placed by the update.
    const std::uint8_t flag = launch_lag ? 1 : 0;
    return engine::runWorldTicks(clock, *input_, frame_input_, copy_, flag, mission_, hooks_);
}

}  // namespace engine

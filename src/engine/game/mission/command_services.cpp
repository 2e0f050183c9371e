#include "engine/game/mission/command_services.h"

#include "engine/game/ai/orders/order_stack.h"

namespace engine {
namespace {

void createShip(void* context, const SimContext& sim, const formats::BoundMission& mission, std::uint16_t index) {
    const auto* extras = static_cast<const MissionShipExtras*>(context);
    createMissionShips(sim, mission, index, extras ? *extras : MissionShipExtras{});
}

void removeShip(const SimContext& sim, std::uint16_t slot) {
    if (sim.world && slot < object_slot_count) removeObject(sim, slot);
}

}  // namespace

MissionCommandServices missionCommandServices(const MissionShipExtras* extras) {
    MissionCommandServices services;
    services.context = const_cast<MissionShipExtras*>(extras);
    services.create_mission_ship = &createShip;
    services.remove_object = &removeShip;
    return services;
}

}  // namespace engine

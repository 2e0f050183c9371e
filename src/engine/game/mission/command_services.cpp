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

std::uint32_t pushOrder(const SimContext& sim, std::uint16_t slot, std::uint16_t order, CommandTarget target) {
    if (!sim.world || slot >= object_slot_count) return order_push::refused;
    const OrderPushed pushed = orderPush(sim, slot, order, Target{target.kind, target.index, target.component});
    if (pushed == OrderPushed::conflict) warnOrderRefused(*sim.world, slot, order);
    return static_cast<std::uint32_t>(pushed);
}

Result<bool> makeWay(const SimContext& sim, std::uint16_t slot) {
    if (!sim.world || slot >= object_slot_count) return false;
    return makeWayForOrder(sim, slot, 0, false);
}

}  // namespace

MissionCommandServices missionCommandServices(const MissionShipExtras* extras) {
    MissionCommandServices services;
    services.context = const_cast<MissionShipExtras*>(extras);
    services.create_mission_ship = &createShip;
    services.remove_object = &removeShip;
    services.push_order = &pushOrder;
    services.make_way = &makeWay;
    return services;
}

}  // namespace engine

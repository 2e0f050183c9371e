// The commands that set ships moving along the mission's curves, into a dock, or place them on a
// point at once. The orders fly the movement; these fill in what the orders read.
#include "engine/game/executor/mission_commands.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/world.h"
#include "formats/mission_bind.h"

namespace engine {
namespace {

namespace image = mission_image;
using formats::MissionSection;

constexpr std::uint16_t order_ship_follow_curve = 17;
constexpr std::uint16_t order_dock = 109;
constexpr std::uint16_t order_ship_follow_curve_backwards = 119;
constexpr std::uint32_t flags_take_no_orders = 0x40 | 0x800 | 0x10000000;

std::uint32_t push(const MissionVm& vm, const SimContext& context, std::uint16_t slot, std::uint16_t order, CommandTarget target) {
    if (!vm.services.push_order) return order_push::refused;
    return vm.services.push_order(context, slot, order, target);
}

// The rest of a curve command: the curve, the duration and, for the moving curves, the ship whose
// movement offsets the curve. The taken order's first three state words carry them.
void followCurveOnShip(const CommandCall& rest, const SimContext& context, GameObject& ship, std::uint16_t slot,
                       std::uint16_t order, bool offset_wanted) {
    const MissionVm& vm = *rest.vm;
    if (push(vm, context, slot, order, CommandTarget{}) != order_push::taken || ship.order_count < 1) return;
    const std::uint32_t curve = rest.operands[0];
    const std::uint32_t offset = rest.operands[2];
    const std::uint32_t curve_index =
        namesNothing(curve) ? 0xFFFFFFFFu : (curve - image::section(vm, MissionSection::curves).offset) / formats::record_size::curve;
    const std::uint32_t offset_ship = offset_wanted && !namesNothing(offset)
                                          ? (offset - image::section(vm, MissionSection::ships).offset) / formats::record_size::ship
                                          : 0xFFFFFFFFu;
    OrderStackEntry& top = ship.orders[0];
    setEntryStateWord(top, curve_index);
    top.words[7] = static_cast<std::uint16_t>(rest.operands[1]);
    top.words[8] = static_cast<std::uint16_t>(rest.operands[1] >> 16);
    top.words[9] = static_cast<std::uint16_t>(offset_ship);
    top.words[10] = static_cast<std::uint16_t>(offset_ship >> 16);
}

void shipFollowCurveOnShip(const CommandCall& rest, const SimContext& context, GameObject& ship, std::uint16_t slot) {
    followCurveOnShip(rest, context, ship, slot, order_ship_follow_curve, false);
}
void movingShipFollowCurveOnShip(const CommandCall& rest, const SimContext& context, GameObject& ship, std::uint16_t slot) {
    followCurveOnShip(rest, context, ship, slot, order_ship_follow_curve, true);
}
void movingShipBackupCurveOnShip(const CommandCall& rest, const SimContext& context, GameObject& ship, std::uint16_t slot) {
    followCurveOnShip(rest, context, ship, slot, order_ship_follow_curve_backwards, true);
}

}  // namespace

std::uint32_t commandShipFollowCurve(const CommandCall& call) {
    forEachCommandShip(call, &shipFollowCurveOnShip);
    return command_result::run_on;
}
std::uint32_t commandMovingShipFollowCurve(const CommandCall& call) {
    forEachCommandShip(call, &movingShipFollowCurveOnShip);
    return command_result::run_on;
}
std::uint32_t commandMovingShipBackupCurve(const CommandCall& call) {
    forEachCommandShip(call, &movingShipBackupCurveOnShip);
    return command_result::run_on;
}

std::uint32_t commandDock(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return command_result::run_on;
    const std::optional<std::uint16_t> slot = commandShipSlot(vm, call.operands[0]);
    if (!slot) return command_result::run_on;
    const std::optional<std::uint32_t> to =
        image::recordIndex(image::section(vm, MissionSection::ships), call.operands[1], formats::record_size::ship);
    const CommandTarget fallback{0, to ? static_cast<std::uint16_t>(*to) : std::uint16_t{0xFFFF},
                                 static_cast<std::int16_t>(static_cast<std::uint16_t>(call.operands[2]))};
    push(vm, vm.context, *slot, order_dock, commandTarget(vm, call.operands[1], fallback));
    return command_result::run_on;
}

std::uint32_t commandSnapToPoint(const CommandCall& call) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return command_result::run_on;
    const std::optional<std::uint16_t> slot = commandShipSlot(vm, call.operands[0]);
    const std::optional<std::uint16_t> point = commandShipSlot(vm, call.operands[1]);
    if (!slot || !point) return command_result::run_on;
    World& world = *vm.context.world;
    GameObject& ship = world.objects[*slot];
    if (ship.flags & flags_take_no_orders) return command_result::run_on;
    const ObjectFrame& at = world.objects[*point].current;
    for (ObjectFrame* frame : {&ship.current, &ship.previous}) {
        frame->position = at.position;
        frame->axes = at.axes;
    }
    ship.drawn.position = at.position;
    ship.drawn.axes = at.axes;
    // It comes to rest there.
    ship.velocity = Vec3{};
    ship.step_rotation = Mat3{};
    ship.throttle = ship.roll_command = ship.turn_command_x = ship.turn_command_y = 0;
    ship.speed = ship.turn_rate_x = ship.turn_rate_y = 0;
    return command_result::run_on;
}

}  // namespace engine

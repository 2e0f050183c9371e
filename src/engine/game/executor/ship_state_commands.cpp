// The commands that switch single properties of ships: engines, guns, missiles, ejection,
// sides, targeting, invulnerability, processing, nav and escort points, places and facing. A
// ship operand may carry a component, on which a few of them act instead of on the whole ship.
#include <cmath>
#include <cstring>

#include "engine/game/executor/mission_commands.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/guns.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "formats/mission_bind.h"

namespace engine {
namespace {

namespace image = mission_image;
using formats::MissionSection;

namespace flag {
inline constexpr std::uint32_t targetable = 0x200;
inline constexpr std::uint32_t disabled = 0x400;
inline constexpr std::uint32_t ejected = 0x800;
inline constexpr std::uint32_t guns_disabled = 0x8000;
inline constexpr std::uint32_t missiles_disabled = 0x10000;
inline constexpr std::uint32_t engines_disabled = 0x20000;
inline constexpr std::uint32_t eject_disabled = 0x40000;
inline constexpr std::uint32_t do_not_disturb = 0x80000;
inline constexpr std::uint32_t avoidance_disabled = 0x100000;
}  // namespace flag

void setFlag(GameObject& ship, std::uint32_t bit, bool on) {
    if (on) ship.flags |= bit;
    else ship.flags &= ~bit;
}

// The per-ship steps get the operands from the second on: rest.operands[0] is operand 2.
template <std::uint32_t bit>
void flagOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    setFlag(ship, bit, rest.operands[0] != 0);
}

// The component the first operand carries on this ship, if it names one the ship has.
ModelNode* markedNode(const CommandCall& rest, GameObject& ship) {
    const std::int16_t component = markedComponent(*rest.vm, rest.slot, 0);
    if (component < 0 || component >= ship.component_count || static_cast<std::size_t>(component) >= ship.components.size())
        return nullptr;
    return ship.components[static_cast<std::size_t>(component)];
}

void setShipAvoidanceOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    if (ship.ship_type != empty_ship_type) setFlag(ship, flag::avoidance_disabled, rest.operands[0] != 0);
}

void setHostileOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    ship.side = rest.operands[0] != 0 ? 1 : 0;
}

void setTargetableOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    const bool on = rest.operands[0] != 0;
    if (ModelNode* node = markedNode(rest, ship)) {
        node->targetable = on ? 1 : 0;
        return;
    }
    setFlag(ship, flag::targetable, on && ship.type_stats && (ship.type_stats->type_flags & 1));
}

bool trainingMission(const World& world) {
    return (world.mode_word & 0xFF) == 1 || (world.mission_number >= 30 && world.mission_number <= 35);
}

void setInvulnerabilityOnShip(const CommandCall& rest, const SimContext& context, GameObject& ship, std::uint16_t slot) {
    if (slot < context.world->player_ship_count && !trainingMission(*context.world)) return;
    const std::int16_t component = markedComponent(*rest.vm, rest.slot, 0);
    if (component >= 0) {
        if (static_cast<std::size_t>(component) < ship.component_modes.size())
            ship.component_modes[static_cast<std::size_t>(component)].protection = static_cast<std::uint16_t>(rest.operands[0]);
        return;
    }
    ship.invulnerability = static_cast<std::uint8_t>(rest.operands[0]);
}

void disableObjectOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    const bool on = rest.operands[0] != 0;
    const std::int16_t component = markedComponent(*rest.vm, rest.slot, 0);
    if (component < 0) {
        setFlag(ship, flag::disabled, on);
        return;
    }
    ModelNode* node = markedNode(rest, ship);
    if (!node || !(ship.has_instance & 1)) return;
    const std::optional<NodeLocation> at = locateNode(ship.instance, node);
    if (!at || !at->instance) return;
    const std::int32_t id = node->component_id;
    for (ModelNode& other : at->instance->nodes) {
        if (other.destroyed || other.component_id != id) continue;
        other.disabled = static_cast<std::uint8_t>(on ^ ((other.part_flags >> 2) & 1));
    }
}

void setNavPointOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    const std::optional<std::uint16_t> point = commandShipSlot(*rest.vm, rest.operands[0]);
    ship.nav_point = point ? *point : -1;
}

void setEscortPointOnShip(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    const std::optional<std::uint16_t> point = commandShipSlot(*rest.vm, rest.operands[0]);
    ship.escort_point = point ? *point : -1;
}

Vec3 readVec3(const MissionVm& vm, std::uint64_t at) {
    float v[3] = {};
    for (int k = 0; k < 3; ++k) {
        const std::optional<std::uint32_t> word = image::u32(vm, at + 4u * k);
        if (word) std::memcpy(&v[k], &*word, 4);
    }
    return vec3(v[0], v[1], v[2]);
}

void positionRelativeOnShip(const CommandCall& rest, const SimContext& context, GameObject& ship, std::uint16_t slot) {
    MissionVm& vm = *rest.vm;
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (!ships.fits(image::size(vm), formats::record_size::ship) || namesNothing(rest.operands[0])) return;
    const std::uint16_t marker = uncheckedRecordIndex(vm, MissionSection::ships, rest.operands[0], formats::record_size::ship);
    if (marker >= ships.count || marker >= object_slot_count || slot >= ships.count) return;
    const std::uint64_t own = std::uint64_t{ships.offset} + formats::record_size::ship * slot;
    const std::uint64_t theirs = std::uint64_t{ships.offset} + formats::record_size::ship * marker;
    const Vec3 moved = readVec3(vm, own + 8) + (context.world->objects[marker].previous.position - readVec3(vm, theirs + 28));
    const float words[3] = {moved.x, moved.y, moved.z};
    for (int k = 0; k < 3; ++k) {
        std::uint32_t w;
        std::memcpy(&w, &words[k], 4);
        image::putU32(vm, own + 8 + 4u * k, w);
    }
    ship.current.position = moved;
    ship.previous.position = moved;
    ship.drawn.position = moved;
}

void disableLightsStep(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    disableLightsOnShip(ship, rest.operands[0]);
}

void turretSetTargetStep(const CommandCall& rest, const SimContext&, GameObject& ship, std::uint16_t) {
    const std::int16_t component = markedComponent(*rest.vm, rest.slot, 0);
    if (component < 0) return;
    const std::optional<std::uint16_t> target = commandShipSlot(*rest.vm, rest.operands[0]);
    turretSetTargetOnShip(ship, static_cast<std::uint32_t>(component), target.value_or(0xFFFF));
}

// The slot that a single-ship command's operand names, below 400.
GameObject* singleShip(const CommandCall& call, std::uint32_t operand, std::uint16_t* slot = nullptr) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return nullptr;
    const std::optional<std::uint16_t> index = commandShipSlot(vm, operand);
    if (!index) return nullptr;
    if (slot) *slot = *index;
    return &vm.context.world->objects[*index];
}

}  // namespace

std::uint32_t commandDisableEngines(const CommandCall& call) {
    forEachCommandShip(call, &flagOnShip<flag::engines_disabled>);
    return command_result::run_on;
}
std::uint32_t commandDisableMissiles(const CommandCall& call) {
    forEachCommandShip(call, &flagOnShip<flag::missiles_disabled>);
    return command_result::run_on;
}
std::uint32_t commandDisableGuns(const CommandCall& call) {
    forEachCommandShip(call, &flagOnShip<flag::guns_disabled>);
    return command_result::run_on;
}
std::uint32_t commandDisableEject(const CommandCall& call) {
    forEachCommandShip(call, &flagOnShip<flag::eject_disabled>);
    return command_result::run_on;
}
std::uint32_t commandDoNotDisturb(const CommandCall& call) {
    forEachCommandShip(call, &flagOnShip<flag::do_not_disturb>);
    return command_result::run_on;
}
std::uint32_t commandSetShipAvoidance(const CommandCall& call) {
    forEachCommandShip(call, &setShipAvoidanceOnShip);
    return command_result::run_on;
}
std::uint32_t commandSetHostile(const CommandCall& call) {
    forEachCommandShip(call, &setHostileOnShip);
    return command_result::run_on;
}
std::uint32_t commandSetTargetable(const CommandCall& call) {
    forEachCommandShip(call, &setTargetableOnShip);
    return command_result::run_on;
}
std::uint32_t commandSetInvulnerability(const CommandCall& call) {
    forEachCommandShip(call, &setInvulnerabilityOnShip);
    return command_result::run_on;
}
std::uint32_t commandDisableObject(const CommandCall& call) {
    forEachCommandShip(call, &disableObjectOnShip);
    return command_result::run_on;
}
std::uint32_t commandSetNavPoint(const CommandCall& call) {
    forEachCommandShip(call, &setNavPointOnShip);
    return command_result::run_on;
}
std::uint32_t commandSetEscortPoint(const CommandCall& call) {
    forEachCommandShip(call, &setEscortPointOnShip);
    return command_result::run_on;
}
std::uint32_t commandPositionRelative(const CommandCall& call) {
    forEachCommandShip(call, &positionRelativeOnShip);
    return command_result::run_on;
}

std::uint32_t commandDisableLights(const CommandCall& call) {
    forEachCommandShip(call, &disableLightsStep);
    return command_result::run_on;
}
std::uint32_t commandTurretSetTarget(const CommandCall& call) {
    forEachCommandShip(call, &turretSetTargetStep);
    return command_result::run_on;
}

std::uint32_t commandSetPilot(const CommandCall& call) {
    if (GameObject* ship = singleShip(call, call.operands[0])) ship->pilot = static_cast<std::int32_t>(call.operands[1]);
    return command_result::run_on;
}

std::uint32_t commandFaceShip(const CommandCall& call) {
    GameObject* a = singleShip(call, call.operands[0]);
    GameObject* b = singleShip(call, call.operands[1]);
    if (!a || !b) return command_result::run_on;
    const Vec3 d = b->current.position - a->current.position;
    const float yaw = std::atan2(d.x, d.z);
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float pitch = std::atan2(d.y, d.x * sy + d.z * cy);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    Mat3 axes;
    axes.m[0][0] = cy, axes.m[0][1] = -sy * sp, axes.m[0][2] = sy * cp;
    axes.m[1][0] = 0, axes.m[1][1] = cp, axes.m[1][2] = sp;
    axes.m[2][0] = -sy, axes.m[2][1] = -cy * sp, axes.m[2][2] = cy * cp;
    a->current.axes = axes;
    a->previous.axes = axes;
    a->drawn.axes = axes;
    return command_result::run_on;
}

std::uint32_t commandReleaseShip(const CommandCall& call) {
    std::uint16_t slot = 0;
    GameObject* ship = singleShip(call, call.operands[0], &slot);
    if (!ship) return command_result::run_on;
    MissionVm& vm = *call.vm;
    const image::Section ships = image::section(vm, MissionSection::ships);
    if (ships.present() && slot < ships.count) {
        const std::uint64_t at = std::uint64_t{ships.offset} + formats::record_size::ship * slot + 23;
        if (const std::optional<std::uint8_t> flags = image::u8(vm, at)) image::data(vm)[at] = *flags & ~1u;
    }
    ship->random_percent = 100;  // the roll a destroyed ship ejects below: never now
    ship->flags &= ~flag::ejected;
    return command_result::run_on;
}

}  // namespace engine

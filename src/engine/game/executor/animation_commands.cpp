// The commands that start, reverse and stop a named animation on every part of a ship's model,
// and the reading of a command's text operand.
#include <cstring>
#include <string>

#include "core/log.h"
#include "engine/game/executor/mission_commands.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/world.h"

namespace engine {
namespace {

namespace image = mission_image;

constexpr std::uint8_t reported_text_outside = 1u << 1;

enum class Animate : std::uint8_t { start, reverse, stop };

std::uint32_t animateShip(const CommandCall& call, Animate which) {
    MissionVm& vm = *call.vm;
    if (!vm.mission_runs || !vm.context.world) return command_result::run_on;
    const std::optional<std::uint16_t> slot = commandShipSlot(vm, call.operands[0]);
    if (!slot) return command_result::run_on;
    GameObject& ship = vm.context.world->objects[*slot];
    if (!(ship.has_instance & 1)) return command_result::run_on;
    const std::optional<std::string_view> name = stringOperand(vm, call.operands[1]);
    if (!name) return command_result::run_on;
    ModelInstance& instance = ship.instance;
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        if (instance.nodes[k].destroyed) continue;
        switch (which) {
        case Animate::start: startPartAnimation(instance, k, *name, 0, std::nullopt, 4.0f); break;
        case Animate::reverse: startPartAnimation(instance, k, *name, -1, std::nullopt, -4.0f); break;
        case Animate::stop: startPartAnimation(instance, k, *name, -1, std::uint8_t{0}, 4.0f); break;
        }
    }
    return command_result::run_on;
}

}  // namespace

std::optional<std::string_view> stringOperand(MissionVm& vm, std::uint32_t operand) {
    if (vm.mission && operand < image::size(vm)) {
        const auto* from = image::data(vm) + operand;
        if (const void* end = std::memchr(from, 0, image::size(vm) - operand))
            return std::string_view(reinterpret_cast<const char*>(from), static_cast<const std::uint8_t*>(end) - from);
    }
    if (!(vm.reported & reported_text_outside)) {
        vm.reported |= reported_text_outside;
        core::logMessage(core::LogLevel::warning, "mission",
                         "a script command's text at 0x" + image::hex8(operand) +
                             " runs outside the mission's file, so the command does nothing: " + std::string(errorName(Error::OutsideImage)));
    }
    return std::nullopt;
}

std::uint32_t commandStartShipAnimation(const CommandCall& call) { return animateShip(call, Animate::start); }
std::uint32_t commandStartShipAnimationReverse(const CommandCall& call) { return animateShip(call, Animate::reverse); }
std::uint32_t commandStopShipAnimation(const CommandCall& call) { return animateShip(call, Animate::stop); }

}  // namespace engine

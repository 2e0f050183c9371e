#include "engine/game/gameobj/radio_lines.h"

#include <algorithm>

#include "engine/controls/force_feedback.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/sound_queue.h"

namespace engine {

namespace {

void putField(std::array<char, 128>& field, std::string_view text) {
    const std::size_t n = std::min<std::size_t>(text.size(), field.size() - 1);
    std::copy_n(text.data(), n, field.data());
    field[n] = 0;
}

}  // namespace

void objectSaysLine(const SimContext& context, std::uint16_t row, std::string_view line, RadioMode mode, std::int32_t delay) {
    const WorldServices& services = worldServices();
    if (!services.radio_say) return;
    RadioRequest request;
    putField(request.face_film, services.talking_film ? services.talking_film(context, row) : std::string_view());
    putField(request.speech, line);
    request.speaker = 0xFFFFu + row;
    request.mode = mode;
    request.delay = delay;
    services.radio_say(context, request);
}

std::uint16_t missionSpeaker(const SimContext& context) {
    // Without a campaign table, the flying tigers fly from mission 14 on.
    return context.world && context.world->mission_number >= 14 ? 2 : 4;
}

void sayLine(const SimContext& context, std::string_view line) {
    objectSaysLine(context, missionSpeaker(context), line, RadioMode::queued, -1);
}

void sayRandomLine(const SimContext& context, std::span<const std::string_view> lines) {
    if (lines.empty() || !context.random) return;
    const auto k = static_cast<std::size_t>(nextRandom(*context.random) & 0x7FFF) % lines.size();
    sayLine(context, lines[k]);
}

void sayDyingLine(const SimContext& context, std::uint16_t slot, std::int32_t tick, std::span<const std::string_view> lines) {
    if (!context.world || slot >= object_slot_count || lines.empty()) return;
    World& world = *context.world;
    if (world.dying_line_said && tick - world.dying_line_tick < dying_line_interval) return;
    const WorldServices& services = worldServices();
    if (services.radio_busy && services.radio_busy(context)) return;
    world.dying_line_said = 1;
    world.dying_line_tick = tick;
    sayRandomLine(context, lines);
}

void pushSampleSound(const SimContext& context, std::uint16_t sound) {
    SampleCommand command;
    command.sound = sound;
    pushSoundCommand(context.sounds, command);
}

void startForceEffect(ForceFeedbackState& state, const ForceFeedbackGate& gate, std::uint32_t effect, std::uint32_t tick) {
    if (effect >= force_effect_count) return;
    if (state.starts[effect] && state.effects) {
        const float elapsed_ms = static_cast<float>(tick - *state.starts[effect]) * 10.0f;
        if (elapsed_ms < forceEffectRootsDuration((*state.effects)[effect])) return;
    }
    if (!gate.on || !state.effects || !(*state.effects)[effect].loaded) return;
    if (effect >= 13 && gate.hold_upper_effects) return;
    state.starts[effect] = tick;
}

void raiseDestroyed(const SimContext& context, std::uint16_t slot, std::string_view component) {
    if (!context.world || slot >= object_slot_count) return;
    if (worldServices().raise_destroyed_event_named) worldServices().raise_destroyed_event_named(context, slot, component);
}

void raiseCameraReached(const SimContext& context, std::uint16_t ship_record) {
    if (!context.world || !context.mission) return;
    if (hookEnabled(context.world->hook_gate, hook::camera_reached)) {
        std::uint16_t argument = ship_record;
        HookCall call{context.world->hook_gate, hook::camera_reached, &argument, nullptr, nullptr, &context};
        dispatchHook(call);
    }
    if (worldServices().raise_camera_reached_event) worldServices().raise_camera_reached_event(context, ship_record);
}

}  // namespace engine

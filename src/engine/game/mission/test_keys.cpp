#include "engine/game/mission/test_keys.h"

#include <array>
#include <string>

#include "core/log.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/frame_input.h"
#include "formats/model_library.h"

namespace engine {
namespace {

constexpr std::uint32_t game_type_count = 256;
constexpr std::uint32_t first_twin_type = 244;

bool gameTypeHasModel(const formats::ShipTypeCatalog* types, std::uint32_t type) {
    return types && !types->gameShipType(type).model.empty();
}

// The type the switch counts from: a mods' type stays itself, a twin type counts as its player
// type (and so does any other type from 244 up).
std::uint32_t switchStartType(const SimContext& context, std::uint32_t type) {
    const bool mods_type = type >= game_type_count && context.ship_tables &&
                           type - game_type_count < context.ship_tables->mod_ship_types.size();
    if (!mods_type && type >= first_twin_type) return type - first_twin_type;
    return type;
}

// The next type from `from` in the direction that has a model, and how many steps it took; the
// start itself after a full turn when none has one.
std::pair<std::uint32_t, std::uint32_t> nextTypeWithModel(const formats::ShipTypeCatalog* types, std::uint32_t from,
                                                          std::int8_t direction) {
    std::uint32_t type = from & 0xFF;
    for (std::uint32_t step = 1; step <= game_type_count; ++step) {
        type = (type + static_cast<std::uint32_t>(direction)) & 0xFF;
        if (gameTypeHasModel(types, type)) return {type, step};
    }
    return {from, game_type_count};
}

struct TestKey {
    std::uint8_t code;
    std::int8_t direction;  // 0: the wing
};
constexpr std::array<TestKey, 3> test_keys{{{key_f2, -1}, {key_f3, +1}, {key_f4, 0}}};
constexpr std::array<std::uint8_t, 6> modifier_keys{42, 54, 29, 157, 56, 184};

}  // namespace

Result<void> switchPlayerShipType(const TestKeyServices& run, const SimContext& context, std::int8_t direction) {
    World& world = *context.world;
    if (world.player_slot >= object_slot_count) return {};
    std::uint32_t from = switchStartType(context, world.objects[world.player_slot].ship_type);
    // The turn is counted in steps rather than by meeting the start type again: a start type
    // without a model of its own (a mods' type's number, say) is never met, and the switching
    // must still end.
    std::uint32_t walked = 0;
    for (;;) {
        const auto [type, steps] = nextTypeWithModel(run.ship_types, from, direction);
        walked += steps;
        if (world.player_slot < world.loadout_ships.size())
            world.loadout_ships[world.player_slot] = {static_cast<std::int32_t>(type), 1};
        if (run.restart_mission) OBR_TRY_VOID(run.restart_mission());
        if (world.objects[world.player_slot].model || walked >= game_type_count) return {};
        core::logMessage(core::LogLevel::warning, "default",
                         "ship type " + std::to_string(type) + " is left out: the game has no model for it");
        from = type;
    }
}

void spawnTestWing(const SimContext& context, const TypeModelSource& models) {
    if (context.can_load != 1 || !context.world || !context.ship_tables || !context.random) return;
    World& world = *context.world;
    const std::uint16_t player = world.player_slot;
    if (player >= object_slot_count) return;
    const ObjectFrame& frame = world.objects[player].current;
    Mat3 facing = frame.axes;  // half a turn about the local y axis: x and z reversed
    for (int r = 0; r < 3; ++r) {
        facing.m[r][0] = -facing.m[r][0];
        facing.m[r][2] = -facing.m[r][2];
    }
    for (int i = 0; i < 4; ++i) {
        const float across = (static_cast<float>(i) - 1.5f) * 3000.0f;
        const Vec3 position = frame.position + frame.axes.column(0) * across + frame.axes.column(2) * 150000.0f;
        const Result<std::uint16_t> made = createObject(world, *context.ship_tables, models, SlotRequest{}, test_wing_ship_type, 0,
                                                        position, *context.random);
        if (!made) {
            core::logMessage(core::LogLevel::warning, "test_keys",
                             "the wing is left out: " + std::string(errorName(made.error())));
            return;
        }
        GameObject& ship = world.objects[*made];
        ship.current.axes = facing;
        ship.previous.axes = facing;
        ship.drawn.axes = facing;
        ship.pilot = test_wing_pilot;
        pushOrderAt(context, *made, order_fight, player);
    }
}

Result<void> handleTestKeys(InputState& input, std::uint8_t ticks_result, std::uint16_t mission_number,
                            const SimContext& context, const TestKeyServices& run) {
    // A press counts once: its handled mark goes when the key is up again.
    for (const TestKey& key : test_keys)
        if (!input.keys[key.code]) input.frame_latches[key.code] = 0;
    if (ticks_result != 0 || mission_number != 0) return {};
    for (const std::uint8_t modifier : modifier_keys)
        if (input.keys[modifier]) return {};
    for (const TestKey& key : test_keys) {
        if (!input.keys[key.code] || input.frame_latches[key.code] || input.tick_latches[key.code]) continue;
        input.frame_latches[key.code] = 1;
        const SimContext copy = context;
        if (key.direction == 0) {
            if (run.models) spawnTestWing(copy, *run.models);
            continue;
        }
        return switchPlayerShipType(run, copy, key.direction);
    }
    return {};
}

}  // namespace engine

// Mission 0's test keys: F2 and F3 put the player into the previous or the next ship type the
// game has a model for and start the mission again; F4 brings a wing of four Sabres in front of
// the player to fight it. They run on the main thread from the frame, with the tick thread held
// off; in any other mission the keys do nothing.
#pragma once
#include <cstdint>
#include <functional>

#include "core/result.h"

namespace formats {
class ShipTypeCatalog;
}

namespace engine {

struct InputState;
struct SimContext;
struct TypeModelSource;

// Keys by scan code.
inline constexpr std::uint8_t key_f2 = 60;
inline constexpr std::uint8_t key_f3 = 61;
inline constexpr std::uint8_t key_f4 = 62;

// The test wing: four Sabres, their pilot and what they do.
inline constexpr std::uint32_t test_wing_ship_type = 43;
inline constexpr std::int32_t test_wing_pilot = 42;

// What the keys need of the run.
struct TestKeyServices {
    // Starts the current mission again behind the loading screen.
    std::function<Result<void>()> restart_mission;
    // The game's model table: a type whose row names a model file has one.
    const formats::ShipTypeCatalog* ship_types = nullptr;
    // How createObject finds a ship type's model.
    const TypeModelSource* models = nullptr;
};

// Puts the player into the next type from its own (direction +1) or the previous one (-1) that
// the game has a model for and restarts the mission; while the restarted mission leaves the
// player's ship without a model it warns and goes on, at most once round the types. Gives the
// restart's error.
Result<void> switchPlayerShipType(const TestKeyServices& run, const SimContext& context, std::int8_t direction);

// Four Sabres 150,000 ahead of the player, 3,000 apart across its path, facing it and fighting
// it; nothing unless the context may load models. A ship that can't be made is warned about and
// the rest of the wing left out.
void spawnTestWing(const SimContext& context, const TypeModelSource& models);

// The frame's look at the keys: only when the world ticks' result is 0 (the mission goes on) and
// the mission is number 0. Each of F2, F3, F4 acts once per press, in that order, when neither
// Shift, Ctrl nor Alt is held and the game's bindings have not taken the press (its tick latch);
// a key's frame latch marks its press handled until it goes up. After a switch no further key is
// looked at. Gives the switch's error, for the run's error path.
Result<void> handleTestKeys(InputState& input, std::uint8_t ticks_result, std::uint16_t mission_number,
                            const SimContext& context, const TestKeyServices& run);

}  // namespace engine

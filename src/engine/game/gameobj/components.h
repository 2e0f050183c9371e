// Components: the destructible nodes of an object's model and what the world asks of them
// (finding a named node, whether any component stands, the pass that destroys marked
// components), and the game's variant ship types with their bases.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/game/gameobj/world.h"

namespace engine {

// The base of one of the game's variant ship types (53 -> 120 ...); none for any other type.
std::optional<std::uint32_t> baseShipType(std::uint32_t ship_type);

struct FoundNode {
    ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
};
// The first intact node whose part name equals `name`: the instance's own nodes, then its
// sub-models' in order.
std::optional<FoundNode> findModelNode(ModelInstance& instance, std::string_view name);

// Whether any node of the object's destructible list still stands.
bool anyNodeIntact(const GameObject& object);

// Sets (or clears) `mask` in the part flags of a node and every node below it.
void setNodeSubtreeFlag(ModelInstance& instance, std::uint64_t node, std::uint32_t mask, bool on);

// The component pass: every component whose hit points fell below zero is destroyed with what
// hangs on it and marked knocked out; the object's destroyed-component mark is cleared.
void checkDestroyedComponents(GameObject& object);

// Destroys the intact nodes named `name` (the destruction rules of named components); gives how
// many went.
int destroyNamedComponents(GameObject& object, std::string_view name);

}  // namespace engine

#include "engine/game/ticks/target_cycling.h"

#include <algorithm>
#include <cmath>

#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"

namespace engine {

namespace {

std::uint32_t baseType(const ShipTables* tables, std::uint32_t type) { return tables ? typeByBase(*tables, type) : type; }

bool passes(const World& world, std::uint16_t s, std::uint8_t mode, Vec3 from, const ShipTables* tables) {
    if (s >= object_slot_count) return false;
    const GameObject& o = world.objects[s];
    if (!(o.flags & 0x200) || (o.flags & 0x10000440)) return false;
    if (o.side != 0 && (o.flags & 0x100)) return false;
    if (s == world.player_slot) return false;
    const Vec3 d = o.drawn.position - from;
    const bool near = std::sqrt(dot(d, d)) <= target_range;
    switch (mode & 3) {
    case 0: return true;
    case 1: return o.side == 1 && near;
    case 2: return o.side == 0 && near;
    default: {
        const std::uint32_t base = baseType(tables, o.ship_type);
        return o.side == 1 && near && (base == 45 || base == 48 || base == 92);
    }
    }
}

}  // namespace

bool cycleTarget(const World& world, TargetRef& target, std::uint8_t direction, std::uint8_t mode,
                 const ShipTables* tables) {
    const std::uint16_t n = world.object_count;
    if (n == 0) return false;
    const Vec3 from = world.player_slot < object_slot_count ? world.objects[world.player_slot].drawn.position : Vec3{};
    std::uint16_t s = target.slot;
    for (std::uint16_t tries = 0; tries < n; ++tries) {
        if (direction & 1) {
            s = static_cast<std::uint16_t>((static_cast<std::int16_t>(s) > 0 ? s : n) - 1);
        } else {
            s = static_cast<std::uint16_t>(s + 1);
            if (static_cast<std::int16_t>(s) >= static_cast<std::int16_t>(n)) s = 0;
        }
        target = {s, -1};
        if (passes(world, s, mode, from, tables)) return true;
    }
    return false;
}

void cycleTargetComponent(World& world, std::uint8_t direction) {
    if (world.player_slot >= object_slot_count) return;
    GameObject& player = world.objects[world.player_slot];
    const std::int16_t k = player.order_count;
    if (k <= 0) return;
    OrderStackEntry* entry = nullptr;
    for (std::int16_t i = 0; i < std::min<std::int16_t>(k, 20); ++i)
        if (player.orders[static_cast<std::size_t>(i)].words[0] == 100) {
            entry = &player.orders[static_cast<std::size_t>(i)];
            break;
        }
    if (!entry) return;
    const auto slot = static_cast<std::int16_t>(entry->words[2]);
    if (slot < 0 || slot >= static_cast<std::int16_t>(object_slot_count)) return;
    const GameObject& target = world.objects[static_cast<std::size_t>(slot)];
    if (!(target.flags & 0x2) || target.side == 0) return;
    const std::int16_t c = target.component_count;
    if (c <= 0) return;
    auto i = static_cast<std::int16_t>(entry->words[3]);
    const bool back = direction & 1;
    for (std::int16_t tries = 0; tries < c; ++tries) {
        if (back) {
            i = static_cast<std::int16_t>((i > 0 ? i : c) - 1);
        } else {
            i = static_cast<std::int16_t>(i + 1);
            if (i >= c) i = 0;
        }
        entry->words[3] = static_cast<std::uint16_t>(i);
        const ModelNode* node = static_cast<std::size_t>(i) < target.components.size() ? target.components[static_cast<std::size_t>(i)] : nullptr;
        if (!node || node->other_state[1] != 1 || (node->massless & 1)) continue;
        const bool intact = back ? node->knocked_out != 1 : (node->knocked_out & 1) == 0;
        if (intact) return;
    }
    entry->words[3] = 0xFFFF;
}

}  // namespace engine

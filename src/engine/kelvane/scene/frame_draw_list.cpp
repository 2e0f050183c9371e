#include "engine/kelvane/scene/frame_draw_list.h"

namespace engine {

namespace {
constexpr std::uint64_t light_growth = 2;
constexpr std::uint64_t ref_growth = 8;
constexpr std::uint64_t pointer_growth = 16;
}  // namespace

Result<void> appendDrawRef(GrowList<DrawRef>& list, core::Allocator& allocator, DrawRef ref) {
    if (!appendGrowing(allocator, list, ref, ref_growth)) return core::Error::OutOfMemory;
    return {};
}

Result<void> addDrawItem(core::Allocator& allocator, DrawList& list, const void* item, DrawKind kind, std::uint8_t layer) {
    // A layer of 3 (modulo 4) names no list; it adds nothing.
    GrowList<DrawRef>* layer_list = (layer % 4) < 3 ? &list.layers[layer % 4] : nullptr;
    switch (kind) {
    case DrawKind::node: {
        const auto* node = static_cast<const NodeDrawRecord*>(item);
        if (node->flags & node_flag::hidden) return {};
        if (node->lods.count == 0) return {};
        const Mesh* mesh = node->lods[heldLod(*node)].mesh;
        if (!mesh || mesh->polygons.count == 0) return {};
        if (!layer_list) return {};
        return appendDrawRef(*layer_list, allocator, {item, DrawTag::node});
    }
    case DrawKind::light:
        if (!appendGrowing(allocator, list.lights, *static_cast<const SceneLight*>(item), light_growth)) return core::Error::OutOfMemory;
        return {};
    case DrawKind::sprites:
        if (static_cast<const SpriteList*>(item)->hidden & 1) return {};
        if (!layer_list) return {};
        return appendDrawRef(*layer_list, allocator, {item, DrawTag::sprites});
    case DrawKind::tile:
        if (static_cast<const SkyTile*>(item)->flags & tile_flag::hidden) return {};
        if (!layer_list) return {};
        return appendDrawRef(*layer_list, allocator, {item, DrawTag::tile});
    case DrawKind::followed:
        if (!appendGrowing(allocator, list.followed, static_cast<FollowedRecord*>(const_cast<void*>(item)), pointer_growth))
            return core::Error::OutOfMemory;
        return {};
    }
    return {};
}

void clearDrawList(DrawList& list) {
    for (auto& layer : list.layers) layer.length = 0;
    list.lights.length = 0;
    list.shadow_casters.length = 0;
    list.followed.length = 0;
    list.reflection_items.length = 0;
}

void deinitDrawList(DrawList& list, core::Allocator& allocator) {
    for (auto& layer : list.layers) freeGrowList(allocator, layer);
    freeGrowList(allocator, list.lights);
    freeGrowList(allocator, list.shadow_casters);
    freeGrowList(allocator, list.followed);
    freeGrowList(allocator, list.reflection_items);
}

}  // namespace engine

#include "engine/game/frame/instance_draw.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/game/gameobj/node_transforms.h"

namespace engine {

namespace {

template <typename T>
T* arenaCopy(core::Allocator& arena, const T& value, std::size_t extra = 0) {
    void* block = arena.allocate(sizeof(T) + extra, alignof(T));
    return block ? new (block) T(value) : nullptr;
}

Result<void> add(core::Allocator& lists, DrawList& list, const void* item, DrawKind kind, std::uint8_t layer = 1) {
    return addDrawItem(lists, list, item, kind, layer);
}

bool destroyedNode(const ModelInstance& instance, std::uint64_t node) {
    return node < instance.nodes.count && (instance.nodes[node].destroyed & 1);
}

Result<void> addLight(core::Allocator& lists, DrawList& list, ModelInstance& instance, LightAttachment& light,
                      const InstanceDrawContext& c) {
    if (light.part_index >= instance.nodes.count || destroyedNode(instance, light.part_index)) return {};
    float b = 1;
    const std::uint32_t period = static_cast<std::uint32_t>(light.on_time) + static_cast<std::uint32_t>(light.off_time);
    if (period != 0) {
        const std::uint32_t blink = (c.time + static_cast<std::uint32_t>(static_cast<std::int32_t>(c.blink_offset))) * 10u -
                                    static_cast<std::uint32_t>(light.phase);
        const std::uint32_t u = blink % period;
        if (u > static_cast<std::uint32_t>(light.on_time))
            b = static_cast<float>(static_cast<std::int64_t>(light.on_time) - static_cast<std::int64_t>(u) + 200) * 0.005f;
        if (b <= 0) return {};
    }
    const NodeDrawRecord& node = instance.nodes[light.part_index].draw;
    const Vec3 p = node.position + rotateByRows(node.axes, light.position);
    if (light.has_flare & 1) {
        light.glow.position = p;
        light.glow_sprites[1].colour = b >= 0.9f ? light.flare.colour_b : std::array<float, 3>{};
        const Vec3 to_camera = p - c.camera_position;
        const float d = std::sqrt(dot(to_camera, to_camera));
        if (d > 15000) b *= 0.1f;
        else if (d > 1000) b *= 1 - 0.9f * (d - 1000) / 14000;
        const float s = d < 6000 ? light.glow_size * d / 6000 : light.glow_size;
        light.glow_sprites[0].half_width = light.glow_sprites[0].half_height = 7 * s;
        light.glow_sprites[1].half_width = light.glow_sprites[1].half_height = 0.3f * light.glow_size;
        b = std::clamp(b, 0.0f, 1.0f);
        for (int k = 0; k < 3; ++k) light.glow_sprites[0].colour[k] = 0.5f * b * light.flare.colour_a[k];
        light.glow.sprites = {light.glow_sprites.data(), light.glow_sprites.size()};
        OBR_TRY_VOID(add(lists, list, &light.glow, DrawKind::sprites));
    }
    if (light.has_light & 1) {
        light.light.position = p;
        OBR_TRY_VOID(add(lists, list, &light.light, DrawKind::light));
    }
    if (light.has_second_light & 1) OBR_TRY_VOID(add(lists, list, &light.second_light, DrawKind::light));
    return {};
}

Result<void> addEngineGlow(core::Allocator& lists, DrawList& list, ModelInstance& instance, EngineGlow& glow,
                           const InstanceDrawContext& c) {
    if (glow.part_index >= instance.nodes.count || destroyedNode(instance, glow.part_index)) return {};
    const float s = c.engine_strength;
    const float flicker = c.random ? 0.8f + 0.2f * (static_cast<float>(random15(*c.random)) / 32767.0f) : 1.0f;
    float g = 0;
    if (!c.grip_present) {
        if (glow.steady & 1) {
            g = 1;
        } else {
            const float v = (glow.backward & 1) ? -s : s;
            if (v <= 0) return {};
            g = v * flicker;
        }
    } else {
        if (!(glow.ripper & 1)) return {};
        const float v = (glow.backward & 1) ? -s : s;
        const float g0 = glow.steady == 1 ? 1.0f : v * flicker;
        const bool pincer = glow.ripper_pincer & 1;
        if (!(c.grip & 1)) {
            if (pincer) return {};
            g = g0;
        } else {
            if (!pincer) return {};
            g = -g0;
        }
    }
    const NodeDrawRecord& node = instance.nodes[glow.part_index].draw;
    glow.record.position = node.position + rotateByRows(node.axes, glow.position);
    Mat3 stretch;
    stretch.m[0][0] = glow.width, stretch.m[1][1] = glow.height, stretch.m[2][2] = glow.length * g;
    glow.record.axes = composeRotations(composeRotations(node.axes, glow.frame), stretch);
    return add(lists, list, &glow.record, DrawKind::node);
}

}  // namespace

Result<void> addItemCopy(const FrameAllocators& memory, DrawList& list, const DrawableCopy& item, std::uint8_t layer) {
    if (const auto* node = std::get_if<NodeDrawRecord>(&item)) {
        NodeDrawRecord* copy = arenaCopy(memory.arena, *node);
        if (!copy) return Error::OutOfMemory;
        return addDrawItem(memory.lists, list, copy, DrawKind::node, layer);
    }
    if (const auto* single = std::get_if<SingleMesh>(&item)) {
        struct Copy {
            NodeDrawRecord draw;
            LodLevel level;
        };
        Copy* copy = arenaCopy(memory.arena, Copy{single->draw, {single->mesh, std::numeric_limits<float>::infinity()}});
        if (!copy) return Error::OutOfMemory;
        copy->draw.lods = {&copy->level, 1};
        copy->draw.lod = 0;
        return addDrawItem(memory.lists, list, &copy->draw, DrawKind::node, layer);
    }
    SpriteList* copy = arenaCopy(memory.arena, std::get<SpriteList>(item));
    if (!copy) return Error::OutOfMemory;
    return addDrawItem(memory.lists, list, copy, DrawKind::sprites, layer);
}

Result<void> addInstanceNodes(const FrameAllocators& memory, DrawList& list, ModelInstance& instance,
                              const InstanceDrawContext& c) {
    core::Allocator& lists = memory.lists;
    if (c.cull_scale > 0) {
        const Vec3 d = instance.origin - c.camera_position;
        if (std::sqrt(dot(d, d)) > c.cull_scale * instance.radius * instance.scale) return {};
    }
    const float m0 = c.motion_fraction ? c.motion_fraction[0] : 0;
    const float m1 = c.motion_fraction ? c.motion_fraction[1] : 0;
    for (ModelNode& node : instance.nodes) {
        if (node.destroyed & 1) continue;
        if ((c.snapshot & 1) && node.second_drawn == 1) {
            if (node.second_follows == 1) {
                node.second_draw.position = node.draw.position;
                node.second_draw.axes = node.draw.axes;
                if ((c.ticked & 1) || (m0 != 0 && !(c.variant & 1)))
                    OBR_TRY_VOID(add(lists, list, &node.second_draw, DrawKind::node));
                if ((node.fade_follows & 1) && !(c.ticked & 1) && m1 != 0) node.draw.fade = m1;
            }
        }
        OBR_TRY_VOID(add(lists, list, &node.draw, DrawKind::node));
    }
    if (c.lights_on == 1)
        for (LightAttachment& light : instance.lights) OBR_TRY_VOID(addLight(lists, list, instance, light, c));
    if (c.engines_on == 1)
        for (EngineGlow& glow : instance.engine_glows) OBR_TRY_VOID(addEngineGlow(lists, list, instance, glow, c));
    Result<void> hung_result;
    forEachHungModel(instance, [&](const HungModel& hung) {
        if (!hung_result || hung.node >= instance.nodes.count || destroyedNode(instance, hung.node)) return;
        hung_result = addInstanceNodes(memory, list, *hung.instance, c);
    });
    return hung_result;
}

Result<void> addShadowCasters(core::Allocator& lists, DrawList& list, const ModelInstance& instance) {
    for (const ModelNode& node : instance.nodes) {
        if (node.destroyed & 1) continue;
        if (!appendGrowing<const NodeDrawRecord*>(lists, list.shadow_casters, &node.draw, 16)) return Error::OutOfMemory;
    }
    Result<void> hung_result;
    forEachHungModel(instance, [&](const HungModel& hung) {
        if (!hung_result || hung.node >= instance.nodes.count || destroyedNode(instance, hung.node)) return;
        hung_result = addShadowCasters(lists, list, *hung.instance);
    });
    return hung_result;
}

void setNodesValue(ModelInstance& instance, float value) {
    for (ModelNode& node : instance.nodes)
        if (node.second_drawn == 1 && node.fade_follows == 1) node.draw.fade = value;
    forEachHungModel(instance, [&](const HungModel& hung) { setNodesValue(*hung.instance, value); });
}

}  // namespace engine

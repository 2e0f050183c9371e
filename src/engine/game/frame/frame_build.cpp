#include "engine/game/frame/frame_build.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/game/effects/effect_slots.h"
#include "engine/game/gameobj/node_transforms.h"

namespace engine {

namespace {

constexpr float two_pi = 6.2831853f;

struct Build {
    FrameAllocators memory;
    DrawList& list;
    SceneView& view;
    FrameParameters& p;

    Result<void> add(const void* item, DrawKind kind, std::uint8_t layer) {
        return addDrawItem(memory.lists, list, item, kind, layer);
    }
    Result<void> ref(const void* item, DrawTag tag, std::uint8_t layer) {
        return appendDrawRef(list.layers[layer], memory.lists, {item, tag});
    }
};

float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// ---- the world's objects, missiles and free-standing models

bool pairPicks(const EffectSystem* effects, std::uint16_t slot) {
    if (!effects) return false;
    for (const ObjectPair& pair : effects->object_pairs)
        if (pair.enabled && pair.slots[(pair.selector & 1) ? 0 : 1] == slot) return true;
    return false;
}

// The bombardment's flash size by its age's sixteenth.
constexpr float flash_sizes[8] = {1.0f, 1.5454545f, 2.0909090f, 2.9090910f, 3.4545455f, 4.0909090f, 4.5454545f, 5.0f};

Result<void> bombardmentFlashes(Build& b, GameObject& planet) {
    FlashQuads& flashes = *b.p.bombardment;
    const std::int32_t now = static_cast<std::int32_t>(b.p.draw_template.time);
    RandomState* random = b.p.draw_template.random;
    auto draw15 = [&] { return random ? random15(*random) : 0u; };
    auto shape = [&](FlashQuad& quad, std::int32_t age) {
        const float share = static_cast<float>(age) / 35.0f;
        const int index = std::clamp(static_cast<int>(std::nearbyint(static_cast<float>(age) * 16.0f / 35.0f)), 0, 15);
        quad.draw.scale = flash_sizes[std::min(index, 7)];
        const float v = share < 0.5f ? 0.1f : (1 - (share - 0.5f) * 2) * 0.3f;
        quad.colours.fill({v, v, v, 1});
    };
    for (FlashQuad& quad : flashes.quads) {
        if (quad.state == 1) {
            const std::int32_t age = now - quad.counter;
            if (age < 35) {
                shape(quad, age);
            } else {
                quad.state = 0;
                quad.counter = now + static_cast<std::int32_t>(std::nearbyint(static_cast<float>(draw15()) / 32767.0f * 1000.0f));
            }
        } else if (quad.counter < now) {
            quad.state = 1;
            if (now - quad.counter > 34) quad.counter = now;
            static constexpr float pairs[3][2] = {{-0.5f, 1.0f}, {0.2f, 4.0f}, {0.4f, 7.0f}};
            const std::uint32_t pick = draw15() % 3;
            float angles[3];
            for (float& a : angles) a = static_cast<float>(draw15()) / 32767.0f * 0.94247782f;
            quad.local.axes = matrixFromAngles(angles[0] + pairs[pick][0], angles[1] + pairs[pick][1], angles[2]);
            shape(quad, now - quad.counter);
        }
    }
    flashes.last_seen = now;
    if (flashes.unseen & 1) return {};
    const Pose planet_pose = planet.drawn;
    for (FlashQuad& quad : flashes.quads) {
        if (quad.state != 1) continue;
        const Pose placed = composeFrameWith(quad.local, planet_pose);
        quad.draw.position = placed.position;
        quad.draw.axes = placed.axes;
        quad.level = {&quad.mesh, std::numeric_limits<float>::infinity()};
        quad.draw.lods = {&quad.level, 1};
        quad.draw.vertex_light = {quad.colours.data(), quad.colours.size()};
        OBR_TRY_VOID(b.add(&quad.draw, DrawKind::node, 1));
    }
    return {};
}

Result<void> worldObjects(Build& b) {
    World& world = *b.p.world;
    if (b.p.objects_hidden && *b.p.objects_hidden == 1) return {};
    const std::size_t count = std::min<std::size_t>(world.object_count, object_slot_count);
    for (std::size_t k = 0; k <= count; ++k) {
        const std::size_t slot = k < count ? k : object_slot_count - 1;
        if (k == count && count == object_slot_count) break;  // slot 399 was visited in order
        GameObject& object = world.objects[slot];
        if (object.flags & (0x20 | 0x400 | 0x200000) || object.has_instance != 1) continue;
        const bool hidden = (object.flags & 1) ||
                            (b.p.camera_mode == 4 && slot != object_slot_count - 1 && slot != world.player_slot) ||
                            (b.p.camera_mode == 2 && b.p.hidden_object.present && b.p.hidden_object.slot == slot);
        if (hidden) {
            if (b.p.hidden_player.present && b.p.hidden_player.slot == slot)
                OBR_TRY_VOID(addShadowCasters(b.memory.lists, b.list, object.instance));
            continue;
        }
        InstanceDrawContext context = b.p.draw_template;
        context.engine_strength = object.throttle * object.engine_condition;
        context.cull_scale = b.view.scale[0];
        context.blink_offset = static_cast<std::int16_t>(object.draw_random);
        context.lights_on = (object.flags & 0x2000) ? 0 : 1;
        if (pairPicks(b.p.effects, static_cast<std::uint16_t>(slot))) context.engines_on = 0;
        OBR_TRY_VOID(addInstanceNodes(b.memory, b.list, object.instance, context));
        const std::uint32_t type = object.ship_type >= 256 && object.ship_type - 256 < b.p.mod_ship_bases.size()
                                       ? b.p.mod_ship_bases[object.ship_type - 256]
                                       : object.ship_type;
        if ((world.has_titan & 1) && world.titan_slot == slot && (type == 205 || type == 99) && b.p.bombardment &&
            object.instance.nodes.count)
            OBR_TRY_VOID(bombardmentFlashes(b, object));
    }
    return {};
}

Result<void> missiles(Build& b) {
    Result<void> added{};
    forEachLiveMissile(*b.p.world, [&](std::uint8_t, MissileSlot& missile) {
        if (missile.drawn != 1 || missile.instance_active != 1) return true;
        InstanceDrawContext context = b.p.draw_template;
        context.engine_strength = missile.engine_strength;
        context.cull_scale = b.view.scale[0];
        context.blink_offset = static_cast<std::int16_t>(missile.blink_offset);
        added = addInstanceNodes(b.memory, b.list, missile.object.instance, context);
        return added.ok();
    });
    return added;
}

Result<void> freeStandingModels(Build& b) {
    for (ModelSlot& model : b.p.model_instances->slots)
        if (model.present == 1) OBR_TRY_VOID(addInstanceNodes(b.memory, b.list, model.instance, b.p.draw_template));
    return {};
}

// ---- shots, trails and the screen flash

bool drawsSomething(const NodeDrawRecord& record) {
    return !(record.flags & node_flag::hidden) && record.lods.count && heldLod(record) < record.lods.count &&
           record.lods[heldLod(record)].mesh && record.lods[heldLod(record)].mesh->polygons.count;
}

Result<void> shots(Build& b) {
    for (ShotRecord& shot : b.p.world->shots) {
        if (!shot.live) continue;
        const std::size_t parts = std::min<std::size_t>(shot.part_count, shot.parts.size());
        for (std::size_t i = 0; i < parts; ++i) {
            ShotPart& part = shot.parts[i];
            switch (part.kind) {
            case 1:
                if (part.draw.flags & node_flag::own_uvs) part.draw.extra_uvs2 = {shot.shared_uvs.data(), shot.shared_uvs.size()};
                if (part.draw.flags & node_flag::node_vertex_light)
                    part.draw.vertex_light = {part.colours.data(), part.colours.size()};
                if (drawsSomething(part.draw)) OBR_TRY_VOID(b.ref(&part.draw, DrawTag::node, 1));
                break;
            case 2:
                part.sprites.sprites = {&part.sprite, 1};
                OBR_TRY_VOID(b.add(&part.sprites, DrawKind::sprites, 1));
                break;
            case 3: OBR_TRY_VOID(b.add(&part.light, DrawKind::light, 1)); break;
            default: break;
            }
        }
        if (shot.has_light & 1) {
            shot.light.position = shot.current;
            OBR_TRY_VOID(b.add(&shot.light, DrawKind::light, 1));
        }
    }
    return {};
}

Result<void> screenFlash(Build& b) {
    if (!b.p.flash || (b.p.ticked_motion & 1)) return {};
    const std::int32_t now = static_cast<std::int32_t>(b.p.draw_template.time);
    float r = 0;
    if (b.p.flash_time && b.p.camera_view == 0 && !(b.p.world && b.p.world->flash_off)) r = b.p.flash_time->value;
    std::array<float, 3> colour{};
    bool drawn = true;
    if (r > 0) {
        colour = {r, 0, 0};
    } else if (*b.p.flash >= 1) {
        const float w = std::min(1.0f, 0.012f * static_cast<float>(*b.p.flash));
        colour = {w, w, w};
    } else {
        drawn = false;
    }
    if (drawn) {
        Sprite* sprite = static_cast<Sprite*>(b.memory.arena.allocate(sizeof(Sprite), alignof(Sprite)));
        SpriteList* holder = static_cast<SpriteList*>(b.memory.arena.allocate(sizeof(SpriteList), alignof(SpriteList)));
        if (!sprite || !holder) return Error::OutOfMemory;
        new (sprite) Sprite{};
        new (holder) SpriteList{};
        const float depth = 1 + b.view.near;
        sprite->half_width = (b.view.slopes[2] - b.view.slopes[0]) * depth * 0.5f;
        sprite->half_height = (b.view.slopes[3] - b.view.slopes[1]) * depth * 0.5f;
        sprite->colour = colour;
        sprite->texture_rect = {0, 0, 1, 1};
        sprite->alpha = 1;
        holder->position = b.view.pose.position + b.view.pose.axes.column(2) * depth;
        holder->sprites = {sprite, 1};
        OBR_TRY_VOID(b.add(holder, DrawKind::sprites, 2));
    }
    if (b.p.flash_time) {
        RedFlash& red = *b.p.flash_time;
        red.value = std::max(0.0f, red.value - static_cast<float>(now - red.changed) * 0.005f);
        red.changed = now;
    }
    return {};
}

NodeDrawRecord sceneMeshRecord(const SceneMesh& mesh) {
    NodeDrawRecord record;
    record.position = mesh.placement.position;
    record.axes = mesh.placement.axes;
    record.scale = mesh.scale;
    record.flags = mesh.drawing_flags;
    record.radius = mesh.radius;
    record.vertex_light = {mesh.colours.items, mesh.colours.count};
    record.polygon_mask = 0xFF;
    record.fade = static_cast<float>(mesh.alpha & 0xFF) / 255.0f;
    return record;
}

Result<void> trails(Build& b) {
    if (b.p.trails) {
        TrailTable& table = *b.p.trails;
        for (TrailSlot& slot : table.slots) {
            if (!slot.present) continue;
            auto draw = [&](const SceneMesh* mesh) -> Result<void> {
                if (!mesh) return {};
                return addItemCopy(b.memory, b.list, SingleMesh{sceneMeshRecord(*mesh), &mesh->mesh}, 1);
            };
            OBR_TRY_VOID(draw(slot.strip));
            for (const SceneMesh* flare : slot.flares) OBR_TRY_VOID(draw(flare));
            OBR_TRY_VOID(draw(slot.tube));
        }
    }
    if (b.p.missile_trails) {
        static constexpr std::uint8_t mesh_of_kind[7] = {0, 1, 2, 3, 4, 4, 3};
        const float f = b.p.tick_fraction;
        for (MissileTrailEntry& entry : b.p.missile_trails->entries) {
            if (entry.live != 1 || entry.kind >= 7) continue;
            // A growth length of 0 counts as fully grown.
            const float grown = entry.growth_length > 0
                                    ? std::min(1.0f, entry.growth_start + f / static_cast<float>(entry.growth_length))
                                    : 1.0f;
            NodeDrawRecord record = entry.draw;
            record.position = entry.velocity * f + entry.position;
            record.vertex_light = {entry.colours.data(), entry.colours.size()};
            record.scale = grown * entry.growth_factor;
            const Mesh* mesh = b.p.missile_trails->meshes[mesh_of_kind[entry.kind]];
            if (mesh) OBR_TRY_VOID(addItemCopy(b.memory, b.list, SingleMesh{record, mesh}, 1));
        }
    }
    return {};
}

// ---- the sky, the sun and its lights

Result<void> sky(Build& b) {
    SkyScene& sky = *b.p.sky;
    SceneView& v = b.view;
    std::array<SceneLight, 7> lights = sceneLights(sky, b.p.lighting);
    lights[6].colour = b.p.gun_light_colour ? *b.p.gun_light_colour : std::array<float, 3>{1.0f, 1.0f, 0.8f};
    sky.lights[6].colour = lights[6].colour;
    for (const SceneLight& light : lights) OBR_TRY_VOID(b.add(&light, DrawKind::light, 0));
    sky.view_flag = b.p.view_bytes[1];

    const Vec3 s = rotateByColumns(v.pose.axes, sky.sun_direction);
    const float q = dot(s, s);
    const bool original = sky.original_look & 1;
    const float h = sky.picture_sizes[sky_sprite::sun][0] * 0.5f / 768.0f;
    const float radius_pixels = v.scale[0] * h;
    float c = v.pick_distance;
    Vec3 direction = vec3(0, 0, 1);
    float share = 0, sun_radius = 0, glow_radius = 0;
    if (!original) {
        c = radius_pixels > 0 ? v.pick_distance / radius_pixels * 10 : 0;
        if (q != 0) {
            sun_radius = std::atan(h);
            glow_radius = std::atan(sky.picture_sizes[sky_sprite::halo][0] * 2 / 768.0f);
            direction = s * (1.0f / std::sqrt(q));
            share = std::clamp(c / 10, 0.0f, 1.0f);
        }
    }
    auto setTile = [&](SkyTile& tile) {
        tile.sun_direction = direction;
        tile.sun_share = share;
        tile.sun_radius = sun_radius;
        tile.glow_radius = glow_radius;
    };
    for (SkyTile& tile : sky.tiles) {
        setTile(tile);
        if (!(tile.flags & tile_flag::hidden)) OBR_TRY_VOID(b.ref(&tile, DrawTag::tile, 0));
    }
    setTile(sky.star_field);
    if (!(sky.star_field.flags & tile_flag::hidden)) OBR_TRY_VOID(b.ref(&sky.star_field, DrawTag::tile, 0));

    SpriteList& sun = sky.sprites[sky_sprite::sun];
    if (s.z != 0) {
        const float jx = s.x / s.z, jy = s.y / s.z;
        const float x = v.centre[0] + v.scale[0] * jx, y = v.centre[1] + v.scale[1] * jy;
        v.pick_point = {x, y};
        const float k = original ? (c > 0.5f ? 1.0f : 0.0f) : c / 10;
        if (k > 0 && !(sky.sprites[sky_sprite::halo].hidden & 1))
            OBR_TRY_VOID(b.ref(&sky.sprites[sky_sprite::halo], DrawTag::sprites, 0));
        const float j = std::sqrt(jx * jx + jy * jy);
        const float g = (1 - std::min(j, 1.0f)) * (0.05f * c + 0.5f);
        sky.glare = g;
        sky.sprite_items[sky_sprite::sun].colour = {1, 1, 1};
        if (g > 0) {
            const float glare = std::min(1.0f, 2 * g);
            sky.sprite_items[sky_sprite::glare].colour = {glare, glare, glare};
            const float halo = (g >= 0.8f ? 0.3f * g : 0.15f * g + 0.1f) * k;
            sky.sprite_items[sky_sprite::halo].colour = {halo, halo, halo};
            if (!(sky.sprites[sky_sprite::glare].hidden & 1))
                OBR_TRY_VOID(b.ref(&sky.sprites[sky_sprite::glare], DrawTag::sprites, 0));
            const Vec3 point = s * (1000.0f / std::sqrt(q));
            static constexpr float f[6] = {0.5f, 0.33f, 0.2f, -0.2f, -0.6f, -0.5f};
            if (b.p.camera_view != 0 || (b.p.view_bytes[4] == 2 && c > 0)) {
                for (std::size_t i = 0; i < 6; ++i) {
                    const Vec3 offset = vec3(f[i] * point.x, f[i] * point.y, point.z);
                    Sprite& flare = sky.sprite_items[sky_sprite::first_flare + i];
                    flare.offset = rotateByRows(v.pose.axes, offset);
                    flare.colour = {g, g, g};
                    SpriteList& list = sky.sprites[sky_sprite::first_flare + i];
                    if (!(list.hidden & 1)) OBR_TRY_VOID(b.ref(&list, DrawTag::sprites, 2));
                }
            }
        }
        const float kept = original ? 10.0f : radius_pixels;
        v.pick_distance = std::max(0.0f, std::min({kept, x, y, static_cast<float>(v.width) - x, static_cast<float>(v.height) - y}));
    } else {
        v.pick_distance = 0;
    }
    if (!(sun.hidden & 1)) OBR_TRY_VOID(b.ref(&sun, DrawTag::sprites, 0));
    const Vec3 forward = v.pose.axes.column(2);
    for (std::size_t i = 0; i < sky.sprites.size(); ++i) {
        sky.sprites[i].position = v.pose.position;
        Sprite& sprite = sky.sprite_items[i];
        const float d = dot(sprite.offset, forward);
        if (d > 0) {
            sprite.half_width = sky.picture_sizes[i][0] * d / 768.0f;
            sprite.half_height = sky.picture_sizes[i][1] * d / 768.0f;
        }
    }
    auto scaleSprite = [&](std::size_t i, float by) {
        sky.sprite_items[i].half_width *= by;
        sky.sprite_items[i].half_height *= by;
    };
    scaleSprite(sky_sprite::glare, 2);
    scaleSprite(sky_sprite::sun, 0.5f);
    scaleSprite(sky_sprite::halo, 2);
    return {};
}

// ---- planets, the marker, the backdrop and the cockpit

Mat3 rotationY(float a) {
    Mat3 r;
    r.m[0][0] = std::cos(a), r.m[0][2] = std::sin(a), r.m[2][0] = -std::sin(a), r.m[2][2] = std::cos(a);
    return r;
}

Result<void> planetEntry(Build& b, PlanetEntry& entry, std::int32_t dt) {
    PlanetTable& table = *b.p.planets;
    float angle = std::fmod(entry.turned + entry.turn_step * static_cast<float>(dt), two_pi);
    if (angle < 0) angle += two_pi;
    if (angle >= two_pi) angle = 0;
    entry.turned = angle;
    if (!b.p.world || entry.slot >= object_slot_count) return {};
    GameObject& object = b.p.world->objects[entry.slot];
    object.drawn.axes = composeRotations(composeRotations(object.current.axes, entry.lean), rotationY(angle));
    if (object.has_instance) {
        updateSceneTransforms(object.instance, object.drawn.position, object.drawn.axes);
        if ((entry.band || entry.ring) && !table.low_detail)
            for (ModelNode& node : object.instance.nodes) node.draw.soft_terminator = 1;
    }
    if (object.flags & 0x400) return {};
    for (SceneMesh* mesh : {entry.band, entry.ring}) {
        if (!mesh) continue;
        // The band rings the planet as the camera sees it: turned to face the camera.
        const Vec3 to_camera = b.view.pose.position - object.drawn.position;
        if (length(to_camera) <= mesh->radius * 1.0f) continue;
        NodeDrawRecord record = sceneMeshRecord(*mesh);
        record.position = object.drawn.position;
        record.axes = orientationFromDirection(to_camera);
        record.fade = 1;
        OBR_TRY_VOID(addItemCopy(b.memory, b.list, SingleMesh{record, &mesh->mesh}, 0));
    }
    return {};
}

Result<void> planets(Build& b) {
    PlanetTable& table = *b.p.planets;
    const std::int32_t now = static_cast<std::int32_t>(b.p.draw_template.time);
    const std::int32_t dt = now - table.last_update;
    Result<void> result;
    for (std::uint64_t i = 0; i < table.count && result; ++i) result = planetEntry(b, table.entries[i], dt);
    table.last_update = now;  // also when the frame fails part-way
    return result;
}

Result<void> targetMarker(Build& b) {
    if (!b.p.world) return {};
    World& world = *b.p.world;
    if (world.player_slot >= object_slot_count) return {};
    const std::int32_t target = world.objects[world.player_slot].combat_target;
    if (target == -1 || !(target & 0x10000)) return {};
    const std::uint16_t slot = static_cast<std::uint16_t>(target & 0xFFFF);
    if (slot >= object_slot_count) return {};
    TargetMarker& marker = *b.p.target_marker;
    const GameObject& object = world.objects[slot];
    marker.draw.position = object.drawn.position;
    marker.draw.axes = object.drawn.axes;
    marker.counter = static_cast<std::uint32_t>((static_cast<std::int64_t>(marker.counter) + b.p.marker_cycle_step) % 300);
    static constexpr std::uint32_t phases[6] = {0, 200, 100, 50, 250, 150};
    static constexpr std::size_t sizes[6] = {16, 16, 16, 12, 12, 12};
    std::size_t at = 0;
    for (std::size_t ring = 0; ring < 6; ++ring) {
        const float pulse = 1 - std::fabs(static_cast<float>((marker.counter + phases[ring]) % 300) - 150) * 0.01f;
        const float brightness = std::max(0.25f, pulse);
        for (std::size_t k = 0; k < sizes[ring]; ++k, ++at) marker.brightness[at] = {brightness, brightness, brightness, 1};
    }
    marker.draw.vertex_light = {marker.brightness.data(), marker.brightness.size()};
    const Vec3 away = marker.draw.position - b.view.pose.position;
    const float distance = length(away);
    if (distance > 50000) marker.draw.position = b.view.pose.position + away * (50000 / distance);
    if (b.p.camera_view < 4 && drawsSomething(marker.draw)) OBR_TRY_VOID(b.ref(&marker.draw, DrawTag::node, 1));
    return {};
}

Result<void> backdrop(Build& b) {
    SpaceBackdrop& backdrop = *b.p.backdrop;
    NodeDrawRecord& sky = backdrop.skies[backdrop.neb06_sky & 1];
    for (NodeDrawRecord* record : {&backdrop.main, &sky}) {
        record->position = b.view.pose.position;
        if (drawsSomething(*record)) OBR_TRY_VOID(b.ref(record, DrawTag::node, 0));
        OBR_TRY_VOID(appendDrawRef(b.list.reflection_items, b.memory.lists, {record, DrawTag::node}));
    }
    return {};
}

Result<void> cockpit(Build& b) {
    if (b.p.camera_view != 0 || b.p.view_bytes[4] != 1) return {};
    if (b.p.cockpit.extra && b.p.view_bytes[0] == 0) OBR_TRY_VOID(b.add(b.p.cockpit.extra, DrawKind::node, 2));
    if (ModelInstance* instance = b.p.cockpit.instance) {
        if (instance->nodes.count >= 2) OBR_TRY_VOID(b.add(&instance->nodes[1].draw, DrawKind::node, 2));
        if (instance->nodes.count >= 1) OBR_TRY_VOID(b.add(&instance->nodes[0].draw, DrawKind::node, 2));
    }
    return {};
}

void restartSky(Build& b) {
    if (!b.p.sky || (b.p.camera_view == b.p.previous_view && !b.p.camera_cut)) return;
    for (SkyTile& tile : b.p.sky->tiles) tile.flags |= tile_flag::restart;
    b.p.sky->star_field.flags |= tile_flag::restart;
}

}  // namespace

void setUpSkyScene(SkyScene& sky) {
    auto light = [](std::uint32_t mask, SceneLightKind kind, float intensity, std::array<float, 3> colour, Vec3 toward,
                    bool shadows) {
        SceneLight l;
        l.mask = mask, l.kind = kind, l.intensity = intensity, l.colour = colour, l.direction = toward;
        l.casts_shadows = shadows ? 1 : 0;
        return l;
    };
    const Vec3 key = vec3(0.8804f, -0.4402f, 0.176f), fill = vec3(-0.894f, 0.447f, 0);
    sky.lights = {light(1, SceneLightKind::directional, 1, {1, 1, 0.8f}, key, true),
                  light(2, SceneLightKind::directional, 1, {0, 0.5f, 1}, fill, false),
                  light(4, SceneLightKind::ambient, 1, {0.04f, 0.04f, 0.04f}, {}, false),
                  light(8, SceneLightKind::directional, 1, {1, 1, 0.8f}, key, true),
                  light(16, SceneLightKind::directional, 0.7f, {0, 0.5f, 1}, fill, false),
                  light(32, SceneLightKind::ambient, 1, {0.09f, 0.09f, 0.09f}, {}, false),
                  light(64, SceneLightKind::directional, 1, {1, 1, 0.8f}, key, true)};
    for (std::size_t i = 0; i < sky.sprites.size(); ++i) sky.sprites[i].sprites = {&sky.sprite_items[i], 1};
}

std::array<SceneLight, 7> sceneLights(const SkyScene& sky, const SceneLighting* lighting) {
    std::array<SceneLight, 7> lights = sky.lights;
    if (!lighting) return lights;
    // Sets: lights 0 to 2, 3 to 5 and 6; each set's first light is its key, the second its fill.
    static constexpr std::size_t first[3] = {0, 3, 6};
    for (std::size_t s = 0; s < 3; ++s) {
        const LightSet& set = lighting->sets[s];
        if (set.sun_set) lights[first[s]].direction = set.sun_direction;
        if (s < 2 && set.nebula_set) {
            lights[first[s] + 1].direction = set.nebula_direction;
            lights[first[s] + 1].colour = set.nebula_colour;
        }
    }
    return lights;
}

Result<void> buildFrameDrawList(core::Allocator& allocator, core::Allocator& frame_arena, DrawList& list,
                                SceneView& view, FrameParameters& parameters, DrawingOperations& operations) {
    clearDrawList(list);
    Build b{{allocator, frame_arena}, list, view, parameters};
    FrameParameters& p = parameters;
    // The sections in their order; those of areas not built yet add nothing.
    if (p.world) OBR_TRY_VOID(worldObjects(b));           // 1; 2 to 4 the beams and guns' effects
    if (p.world) OBR_TRY_VOID(missiles(b));               // 5; 6 the chained effects
    if (p.model_instances) OBR_TRY_VOID(freeStandingModels(b));  // 7; 8 to 12 the marker to the shields
    if (p.world) OBR_TRY_VOID(shots(b));                  // 13; 14 and 15 the explosions and arcs
    OBR_TRY_VOID(screenFlash(b));                         // 16
    OBR_TRY_VOID(trails(b));
    if (p.sky) OBR_TRY_VOID(sky(b));                      // 17
    if (p.planets) OBR_TRY_VOID(planets(b));
    if (p.target_marker) OBR_TRY_VOID(targetMarker(b));
    if (p.backdrop) OBR_TRY_VOID(backdrop(b));
    OBR_TRY_VOID(cockpit(b));
    restartSky(b);
    return renderFrame(frame_arena, view, list, operations, p.overlay);  // 18
}

}  // namespace engine

// The frame's draw list built from the world and the space scene, then drawn: the world's
// objects, missiles and free-standing models, the shots and their lights, the trails and the
// screen flash, the sky with the sun, its lights and flares, the planets, the target marker, the
// backdrop and the cockpit, each section in its fixed place, and last the call that renders the
// list. It reads the world only through the frame's copy (the snapshot), so it may write into it.
// Records made for this frame only come from the frame's arena; the first failure ends the frame.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/game/frame/instance_draw.h"
#include "engine/game/frame/space_scene.h"
#include "engine/kelvane/scene/draw_items.h"
#include "engine/kelvane/scene/scene_render.h"
#include "engine/kelvane/scene/scene_view.h"

namespace engine {

struct ModelSlots;

struct ObjectSlotRef {
    std::uint16_t slot = 0;
    std::uint8_t present = 0;
};

// The red screen flash: its strength and the game time of its last change.
struct RedFlash {
    float value = 0;
    std::int32_t changed = 0;
};

struct FrameParameters {
    InstanceDrawContext draw_template;
    RedFlash* flash_time = nullptr;
    SkyScene* sky = nullptr;
    const SceneLighting* lighting = nullptr;  // none: the sky's own lights
    SpaceBackdrop* backdrop = nullptr;
    FlashQuads* bombardment = nullptr;        // the planet bombardment's flashes
    const std::int32_t* flash = nullptr;      // the white-out counter
    TargetMarker* target_marker = nullptr;
    PlanetTable* planets = nullptr;
    const EffectSystem* effects = nullptr;
    OverlayCallback overlay;
    CockpitModels cockpit;
    ModelSlots* model_instances = nullptr;
    World* world = nullptr;                   // the frame's copy
    MissileTrails* missile_trails = nullptr;
    TrailTable* trails = nullptr;
    const std::uint8_t* objects_hidden = nullptr;  // the warp effects' byte: 1 draws no object
    float tick_fraction = 0;
    std::int32_t marker_cycle_step = 0;
    ObjectSlotRef hidden_player;
    ObjectSlotRef hidden_object;
    std::uint8_t camera_mode = 0;  // 2 the camera sits in hidden_object; 4 only the player and slot 399
    // The first: the cockpit's extra record is left out; the third (camera_kind) and the last
    // (view_kind: 1 the cockpit is drawn, 2 the sight ahead in the cockpit view).
    std::array<std::uint8_t, 5> view_bytes{};
    std::uint8_t camera_view = 0;
    std::uint8_t previous_view = 0;
    std::uint8_t camera_cut = 0;
    std::uint8_t ticked_motion = 0;  // bit 0: the game's own look
    std::optional<std::array<float, 3>> gun_light_colour;  // the seventh light's, from the gun table
    std::span<const std::uint32_t> mod_ship_bases;         // ship types 256 on: their base type
};

Result<void> buildFrameDrawList(core::Allocator& allocator, core::Allocator& frame_arena, DrawList& list,
                                SceneView& view, FrameParameters& parameters, DrawingOperations& operations);

}  // namespace engine

// One frame's content in flight, in its order: while the tick lock is held the camera takes the
// ticks' requests and places itself, the drawing cues change the space scene, and the world is
// copied for the frame; then the draw list is built from the copy and drawn. The run keeps these
// records for its whole length; the mission launch hands the in-flight frame's draw step to
// `drawFrameContent`.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/game/camera/camera_update.h"
#include "engine/game/frame/frame_build.h"
#include "engine/game/frame/frame_snapshot.h"
#include "engine/game/frame/scene_cues.h"
#include "engine/kelvane/scene/space_backdrop.h"
#include "engine/run/game_run.h"

namespace engine {

struct FrameContent {
    explicit FrameContent(core::Allocator& allocator) : allocator(allocator), snapshot(allocator) { setUpSkyScene(sky); }
    ~FrameContent() { deinitDrawList(list, allocator); }
    FrameContent(const FrameContent&) = delete;
    FrameContent& operator=(const FrameContent&) = delete;

    core::Allocator& allocator;  // the long-lived one: the draw list grows through it
    Camera camera;
    CameraControl control;
    FrameSnapshot snapshot;
    DrawList list;
    SkyScene sky;
    SceneLighting lighting;
    SpaceBackdrop backdrop;
    PlanetTable planets;
    TrailTable trails;
    FlashQuads flashes;
    TargetMarker marker;
    std::uint8_t previous_view = 0;
};

// What the frame reads of the ticks' side, under the tick lock.
struct FrameSources {
    const SimContext* context = nullptr;
    CameraState* camera_state = nullptr;
    DrawingCueQueue* cues = nullptr;
    const PictureSource* pictures = nullptr;
    SnapshotPhase phase;
};

// The part under the tick lock: the camera, the cues and the snapshot. Gives the frame's World.
Result<World*> takeFrameContent(FrameContent& content, CameraInputs& camera_inputs, const FrameSources& sources);
// The draw list from the copy, drawn through `operations`.
Result<void> drawFrameContent(FrameContent& content, core::Allocator& frame_arena, SceneView& view,
                              FrameParameters& parameters, DrawingOperations& operations);

// Points the frame's sky and backdrop at what the start-up made: the star patches and the dust,
// the scene's seven lights and the sky band. The frame keeps its own copies of the per-frame fields; the meshes, stars and
// pictures stay the start-up's, which outlive every frame. No backdrop: the frame draws none.
void bindStartUpScene(FrameContent& content, const SpaceScene& scene, const SkyBackdrop* backdrop);

// Gives the run's release the undo of the camera's highlighted nodes.
void installFrameContent(RunContext& run, FrameContent& content);

}  // namespace engine

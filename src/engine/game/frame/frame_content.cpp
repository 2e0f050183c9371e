#include "engine/game/frame/frame_content.h"

namespace engine {

Result<World*> takeFrameContent(FrameContent& content, CameraInputs& camera_inputs, const FrameSources& sources) {
    camera_inputs.control = &content.control;
    camera_inputs.requests = sources.camera_state;
    updateCamera(content.camera, camera_inputs);
    if (sources.cues) {
        SceneCueContext cues;
        cues.world = sources.context ? sources.context->world : nullptr;
        cues.trails = &content.trails;
        cues.planets = &content.planets;
        cues.marker_counter = &content.marker.counter;
        cues.flashes = &content.flashes;
        cues.backdrop = &content.backdrop;
        cues.lighting = &content.lighting;
        cues.pictures = sources.pictures;
        applyDrawingCues(*sources.cues, cues);
    }
    if (!sources.context) return content.snapshot.world.get();
    SnapshotSources extra;
    extra.camera = sources.camera_state;
    extra.view_shake = camera_inputs.view_shake;
    return snapshotWorldForFrame(content.snapshot, *sources.context, sources.phase, extra);
}

Result<void> drawFrameContent(FrameContent& content, core::Allocator& frame_arena, SceneView& view,
                              FrameParameters& parameters, DrawingOperations& operations) {
    view.pose = content.camera.pose;
    parameters.draw_template.camera_position = content.camera.pose.position;
    parameters.world = content.snapshot.world.get();
    parameters.effects = content.snapshot.effects.get();
    parameters.sky = &content.sky;
    parameters.lighting = &content.lighting;
    parameters.backdrop = &content.backdrop;
    parameters.planets = &content.planets;
    parameters.trails = &content.trails;
    parameters.bombardment = &content.flashes;
    parameters.target_marker = &content.marker;
    parameters.camera_view = content.control.view;
    parameters.previous_view = content.previous_view;
    content.previous_view = content.control.view;
    return buildFrameDrawList(content.allocator, frame_arena, content.list, view, parameters, operations);
}

void bindStartUpScene(FrameContent& content, const SpaceScene& scene, const SkyBackdrop* backdrop) {
    SkyScene& sky = content.sky;
    sky.tiles = scene.tiles;
    sky.star_field = scene.dust_tile;
    sky.lights = scene.lights;
    sky.original_look = scene.original_look;
    // The sun's billboards and the nebula patches carry the start-up's own pictures, which the
    // scene drawer doesn't take as its textures yet: until it does they stay out of the frame.
    if (!backdrop) return;
    content.backdrop.main = backdrop->band_node;
}

void installFrameContent(RunContext& run, FrameContent& content) {
    run.hooks.restore_camera_parts = [&content] {
        if (content.camera.highlight_world) clearComponentHighlight(content.camera.highlight, *content.camera.highlight_world);
        releaseDeferredBlocks(content.camera.highlight,
                              content.camera.highlight_world ? *content.camera.highlight_world->allocator : core::heapAllocator());
    };
}

}  // namespace engine

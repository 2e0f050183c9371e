// The run's one release list: every resource the run holds is let go by one step of it, each step
// after everything made later and before everything made earlier. A phase marks a step made as
// soon as its resource exists; every way out runs the list from the earliest-listed step made to
// the end, and the last step, the settings' write-back, always runs. Releases can't fail; each
// checks its own condition (a lock held, a thread started, an optional record made).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/run/named_steps.h"

namespace engine {

// In the order the list runs them. The effects' records (one step of the list) are spelled out.
#define OBR_RELEASE_STEPS(X)                                                                       \
    X(tick_lock) X(tick_thread) X(frame_arena) X(frame_draw_list) X(interface_resources)          \
    X(mission_scripts) X(front_end_state) X(console_slots) X(game_scripts) X(screen_fonts)        \
    X(camera_part_lists) X(hud_run_buffers) X(hud_texture_set) X(pause_menu) X(drawing_cues)      \
    X(drawing_world) X(library_models) X(warp_effects) X(shields) X(beam_slots)                   \
    X(chase_markers) X(bracket_box) X(target_ring) X(decoys) X(atmospheres) X(jump_effect)        \
    X(mesh_triples) X(beam_entries) X(four_mesh_pairs) X(beam_blocks) X(mesh_lists)               \
    X(beam_list) X(missile_trails) X(shock_rings) X(particle_pools_3) X(particle_pools_2)         \
    X(particle_pools_1) X(explosions) X(sound_commands) X(radio) X(controller)                     \
    X(gamepad_subsystem) X(world) X(cleanup_list) X(model_library) X(model_arena)                 \
    X(loading_screen) X(script_draw_cache) X(outline_fonts) X(outline_font_library)               \
    X(cd_archive) X(screenshot_writers) X(render_state) X(sound_backend) X(audio_output)          \
    X(script_shaders) X(frame_presenter) X(gpu_resources) X(video) X(record_edits)                \
    X(scripts_frame_state) X(game_modes) X(option_pages) X(mods_storage) X(picture_cache)         \
    X(game_archive) X(mod_list) X(update_check) X(editor_link) X(settings)

enum class ReleaseStep : std::uint8_t { OBR_RELEASE_STEPS(OBR_STEP_VALUE) };
constexpr std::size_t release_step_count = 0 OBR_RELEASE_STEPS(OBR_STEP_COUNT);
static_assert(release_step_count == 70);  // 49 steps, the effects' records spelled out as 22

// The step's own name ("tick_thread").
std::string_view releaseStepName(ReleaseStep step);

// The step's number in the list as the run's notes count it: 1 to 49, the effects' records all
// under 19.
int releaseStepNumber(ReleaseStep step);

class ReleaseList {
public:
    using Release = std::function<void()>;

    // The operation of a step; a step without one releases nothing (its owner isn't built).
    void setRelease(ReleaseStep step, Release release) { releases_[index(step)] = std::move(release); }
    const Release& release(ReleaseStep step) const { return releases_[index(step)]; }

    // Marks the step's resource made: the list will run from it (or from an earlier step) on.
    void made(ReleaseStep step);

    // The first step that would run; the settings' write-back when nothing was made.
    ReleaseStep first() const { return static_cast<ReleaseStep>(first_); }

    // Runs every step from the first made one to the end, once; a second call runs nothing.
    void run();

private:
    static std::size_t index(ReleaseStep step) { return static_cast<std::size_t>(step); }

    std::array<Release, release_step_count> releases_{};
    std::size_t first_ = release_step_count - 1;
    bool ran_ = false;
};

}  // namespace engine

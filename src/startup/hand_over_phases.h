// The game run's last start-up phases before the main loop: the controller, the radio's archives,
// the sound banks with the 3D voices and the game clock; the force-feedback effects; the
// simulation context with the drawing copy of the world, the HUD's pictures, fonts and power
// balls with its context, the scripts' screen and the developer console; then the front end's
// state, the pilots' profile, the start mission's hand-over and the run's seed. Each phase marks
// its releases made as it makes them, so a failure lets go of what it had made.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/result.h"
#include "engine/controls/controls_run.h"
#include "engine/controls/force_feedback.h"
#include "engine/game/gameobj/radio_lines.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/run/flight_records.h"
#include "engine/run/pilot_profile.h"
#include "engine/run/run_records.h"
#include "engine/sound/bank_sounds.h"
#include "engine/sound/radio.h"
#include "formats/sprite.h"

namespace core {
struct IniFile;
}
namespace formats {
class Folder;
class OutlineFontSource;
}
namespace mods {
class ModList;
}
namespace engine {
struct RunContext;
struct SoundQueue;
struct DrawingCueQueue;
class MovieDecoder;
}

namespace startup {

struct Options;
struct GameData;
struct SoundOutput;
struct HandOverTicks;

// What the phases read of the run and of the phases before them. A hook that is empty stands for
// an area not built yet: the loading screen isn't redrawn, the HUD's sprite set is read here, the
// simulation context's effect slots stay empty.
struct HandOverInputs {
    const Options* options = nullptr;
    const formats::Folder* game_folder = nullptr;
    std::filesystem::path game_folder_path;
    const core::IniFile* settings = nullptr;
    const std::optional<mods::ModList>* mod_list = nullptr;
    GameData* data = nullptr;
    SoundOutput* sound = nullptr;
    core::Allocator* allocator = nullptr;  // the shared allocator; the heap when none
    bool movie_decoder = true;              // start FFmpeg's decoders for the mods' recordings

    std::function<Result<void>()> show_loading_screen;
    std::function<const formats::SpriteSet*()> hud_sprites;  // HUDHARD.SPR as the model library holds it
    std::function<formats::OutlineFontSource*()> outline_fonts;
    std::function<engine::ScriptsFrameState*()> scripts_frame_state;
    std::function<engine::World*()> world;                    // the simulation's World
    std::function<engine::RandomState*()> first_random;       // the generator the asset phases drew from
    std::function<void(engine::SimContext&)> effect_slots;    // the effects' and the tables' slots
};

// What the phases hold for the rest of the run.
struct HandOver {
    // Controller, radio, sound banks, clock.
    engine::GameFolderReader read;
    engine::ControlsRun controls;
    std::unique_ptr<engine::MovieDecoder> decoder;
    engine::Radio radio;
    std::array<std::optional<engine::SoundBank>, 3> banks;  // stdsmp.fat, betty.fat, smp3d.fat
    std::vector<std::uint32_t> mod_ship_bases;
    std::vector<core::ByteSpan> mod_engine_sounds;
    std::unique_ptr<engine::SoundQueue> sound_commands;
    // Force feedback.
    engine::ForceFeedbackState force_feedback;
    engine::ForceFeedbackGate force_gate;  // whether the ticks' effects play, from the controls and --original
    // The simulation context, the drawing copy, the HUD, the scripts' screen and the console.
    engine::RandomState own_first_random = engine::RandomState{engine::run_random_start};
    engine::RandomState second_random = engine::RandomState{engine::run_random_start};
    engine::SimContext sim;
    float view_shake = 0.0f;        // the ticks' own, through the context
    std::int32_t hull_contact = 0;
    engine::DrawingWorld drawing;
    std::unique_ptr<engine::DrawingCueQueue> drawing_cues;
    engine::PauseMenu pause_menu;
    std::optional<formats::SpriteSet> own_hud_sprites;
    engine::HudLayer hud_layer;
    engine::HudContext hud;
    engine::ConsoleSlots console_slots;
    engine::MeshListQueue camera_parts;
    engine::DeveloperTools developer;
    engine::ScriptsScreen screen;
    // The front end, the profile and the game flow.
    engine::FrontEndState front_end;
    engine::PilotProfile profile;
    engine::GameFlowContext flow;
    bool start_parts = false;  // the loop starts the mission's script parts
    // The world's side of the tick thread and the services the in-flight passes give the World
    // and the orders; installed for the run by the simulation's phase.
    std::unique_ptr<HandOverTicks> ticks;

    HandOver();
    ~HandOver();
};

// The controller, the radio's archives, the sound banks with the 3D voices, the game clock and
// the sound commands' queue: the half of the world_and_controller phase after the World.
Result<void> startControllerAndSound(engine::RunContext& run, const HandOverInputs& in, HandOver& out);
// The force-feedback effects; never fails.
void loadForceFeedback(engine::RunContext& run, const HandOverInputs& in, HandOver& out);
// The simulation context, the drawing copy of the world, the HUD, the scripts' screen and the
// developer console; then the tick thread's world over the context, with the in-flight passes
// and the services installed.
Result<void> makeSimulationAndHud(engine::RunContext& run, const HandOverInputs& in, HandOver& out);
// The front end's state, the pilots' profile, the game flow's context and the run's seed.
Result<void> prepareFrontEnd(engine::RunContext& run, const HandOverInputs& in, HandOver& out);

// Fills the phases world_and_controller (after what its slot already holds), force_feedback,
// simulation_and_hud and front_end_and_profile, and the releases of what they make. `in` and
// `out` outlive the run.
void installHandOverPhases(engine::RunContext& run, const HandOverInputs& in, HandOver& out);

}  // namespace startup

// The run-long records through which the mission's two sides, the HUD, the in-flight menus, the
// front end and the game flow meet, as the start-up makes them: the drawing copy of the world,
// the pause menu's record, the options screens' settings access, the HUD's context, the developer
// console's record, the scripts' screen, the front end's state and the game flow's context. The
// areas that work on them own the rest of each; only what the start-up sets is here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/allocator.h"
#include "core/bytes.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/run/pilot_profile.h"
#include "engine/run/run_records.h"
#include "formats/font.h"
#include "formats/language.h"

namespace engine {

struct World;
struct InputState;
struct ScriptsFrameState;
struct SimContext;
struct GameClock;
struct SoundQueue;
struct Radio;
struct ModelLibrary;
struct InFlightTables;
struct PlayerHud;
struct ViewBlock;

// The main thread's drawing copy of the world: its own block with room for one World, 16-byte
// aligned, that the frame's copy of the simulation is made in.
struct DrawingWorld {
    core::Allocator* allocator = nullptr;
    void* world_block = nullptr;
    std::size_t world_size = 0;
    std::size_t world_align = 0;
};
// OutOfMemory when the block can't be had; nothing is held then.
Result<void> makeDrawingWorld(DrawingWorld& drawing, core::Allocator& allocator, std::size_t world_size,
                              std::size_t world_align);
void releaseDrawingWorld(DrawingWorld& drawing);

// The in-flight menu's record: its choice word (byte 0 set while a choice waits, byte 1 the
// choice: 0 restart, 1 continue, 2 leave the mission), and what the menu loads when it first
// opens: interface\smlfnt2.fnt, interface\optfnt.fnt and two optional sprite sets.
struct PauseMenu {
    std::array<std::uint8_t, 2> choice{};
    bool loaded = false;
    std::array<std::optional<formats::Font>, 2> fonts{};
    std::array<ScreenSprites, 2> sprites{};
};
// When the menu closes and at the run's end: the sprite sets, then the fonts; the resources left
// as never loaded. Nothing when they aren't loaded.
void deinitPauseMenu(PauseMenu& menu);

// The options screens' way to the engine's options, called with the graphics settings record.
// A slot whose area isn't built answers NotBuiltYet.
struct SettingsAccess {
    using Slot = Result<void> (*)(void* context, void* options);
    Slot sound_options = nullptr;
    Slot keep_sound_options = nullptr;
    Slot display_options = nullptr;
    Slot keep_display_options = nullptr;
    Slot graphics_options = nullptr;
    Slot keep_graphics_options = nullptr;
    void* context = nullptr;
};
// Every slot answering NotBuiltYet.
SettingsAccess unbuiltSettingsAccess();

// The developer console's record: present only in developer mode with a mod that carries a script.
struct DeveloperTools {
    bool present = false;
    core::Allocator* allocator = nullptr;
    std::span<const formats::ModSource> mods;  // the loaded mods
    std::array<std::int32_t, 2> start_pair{};  // 320 and 200
    ConsoleSlots* slots = nullptr;             // its pictures
};

// What the in-flight HUD and menus draw from for the whole run.
struct HudContext {
    HudLayer* layer = nullptr;  // the sprite set's pictures, the three fonts and the power balls
    core::Allocator* allocator = nullptr;
    DrawingWorld* drawing_world = nullptr;
    RandomState random{run_random_start};  // the HUD's own
    const formats::LanguageStrings* texts = nullptr;
    PauseMenu* pause_menu = nullptr;
    InputState* input = nullptr;
    SettingsAccess settings;
    bool settings_set = false;
    ScriptsFrameState* scripts = nullptr;
    DeveloperTools* console = nullptr;
    std::uint32_t ui_scale = 100;  // percent
    std::uint8_t scale_on = 1;
    std::uint8_t original = 0;  // --original
};

// Where menu and player scripts draw and receive keys; present only when the run has them.
struct ScriptsScreen {
    bool present = false;
    core::Allocator* allocator = nullptr;
    ScriptsFrameState* frame_state = nullptr;
    InputState* input = nullptr;
    // BLUFONT.FNT, interface\smlfnt2.fnt, interface\optfnt.fnt, each when it was read.
    std::array<std::optional<formats::Font>, 3> fonts{};
    std::uint64_t start_ns = 0;
    DeveloperTools* console = nullptr;
};
// The fonts read, optfnt, smlfnt2 then BLUFONT.
void releaseScreenFonts(ScriptsScreen& screen);

// The front end's state for the whole run, as far as the start-up sets it.
struct FrontEndState {
    std::uint16_t difficulty = 0;  // 0 easy
    std::uint16_t screen = 0;      // 0 the main menu
    PilotName pilot;               // the current pilot's name
    ModsScreenState mods;          // GET MODS and the front end's lists of mods
};

// What the loading splash, the game flow between missions and the sound commands work from.
struct GameFlowContext {
    core::ByteSpan start_mission;  // --mission's file; empty without one
    GameClock* clock = nullptr;
    core::Allocator* allocator = nullptr;
    InFlightTables* tables = nullptr;
    ModelLibrary* models = nullptr;
    PlayerHud* hud = nullptr;
    World* world = nullptr;
    ViewBlock* view = nullptr;
    FrontEndState* front_end = nullptr;
    PilotProfile* profile = nullptr;
    ScriptsFrameState* scripts = nullptr;
    Radio* radio = nullptr;
    SoundQueue* sounds = nullptr;
    std::uint16_t mission_asked = 0;
    std::uint16_t mission_in_hand = 0;
    std::optional<std::uint64_t> seed;  // none: the game's own random start
};

}  // namespace engine

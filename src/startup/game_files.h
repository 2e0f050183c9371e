// The game's files that a run opens by a fixed name, from the game archive to the first mission:
// one table of (phase, place, name, check), so that the phases, the tests and the test-made game
// folder all take the same names. The phases read their names from the groups below; the rows
// list every group with where it is read from and how.
//
// Not in the table: the names that come from other tables or from a mod (the ship types' models,
// schematics and cockpits, the mods' own pictures), and the files the run writes.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace startup {

// When a file is first opened: a start-up phase (1 to 27), the first front-end frame, or the start
// of a mission.
enum class GameFileStage : std::uint8_t { startup, first_front_end_frame, mission_start };

// Where the game keeps it.
enum class GameFilePlace : std::uint8_t {
    game_folder,    // a loose file of the game folder (a mod's copy first)
    archive,        // a member of resource.hog, found by its base name (a mod's copy first)
    texture_cache,  // an entry of tcachehw.dat, found by its base name through the picture cache
};

// The reader that takes it, which says what a usable copy must be.
enum class GameFileCheck : std::uint8_t {
    hog,              // a HOG archive
    texture_cache,    // the texture cache
    palette,          // a colour-mapped TGA with a usable palette
    language_dll,     // a string table DLL
    stats,            // a stats file of whole records
    text,             // plain text
    font,             // a bitmap font, an outline font may be fitted over it
    picture,          // a TGA picture
    texture,          // a picture by name through the picture cache
    sprite_set,       // a sprite set ("1.40")
    model,            // an SHP model
    sound_bank,       // a FAT sound bank
    force_effect,     // a force-feedback effect file
    mission,          // a mission file
    music,            // a WAVE recording
};

struct GameFileRow {
    GameFileStage stage = GameFileStage::startup;
    std::uint8_t phase = 0;  // the start-up phase; 28 (the main loop) for the later stages
    GameFilePlace place = GameFilePlace::game_folder;
    std::string name;        // as the run asks for it
    GameFileCheck check = GameFileCheck::text;
    bool optional = false;   // the run goes on without it (logged)
};

// Every row, in the order the run first opens the files; a name opened again by a later phase
// appears again under that phase.
std::span<const GameFileRow> gameFileRows();

// The names, grouped as the phases use them.
namespace game_file {

inline constexpr std::string_view resource_hog = "resource.hog";
inline constexpr std::string_view texture_cache = "tcachehw.dat";
inline constexpr std::string_view palette = "palette.tga";
inline constexpr std::string_view language_strings = "LANGUAGE.DLL";
inline constexpr std::string_view itac_strings = "ITACLANG.DLL";

// Input state, fonts, loading screen and stars.
inline constexpr std::string_view default_controls = "default.txt";
inline constexpr std::array<std::string_view, 2> interface_fonts = {"interface\\optfnt.fnt", "interface\\smlfnt2.fnt"};
inline constexpr std::string_view loading_picture = "interface\\splash.tga";
inline constexpr std::string_view star_map = "space.tga";

// Space backdrop.
inline constexpr std::array<std::string_view, 3> sun_layers = {"sunlayer1", "sunlayer2", "sunlayer3"};
// The six flares in billboard order; two pictures serve twice.
inline constexpr std::array<std::string_view, 6> sun_flares = {"sunflare2", "sunflare1", "sunflare3",
                                                               "sunflare2", "sunflare3", "sunflare4"};
inline constexpr std::string_view sky_reference = "starref12.tga";
inline constexpr std::string_view nebula = "neb01";

// Glow flares, gun flashes and the model library's shared pictures.
inline constexpr std::array<std::string_view, 7> glow_heads = {"matflarea1", "matflarea2", "matflarea3", "matflarea4",
                                                               "matflarea5", "matflarea6", "matflarea7"};
inline constexpr std::array<std::string_view, 7> glow_fins = {"matflareb1", "matflareb2", "matflareb3", "matflareb4",
                                                              "matflareb5", "matflareb6", "matflareb7"};
inline constexpr std::string_view gun_flash_sheet = "gunflare\\sfxalpha1";
inline constexpr std::string_view radar_picture = "radaralpha";
inline constexpr std::string_view hud_sprites = "HUDHARD.SPR";
inline constexpr std::array<std::string_view, 2> library_lights = {"newflare", "newlight"};

// The shots' pictures, in the order the shot types index them, and the beam tubes'.
inline constexpr std::array<std::string_view, 8> shot_pictures = {
    "gunflare\\lasers", "gunflare\\1pulse", "gunflare\\1pulse-e", "gunflare\\7colgun",
    "gunflare\\7colgun-e", "alhuge", "clhuge", "sunlayer3"};
inline constexpr std::array<std::string_view, 2> beam_tubes = {"ionc", "laser2"};

// Controller mappings, radio archives and sound banks.
inline constexpr std::string_view controller_mappings = "gamecontrollerdb.txt";
inline constexpr std::string_view speech_archive = "ms_speech/msspeech.hog";
inline constexpr std::string_view films_archive = "pilots/pilots.hog";
inline constexpr std::array<std::string_view, 3> sound_banks = {"stdsmp.fat", "betty.fat", "smp3d.fat"};

// Explosion, particle, trail and jump effects.
inline constexpr std::array<std::string_view, 16> bang_frames = {
    "explosion\\bang_00000", "explosion\\bang_00001", "explosion\\bang_00002", "explosion\\bang_00003",
    "explosion\\bang_00004", "explosion\\bang_00005", "explosion\\bang_00006", "explosion\\bang_00007",
    "explosion\\bang_00008", "explosion\\bang_00009", "explosion\\bang_00010", "explosion\\bang_00011",
    "explosion\\bang_00012", "explosion\\bang_00013", "explosion\\bang_00014", "explosion\\bang_00015"};
inline constexpr std::array<std::string_view, 5> explosion_pictures = {"explosion\\explosion sheet", "flak04", "ring3",
                                                                       "shield128", "gunflare\\partic6"};
// The six particle pools' pictures, pool by pool.
inline constexpr std::array<std::string_view, 6> particle_pictures = {"gunflare\\partic4", "gunflare\\partic4",
                                                                      "gunflare\\partic4", "gunflare\\partic7",
                                                                      "gunflare\\partic7", "gunflare\\case1"};
inline constexpr std::array<std::string_view, 5> shock_rings = {"rng_02", "rng_03", "rng_04", "rng_01", "rng_06"};
inline constexpr std::string_view missile_trail = "missiletrail\\mtrail2";
inline constexpr std::string_view beam_picture = "laser2";
inline constexpr std::string_view jump_trail = "trail3";
inline constexpr std::string_view jump_flare = "jflare";
inline constexpr std::string_view shield_picture = "shield128";
inline constexpr std::array<std::string_view, 2> jump_lights = {"lights\\flare-b", "lights\\flare-lb"};

// Atmospheres, decoys, markers, beams and shields.
inline constexpr std::string_view atmosphere = "atmos";
inline constexpr std::array<std::string_view, 2> shared_pictures = {"gunflare\\partic5", "laser4"};
inline constexpr std::string_view decoy_model = "decoy.shp";
inline constexpr std::string_view target_ring = "tarring";
inline constexpr std::array<std::string_view, 5> chase_markers = {"chasetarget", "chasetarget2", "chasepointat2",
                                                                  "chasepointat3", "chasepointat"};
inline constexpr std::array<std::string_view, 2> beam_slot_pictures = {"alhuge", "lasers"};
inline constexpr std::string_view force_field = "ffield";

// Far asteroids, planet bangs, warp effects and the library models' pictures.
inline constexpr std::string_view far_asteroid = "farast2";
inline constexpr std::string_view planet_bang = "pbang";
inline constexpr std::array<std::string_view, 3> warp_pictures = {"warp128", "warpin3", "laser2"};
inline constexpr std::array<std::string_view, 4> library_model_pictures = {"laser2", "ionc", "laser3", "warpin3"};

// HUD.
inline constexpr std::array<std::string_view, 3> hud_fonts = {"BLUFONT.FNT", "SMLFONT.FNT", "NEWFONT.FNT"};
inline constexpr std::string_view power_ball = "powerball.tga";

// The first front-end frame.
inline constexpr std::string_view front_end_font = "font_01.fnt";
inline constexpr std::array<std::string_view, 2> front_end_sprites = {"quit.spr", "interface\\frntend2.spr"};
inline constexpr std::string_view main_menu_sprites = "interface\\frontend.spr";
inline constexpr std::string_view main_menu_picture = "interface\\qv_splash2.tga";
inline constexpr std::string_view front_end_music = "music\\New_Pensive.wav";

// A mission's start.
inline constexpr std::string_view mission_splash = "interface\\qv_splash1024.tga";

// The mission the test-made game folder carries for `--mission` runs.
inline constexpr std::uint16_t test_mission = 99;

}  // namespace game_file
}  // namespace startup

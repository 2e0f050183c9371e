// The engine's command line and the Options record: every setting one run reads. A record starts
// as the constant defaults, takes the [Obrynth] keys of orvessa.ini, then the command line; every
// subsystem with a setting reads it and none writes it. Text fields point into the argument
// strings (or the settings text), which live as long as the process: the record owns nothing.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/number_text.h"
#include "core/result.h"

namespace startup {

// The options in the order of the usage page; optionName() gives each one's own text ("--fps").
enum class CommandLineOption : std::uint8_t {
    original,
    mission,
    ship,
    view,
    difficulty,
    music,
    no_pause_menu,
    skip_launch,
    part,
    watch,
    watch_from,
    fullscreen,
    size,
    fps,
    no_vsync,
    fov,
    ui_scale,
    sixteen_bit,
    msaa,
    filter,
    no_bloom,
    no_dither,
    no_pixel_lighting,
    gamma_space,
    no_materials,
    shadows,
    no_cockpit_shadows,
    no_smooth_motion,
    few_shot_lights,
    baked_lights,
    launch_steam,
    bitmap_fonts,
    uncompressed_textures,
    no_mod_effects,
    hrtf,
    no_hrtf,
    no_reverb,
    no_compressor,
    no_sound,
    no_mods,
    mods,
    no_intro,
    developer_mode,
    editor_link,
    editor_link_port,
    no_update_check,
    screenshot,
    screenshot_ticks,
    seed,
    version,
    help,
};
inline constexpr std::size_t option_count = 51;

// The usage page's headings, in its order.
enum class OptionSection : std::uint8_t { original, mission, display, graphics, sound, other };

struct OptionHelp {
    std::string_view value_form;   // "<degrees>"; empty when the option takes no value
    std::string_view alias;        // "-h" for --help, else empty
    OptionSection section;
    std::string_view description;  // as the usage page words it
};

std::string_view optionName(CommandLineOption option);  // "--fov"
const OptionHelp& optionHelp(CommandLineOption option);
bool takesNoValue(CommandLineOption option);
// Exact, case-sensitive, whole-text lookup of an option's name ("-h" is not a name).
std::optional<CommandLineOption> findOption(std::string_view name);

enum class StartView : std::uint32_t { cockpit = 0, chase = 1, no_cockpit = 2 };
enum class Difficulty : std::uint16_t { easy = 0, medium = 1, hard = 2 };
enum class TextureFilter : std::uint8_t { original = 0, trilinear = 1, crisp = 2 };
enum class ShadowQuality : std::uint8_t { off = 0, low = 1, high = 2 };
enum class LaunchSteam : std::uint8_t { original = 0, soft = 1 };
enum class HrtfMode : std::uint8_t { automatic = 0, on = 1, off = 2 };

// A frame size: a share of the window's own size, or a size in pixels.
struct FrameSize {
    enum class Kind : std::uint8_t { percent, pixels };
    Kind kind = Kind::percent;
    std::uint8_t percent = 100;  // 1 to 100, when kind is percent
    std::uint32_t width = 0;     // 1 to 16384 each, when kind is pixels
    std::uint32_t height = 0;

    static FrameSize ofPercent(std::uint8_t percent) { return {Kind::percent, percent, 0, 0}; }
    static FrameSize ofPixels(std::uint32_t width, std::uint32_t height) {
        return {Kind::pixels, 0, width, height};
    }
    bool operator==(const FrameSize&) const = default;
};

// The engine's own mix; its values are the sound engine's when it sets up the output.
struct OwnMix {
    float generic_reverb_level = 0.35f;  // send level of the GENERIC reverb preset
    float incar_reverb_level = 0.5f;     // send level of the DRIVING_INCAR_RACER preset
    float lfe_level = 0.5f;              // gain of the low-frequency channel, 6+ channels
    HrtfMode hrtf = HrtfMode::automatic;
    bool reverb = true;                  // false: both send levels count as 0
    bool air_absorption = true;
    bool operator==(const OwnMix&) const = default;
};

// Either the engine's own mix or the game's plain stereo mix, which carries nothing.
struct SoundMix {
    enum class Kind : std::uint8_t { own, original };
    Kind kind = Kind::own;
    OwnMix own;  // meaningful only while kind is own
    bool operator==(const SoundMix&) const = default;
};

// The output's peak compressor and the limiter behind it.
struct Compressor {
    float threshold_db = -18.0f;
    float ratio = 2.0f;
    float knee_db = 6.0f;
    float attack_s = 0.01f;
    float release_s = 0.2f;
    float makeup_db = 2.0f;
    float ceiling_db = -0.3f;
    float limiter_attack_s = 0.003f;
    float limiter_release_s = 0.08f;
    bool operator==(const Compressor&) const = default;
};

struct SoundOptions {
    SoundMix mix;
    std::optional<Compressor> compressor = Compressor{};
    bool operator==(const SoundOptions&) const = default;
};

// Behaviours of the original game that --original restores; each is read by the subsystem that
// draws, moves or plays it.
enum class OriginalLook : std::uint8_t {
    launch_frame_behind,       // a launching ship a frame behind the retainer that lowers it
    unlit_muzzle_flashes,      // muzzle flashes light nothing; none from the turrets
    unlit_jump_flare,
    own_force_feedback_only,   // the force feedback's own effects only
    shake_only_with_rumble,    // a blow shakes the camera only while the controller rumbles
    debris_lit_by_every_light,
    plain_explosions,          // fireballs, rings, particles, burning bits few, plain, brief
    coarse_uber_explode,       // coarse, unlit and tied to the frame rate
    even_smoke,
    coarse_shield_bubbles,
    thin_tractor_beams,
    short_hangar_beacons,      // the hangar's beacons fall short of the launching ship
    tilted_landing,            // landing on the Corvell tilted as it came, the door left open
    coarse_atmospheres,        // coarse and fleeting atmospheres, hard terminators
    central_ice_field_rocks,   // the Ice Field's rocks only near the middle of the view
    unseen_titan_bombardment,  // mission 25
    loading_picture_by_width,
    original_movies,           // at their size in the middle, Bink's blocks, colour in steps of two
    coarse_gate_tunnels,
    worm_rumble_per_frame,     // the ride through the worm rumbles more often at higher rates
    small_sun,                 // small sun and flare textures, the glow going out at once
    stars_up_to_sun,
    near_detail_levels,
    misplaced_target_marker,   // the marker of a target out of sight as the original places it
    missile_sound_at_launch,
    lost_jump_in_sound,        // the player's jump-in sound unheard after a long jump
    flat_dry_radio,            // radio lines cut flat at their loudest and heard dry
    loud_briefing_word,        // Raredeza's last word as loud as its recording
    solid_loadout,             // the loadout's ships and missiles solid
};
inline constexpr unsigned original_look_count = 29;

struct OriginalLookSet {
    std::uint32_t bits = 0;
    bool has(OriginalLook look) const { return (bits >> static_cast<unsigned>(look)) & 1u; }
    void setAll() { bits = (1u << original_look_count) - 1u; }
    bool operator==(const OriginalLookSet&) const = default;
};

struct Options {
    // The mission
    std::optional<std::string_view> game_directory;
    std::optional<std::uint16_t> mission;
    std::optional<std::string_view> ship;
    std::optional<StartView> view;
    std::optional<Difficulty> difficulty;
    std::optional<std::string_view> music;
    bool pause_menu = true;
    bool skip_launch = false;
    std::array<std::string_view, 8> parts{};
    std::uint8_t part_count = 0;
    std::optional<std::string_view> watch;
    std::array<float, 3> watch_from{1.0f, -0.5f, 2.5f};  // x right, y down, z ahead; ship sizes

    // Display
    bool fullscreen = false;
    FrameSize size;
    std::optional<float> frame_rate;  // frames a second; 0 means no limit
    bool vsync = true;
    float field_of_view = 64.0107650756836f;  // degrees up and down: 2*atan(0.625)
    std::uint8_t ui_scale = 80;               // percent

    // Graphics
    bool sixteen_bit = false;
    std::uint8_t samples = 4;
    TextureFilter filter = TextureFilter::crisp;
    bool bloom = true;
    bool dither = true;
    bool pixel_lighting = true;
    bool linear_light = true;
    ShadowQuality shadows = ShadowQuality::high;
    bool cockpit_shadows = true;
    bool materials = true;
    bool smooth_motion = true;
    bool shot_lights = true;
    bool real_lights = true;
    LaunchSteam launch_steam = LaunchSteam::soft;
    bool outline_fonts = true;
    bool texture_compression = true;
    bool mod_effects = true;

    // Sound; absent with --no-sound
    std::optional<SoundOptions> sound = SoundOptions{};

    // Other
    bool use_mods = true;
    std::optional<std::string_view> mods;  // comma-separated, as given
    bool intro = true;
    bool developer_mode = false;
    bool editor_link = false;
    std::uint16_t editor_link_port = 22539;
    bool update_check = true;
    std::optional<std::string_view> screenshot_path;
    std::uint32_t screenshot_ticks = 2;  // at least 2
    std::optional<std::uint64_t> seed;
    bool original = false;
    OriginalLookSet original_look;

    bool operator==(const Options&) const = default;
};

// The constant defaults; every parse starts from a copy.
extern const Options default_options;

struct OptionError {
    enum class Kind : std::uint8_t { unknown_option, missing_value, bad_value };
    Kind kind = Kind::unknown_option;
    CommandLineOption option = CommandLineOption::help;  // missing_value, bad_value
    std::string_view given;  // unknown_option: the argument; bad_value: the value
};

struct OptionsParseResult {
    enum class Kind : std::uint8_t { run, help, version, error };
    Kind kind = Kind::run;
    Options options;  // the finished record, when kind is run
    OptionError error;
};

// Parses the arguments after the program's name on top of a copy of `start`.
OptionsParseResult parseOptions(std::span<const std::string_view> args, const Options& start);

// Applies one option in place; the value is empty for an option that takes none. Gives BadValue
// when it refuses the value, after which the record may be partly changed.
Result<void> applyOption(Options& options, CommandLineOption option, std::string_view value);

// The option error's message, a newline, the hint and a newline, as written to standard error.
std::string optionErrorText(const OptionError& error);

// Value parsers shared with the settings file's keys.
std::optional<FrameSize> parseFrameSize(std::string_view text);
std::optional<Difficulty> parseDifficulty(std::string_view text);
std::optional<ShadowQuality> parseShadowQuality(std::string_view text);
std::optional<TextureFilter> parseTextureFilter(std::string_view text);
std::optional<LaunchSteam> parseLaunchSteam(std::string_view text);

// Whole numbers (core/number_text.h).
using core::parseSigned;
using core::parseUnsigned;
// A decimal number read as a 32-bit float; NaN and infinities come back and fail range checks.
std::optional<float> parseDecimal(std::string_view text);

// What --original and the [Obrynth] key Original set, in one step.
void applyOriginal(Options& options);
// The sound keys and options first make a plain mix the engine's own again, with its defaults.
void useOwnMix(SoundOptions& sound);

}  // namespace startup

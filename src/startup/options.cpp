#include "startup/options.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace startup {

namespace {

struct OptionRow {
    std::string_view name;
    OptionHelp help;
};

// One row per option id, in the usage page's order; the parser, the error messages and the usage
// page are all made from it.
constexpr OptionRow option_table[option_count] = {
    {"--original", {"", "", OptionSection::original,
            "the original's look and sound: 16-bit colour, one sample a pixel, bilinear "
            "filtering, lighting each vertex, light worked out on encoded colours, no material "
            "maps, no shadows, motion that moves on with the game's ticks, a launching ship a "
            "frame behind the retainer that lowers it, lights from the latest shots only, muzzle "
            "flashes that light nothing and none from the turrets, a jump's flare that lights "
            "nothing, the force feedback's own effects only, a blow shaking the camera only while "
            "the controller rumbles, an explosion's debris lit by every light, its fireballs, "
            "rings, particles and burning bits as few, plain and brief as the original's, the "
            "Uber Explode as coarse, unlit and tied to the frame rate as the original's, a "
            "damaged ship's smoke as even as the original's, the shields' bubbles as coarse as "
            "the original's, the tractor beams as thin as the original's, the hangar's beacons "
            "falling short of the launching ship, a ship landing on the Corvell tilted as it "
            "came, its tube's door left open, the planets' atmospheres as coarse and fleeting as "
            "the original's and their terminators as hard, the Ice Field's rocks drawn only near "
            "the middle of the view, the bombardment of Titan in mission 25 unseen, the loading "
            "screen's picture picked by the screen's width, the movies drawn at their size in the "
            "middle of the screen with Bink's blocks and its colour in steps of two pixels, the "
            "gates' tunnels as coarse as the original's, the ride through the worm rumbling the "
            "more often the higher the frame rate, the sun and its lens flares from their small "
            "textures and the sun's glow going out at once behind what hides it, the stars "
            "shining right up to the sun, the levels of detail changing as near as the "
            "original's, the marker for a target out of sight placed as the original misplaces "
            "it, a missile's sound left where it was launched, the player's own jump-in sound "
            "unheard after a long jump, the radio's lines cut flat at their loudest and heard "
            "dry, Raredeza's last word in the briefing as loud as its recording, the loadout's "
            "ships and missiles solid, the interface's text in the game's bitmap fonts, and the "
            "sound mixed plainly in stereo"}},
    {"--mission", {"<number>", "", OptionSection::mission,
            "start this mission right away instead of opening the main menu. The number is the "
            "one in the mission's file name, mission<number>.dte, loaded from a mod, the game's "
            "missions folder or resource.hog. Mission 0 is Obrynth's sandbox, which is built into "
            "obrynth for games without a mission 0"}},
    {"--ship", {"<type>", "", OptionSection::mission,
            "the ship type to fly, by its number in shipstats.bin or its name, such as predator "
            "or a mod's teapot:teapot, in place of the loadout screen's choice, with its default "
            "missiles; the mission's own by default"}},
    {"--view", {"<0|1|2>", "", OptionSection::mission,
            "the view it starts in, as the game's settings keep it: 0 the cockpit; 1 the chase "
            "view; 2 no cockpit. The settings' own by default, which the settings screen's VIDEO "
            "changes"}},
    {"--difficulty", {"<easy|medium|hard>", "", OptionSection::mission,
            "the game's difficulty: how hard hits land on your ship, and shots on the enemy. By "
            "default, as in the game, medium with --mission, where a new campaign's starts, and "
            "easy in the main menu until SET GAME DIFFICULTY sets it"}},
    {"--music", {"<file>", "", OptionSection::mission,
            "a piece from the game's music folder to play from the start, until the mission's "
            "script plays its own; none by default"}},
    {"--no-pause-menu", {"", "", OptionSection::mission,
            "with --mission, fly the mission again as soon as it ends, where it otherwise ends in "
            "the game's pause menu"}},
    {"--skip-launch", {"", "", OptionSection::mission,
            "with --mission, play the player's launch through without drawing it, so that the "
            "mission shows from the moment the ship is out; --screenshot-ticks count from there"}},
    {"--part", {"<name|number>", "", OptionSection::mission,
            "with --mission, run this part of the mission's script once the player's launch is "
            "over, as a trigger would; by its number, or its name or a piece of it in any case, "
            "as qvtool dte parts lists them. Give it again for more parts, up to 8, which run in "
            "the order given"}},
    {"--watch", {"<name|number>", "", OptionSection::mission,
            "with --mission, watch this ship of the mission once the player's launch is over and "
            "the ship is there, from a place beside it that moves with it; by its number, or its "
            "name or a piece of it in any case, as qvtool dte ships lists them"}},
    {"--watch-from", {"<x,y,z>", "", OptionSection::mission,
            "where --watch watches from, in the ship's own axes, in multiples of its size: x to "
            "its right, y down and z ahead; 1,-0.5,2.5 by default, ahead of it, to its right and "
            "above"}},
    {"--fullscreen", {"", "", OptionSection::display,
            "fill the display; Alt and Enter switch while playing"}},
    {"--size", {"<width>x<height>|<percent>%", "", OptionSection::display,
            "draw frames of this size in pixels whatever the window's, which shows them scaled, "
            "as for a screenshot larger than the display; or a share of the window's own, such as "
            "50%, to draw faster; the window's own by default"}},
    {"--fps", {"<rate>", "", OptionSection::display,
            "frames a second at most; without vsync, the display's rate by default; 0 for no "
            "limit"}},
    {"--no-vsync", {"", "", OptionSection::display,
            "draw without waiting for the display"}},
    {"--fov", {"<degrees>", "", OptionSection::display,
            "how far the views you fly in see up and down, from 34 to 94 degrees; the original's, "
            "about 64, by default. A wider window shows more at the sides"}},
    {"--ui-scale", {"<percent>", "", OptionSection::display,
            "how large the display and the pause menu are drawn, from 50 to 100 percent of the "
            "size the menus are drawn at; 80 by default, the original's size at 800 by 600"}},
    {"--16-bit", {"", "", OptionSection::graphics,
            "16-bit colour, dithered"}},
    {"--msaa", {"<1|2|4|8>", "", OptionSection::graphics,
            "samples a pixel, for smooth edges; 4 by default"}},
    {"--filter", {"<original|trilinear|crisp>", "", OptionSection::graphics,
            "how textures are filtered; crisp by default"}},
    {"--no-bloom", {"", "", OptionSection::graphics,
            "draw without the bloom around bright things"}},
    {"--no-dither", {"", "", OptionSection::graphics,
            "draw 32-bit colour without dithering"}},
    {"--no-pixel-lighting", {"", "", OptionSection::graphics,
            "light each vertex rather than each pixel, as the original does"}},
    {"--gamma-space", {"", "", OptionSection::graphics,
            "light, blend and filter the encoded colours, as the original does, rather than in "
            "linear light"}},
    {"--no-materials", {"", "", OptionSection::graphics,
            "ignore the material maps of mod textures: no normal maps or reflections, and the "
            "original highlights instead of the maps' highlights"}},
    {"--shadows", {"<off|low|high>", "", OptionSection::graphics,
            "shadows from the sun: low is soft and light on older GPUs, high sharp and smooth; "
            "high by default, and none without lighting each pixel"}},
    {"--no-cockpit-shadows", {"", "", OptionSection::graphics,
            "leave the shadows out of the cockpit, keeping them on the ships"}},
    {"--no-smooth-motion", {"", "", OptionSection::graphics,
            "move what moves on with the game's ticks, a hundred a second, as the original does, "
            "rather than on every frame"}},
    {"--few-shot-lights", {"", "", OptionSection::graphics,
            "light only the latest two of the player's shots and the latest two of everyone "
            "else's, as the original does"}},
    {"--baked-lights", {"", "", OptionSection::graphics,
            "bake the steady lights of ships and stations into their hulls, as the original does, "
            "rather than shine them as lights on what stands near"}},
    {"--launch-steam", {"<original|soft>", "", OptionSection::graphics,
            "the Zeruvu's launch steam: original brightness or softer jets with less glare; soft "
            "by default"}},
    {"--bitmap-fonts", {"", "", OptionSection::graphics,
            "draw the interface text with the original bitmap fonts, scaled up to the window, "
            "instead of outline fonts drawn at the window's resolution (the built-in Videvov, or "
            "a font from a mod)"}},
    {"--uncompressed-textures", {"", "", OptionSection::graphics,
            "keep the mods' pictures uncompressed on the GPU, as 8-bit RGBA, rather than "
            "compressed in BC7 and BC5: four times the memory, and a slower start"}},
    {"--no-mod-effects", {"", "", OptionSection::graphics,
            "don't draw the mods' shaders: their post effects, their surface and lighting "
            "functions, and their replacements for Obrynth's shaders"}},
    {"--hrtf", {"", "", OptionSection::sound,
            "place the sounds for headphones whatever the output; by default they are while the "
            "output is headphones"}},
    {"--no-hrtf", {"", "", OptionSection::sound,
            "place the sounds for speakers whatever the output"}},
    {"--no-reverb", {"", "", OptionSection::sound,
            "play the sounds around you, the cockpit's voice and the Corvell's rooms without "
            "reverb"}},
    {"--no-compressor", {"", "", OptionSection::sound,
            "leave the mix's loudness as it is, only keeping its peaks in check"}},
    {"--no-sound", {"", "", OptionSection::sound,
            "play without sound"}},
    {"--no-mods", {"", "", OptionSection::other,
            "start without the mods in the game's mods folder"}},
    {"--mods", {"<mod,...>", "", OptionSection::other,
            "start with only these mods, up to 64, in this order, whatever the mods screen has "
            "on. Give the name of a mod in the game's mods folder, or the path to a mod's folder "
            "or .hog file elsewhere. A mod that needs another loads only if that one comes before "
            "it. The mods screen stays shut, so its list doesn't change. --no-mods overrides it"}},
    {"--no-intro", {"", "", OptionSection::other,
            "start without the three movies the game plays as it starts, as --mission and "
            "--screenshot do"}},
    {"--developer-mode", {"", "", OptionSection::other,
            "the tools for writing mods' scripts: the scripting console, which F11 brings up "
            "where a mod has scripts, and folder mods' scripts reloading when they or their "
            "shaders are saved"}},
    {"--editor-link", {"", "", OptionSection::other,
            "listen for a mission editor or a script debugger, such as obrynth debug, on this "
            "computer's own address, 127.0.0.1, which can then pause the mission and stop and "
            "step its script, as the original's editor link does"}},
    {"--editor-link-port", {"<port>", "", OptionSection::other,
            "with --editor-link, the port to listen at; 22539 by default"}},
    {"--no-update-check", {"", "", OptionSection::other,
            "don't check for a newer release of Obrynth. By default it checks as it starts, logs "
            "a newer release and shows it once in the main menu"}},
    {"--screenshot", {"<file.png>", "", OptionSection::other,
            "draw one frame, with the camera settled, to a PNG, and quit; the controls, the "
            "[Obrynth] settings and the details in [Device] are not read, so that it comes out "
            "the same each time; the mods the mods screen turned off stay off"}},
    {"--screenshot-ticks", {"<ticks>", "", OptionSection::other,
            "with --screenshot, how many game ticks to run first, one a frame, so that the scene "
            "plays out; 2 by default"}},
    {"--seed", {"<number>", "", OptionSection::other,
            "start each mission's random numbers from this seed, so that a run comes out the same "
            "each time, for testing; by default, as in the game, from the clock as the mission "
            "starts, and from a fixed seed with --screenshot"}},
    {"--version", {"", "", OptionSection::other,
            "show the version"}},
    {"--help", {"", "-h", OptionSection::other,
            "show this page"}},
};

constexpr bool optionTakesNoValue(std::size_t id) { return option_table[id].help.value_form.empty(); }

}  // namespace

const Options default_options{};

std::string_view optionName(CommandLineOption option) {
    return option_table[static_cast<std::size_t>(option)].name;
}

const OptionHelp& optionHelp(CommandLineOption option) {
    return option_table[static_cast<std::size_t>(option)].help;
}

bool takesNoValue(CommandLineOption option) {
    return optionTakesNoValue(static_cast<std::size_t>(option));
}

std::optional<CommandLineOption> findOption(std::string_view name) {
    if (name.size() < 5 || name.size() > 23) return std::nullopt;
    for (std::size_t id = 0; id < option_count; ++id) {
        if (option_table[id].name == name) return static_cast<CommandLineOption>(id);
    }
    return std::nullopt;
}

// --- value parsers

std::optional<float> parseDecimal(std::string_view text) {
    // from_chars takes no leading plus; a sign after the plus would be a second sign.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text[0] == '-' || text[0] == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // Past the float's range reads as an infinity, which every range refuses.
    if (std::fabs(value) > std::numeric_limits<float>::max() && std::isfinite(value)) {
        return value < 0 ? -std::numeric_limits<float>::infinity()
                         : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

std::optional<FrameSize> parseFrameSize(std::string_view text) {
    if (!text.empty() && text.back() == '%') {
        auto percent = parseUnsigned(text.substr(0, text.size() - 1), 255);
        if (!percent || *percent < 1 || *percent > 100) return std::nullopt;
        return FrameSize::ofPercent(static_cast<std::uint8_t>(*percent));
    }
    std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(x + 1);
    if (rest.find('x') != std::string_view::npos) return std::nullopt;
    auto width = parseUnsigned(text.substr(0, x), 0xFFFFFFFFu);
    auto height = parseUnsigned(rest, 0xFFFFFFFFu);
    if (!width || !height) return std::nullopt;
    if (*width < 1 || *width > 16384 || *height < 1 || *height > 16384) return std::nullopt;
    return FrameSize::ofPixels(static_cast<std::uint32_t>(*width),
                               static_cast<std::uint32_t>(*height));
}

std::optional<Difficulty> parseDifficulty(std::string_view text) {
    if (text == "easy") return Difficulty::easy;
    if (text == "medium") return Difficulty::medium;
    if (text == "hard") return Difficulty::hard;
    return std::nullopt;
}

std::optional<ShadowQuality> parseShadowQuality(std::string_view text) {
    if (text == "off") return ShadowQuality::off;
    if (text == "low") return ShadowQuality::low;
    if (text == "high") return ShadowQuality::high;
    return std::nullopt;
}

std::optional<TextureFilter> parseTextureFilter(std::string_view text) {
    if (text == "original") return TextureFilter::original;
    if (text == "trilinear") return TextureFilter::trilinear;
    if (text == "crisp") return TextureFilter::crisp;
    return std::nullopt;
}

std::optional<LaunchSteam> parseLaunchSteam(std::string_view text) {
    if (text == "original") return LaunchSteam::original;
    if (text == "soft") return LaunchSteam::soft;
    return std::nullopt;
}

// --- applying options

void applyOriginal(Options& o) {
    o.original = true;
    o.size = FrameSize::ofPercent(100);
    o.sixteen_bit = true;
    o.samples = 1;
    o.filter = TextureFilter::original;
    o.bloom = false;
    o.dither = false;
    o.vsync = true;
    o.pixel_lighting = false;
    o.linear_light = false;
    o.shadows = ShadowQuality::off;
    o.cockpit_shadows = true;
    o.materials = false;
    o.smooth_motion = false;
    o.shot_lights = false;
    o.real_lights = false;
    o.launch_steam = LaunchSteam::original;
    o.outline_fonts = false;
    o.original_look.setAll();
    if (o.sound) {
        o.sound->mix = SoundMix{SoundMix::Kind::original, OwnMix{}};
        o.sound->compressor.reset();
    }
}

void useOwnMix(SoundOptions& sound) {
    if (sound.mix.kind == SoundMix::Kind::original) sound.mix = SoundMix{};
}

namespace {

template <typename T>
Result<void> store(std::optional<T> parsed, T& field) {
    if (!parsed) return Error::BadValue;
    field = *parsed;
    return {};
}

template <typename T>
Result<void> store(std::optional<T> parsed, std::optional<T>& field) {
    if (!parsed) return Error::BadValue;
    field = *parsed;
    return {};
}

template <typename Int, typename Field>
Result<void> storeWhole(std::string_view value, std::uint64_t lowest, std::uint64_t highest,
                        Field& field) {
    auto n = parseUnsigned(value, std::numeric_limits<Int>::max());
    if (!n || *n < lowest || *n > highest) return Error::BadValue;
    field = static_cast<Int>(*n);
    return {};
}

Result<void> storeDecimal(std::string_view value, float lowest, float highest, float& field) {
    auto n = parseDecimal(value);
    // NaN fails both comparisons and so the range.
    if (!n || !(*n >= lowest && *n <= highest)) return Error::BadValue;
    field = *n;
    return {};
}

Result<void> parseWatchFrom(std::string_view value, std::array<float, 3>& field) {
    std::array<float, 3> xyz{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t comma = value.find(',');
        bool last = i == 2;
        // Exactly three pieces: the first two end at a comma, the last at the end.
        if (last != (comma == std::string_view::npos)) return Error::BadValue;
        auto n = parseDecimal(value.substr(0, comma));
        if (!n || !std::isfinite(*n)) return Error::BadValue;
        xyz[i] = *n;
        if (!last) value.remove_prefix(comma + 1);
    }
    field = xyz;
    return {};
}

Result<void> parseModsList(std::string_view value, std::optional<std::string_view>& field) {
    // Tabs count as blanks, as they do where the mods split the list: such a value names no mod.
    if (value.find_first_not_of(", \t") == std::string_view::npos) return Error::BadValue;
    std::size_t commas = 0;
    for (char c : value) commas += c == ',';
    if (commas > 63) return Error::BadValue;
    field = value;
    return {};
}

}  // namespace

Result<void> applyOption(Options& o, CommandLineOption option, std::string_view value) {
    using O = CommandLineOption;
    switch (option) {
    case O::original: applyOriginal(o); return {};
    case O::mission: return storeWhole<std::uint16_t>(value, 0, 0xFFFF, o.mission);
    case O::ship: o.ship = value; return {};
    case O::view: {
        auto n = parseUnsigned(value, 0xFFFFFFFFu);
        if (!n || *n > 2) return Error::BadValue;
        o.view = static_cast<StartView>(*n);
        return {};
    }
    case O::difficulty: return store(parseDifficulty(value), o.difficulty);
    case O::music:
        if (value == "none") o.music.reset();
        else o.music = value;
        return {};
    case O::no_pause_menu: o.pause_menu = false; return {};
    case O::skip_launch: o.skip_launch = true; return {};
    case O::part:
        if (o.part_count >= o.parts.size()) return Error::BadValue;
        o.parts[o.part_count++] = value;
        return {};
    case O::watch: o.watch = value; return {};
    case O::watch_from: return parseWatchFrom(value, o.watch_from);
    case O::fullscreen: o.fullscreen = true; return {};
    case O::size: return store(parseFrameSize(value), o.size);
    case O::fps: {
        float rate = 0;
        OBR_TRY_VOID(storeDecimal(value, 0.0f, 10000.0f, rate));
        o.frame_rate = rate;
        return {};
    }
    case O::no_vsync: o.vsync = false; return {};
    case O::fov: return storeDecimal(value, 34.0f, 94.0f, o.field_of_view);
    case O::ui_scale: return storeWhole<std::uint8_t>(value, 50, 100, o.ui_scale);
    case O::sixteen_bit: o.sixteen_bit = true; return {};
    case O::msaa: {
        auto n = parseUnsigned(value, 0xFF);
        if (!n || (*n != 1 && *n != 2 && *n != 4 && *n != 8)) return Error::BadValue;
        o.samples = static_cast<std::uint8_t>(*n);
        return {};
    }
    case O::filter: return store(parseTextureFilter(value), o.filter);
    case O::no_bloom: o.bloom = false; return {};
    case O::no_dither: o.dither = false; return {};
    case O::no_pixel_lighting: o.pixel_lighting = false; return {};
    case O::gamma_space: o.linear_light = false; return {};
    case O::no_materials: o.materials = false; return {};
    case O::shadows: return store(parseShadowQuality(value), o.shadows);
    case O::no_cockpit_shadows: o.cockpit_shadows = false; return {};
    case O::no_smooth_motion: o.smooth_motion = false; return {};
    case O::few_shot_lights: o.shot_lights = false; return {};
    case O::baked_lights: o.real_lights = false; return {};
    case O::launch_steam: return store(parseLaunchSteam(value), o.launch_steam);
    case O::bitmap_fonts: o.outline_fonts = false; return {};
    case O::uncompressed_textures: o.texture_compression = false; return {};
    case O::no_mod_effects: o.mod_effects = false; return {};
    case O::hrtf:
    case O::no_hrtf:
    case O::no_reverb:
        if (o.sound) {
            useOwnMix(*o.sound);
            if (option == O::hrtf) o.sound->mix.own.hrtf = HrtfMode::on;
            else if (option == O::no_hrtf) o.sound->mix.own.hrtf = HrtfMode::off;
            else o.sound->mix.own.reverb = false;
        }
        return {};
    case O::no_compressor:
        if (o.sound) {
            // Only the limiter keeps working: the mix's loudness is left alone.
            Compressor c = o.sound->compressor.value_or(Compressor{});
            c.ratio = 1.0f;
            c.makeup_db = 0.0f;
            o.sound->compressor = c;
        }
        return {};
    case O::no_sound: o.sound.reset(); return {};
    case O::no_mods: o.use_mods = false; return {};
    case O::mods: return parseModsList(value, o.mods);
    case O::no_intro: o.intro = false; return {};
    case O::developer_mode: o.developer_mode = true; return {};
    case O::editor_link: o.editor_link = true; return {};
    case O::editor_link_port: return storeWhole<std::uint16_t>(value, 0, 0xFFFF, o.editor_link_port);
    case O::no_update_check: o.update_check = false; return {};
    case O::screenshot: o.screenshot_path = value; return {};
    case O::screenshot_ticks: {
        auto n = parseUnsigned(value, 0xFFFFFFFFu);
        if (!n) return Error::BadValue;
        o.screenshot_ticks = static_cast<std::uint32_t>(*n < 2 ? 2 : *n);
        return {};
    }
    case O::seed: {
        auto n = parseUnsigned(value, std::numeric_limits<std::uint64_t>::max());
        if (!n) return Error::BadValue;
        o.seed = *n;
        return {};
    }
    case O::version:
    case O::help: return {};
    }
    return Error::BadValue;
}

OptionsParseResult parseOptions(std::span<const std::string_view> args, const Options& start) {
    OptionsParseResult result;
    result.options = start;
    Options& o = result.options;
    auto stop = [&](OptionsParseResult::Kind kind) {
        result.kind = kind;
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "-h") return stop(OptionsParseResult::Kind::help);
        if (auto option = findOption(arg)) {
            std::string_view value;
            if (!takesNoValue(*option)) {
                if (i + 1 == args.size()) {
                    result.error = {OptionError::Kind::missing_value, *option, {}};
                    return stop(OptionsParseResult::Kind::error);
                }
                value = args[++i];
            }
            if (!applyOption(o, *option, value)) {
                result.error = {OptionError::Kind::bad_value, *option, value};
                return stop(OptionsParseResult::Kind::error);
            }
            if (*option == CommandLineOption::version) return stop(OptionsParseResult::Kind::version);
            if (*option == CommandLineOption::help) return stop(OptionsParseResult::Kind::help);
            continue;
        }
        if (!arg.empty() && arg[0] == '-') {
            result.error = {OptionError::Kind::unknown_option, CommandLineOption::help, arg};
            return stop(OptionsParseResult::Kind::error);
        }
        o.game_directory = arg;
    }
    return stop(OptionsParseResult::Kind::run);
}

std::string optionErrorText(const OptionError& error) {
    constexpr std::string_view hint = "Run 'obrynth --help' to see the options.\n";
    std::string_view name = optionName(error.option);
    std::string_view form = optionHelp(error.option).value_form;
    switch (error.kind) {
    case OptionError::Kind::unknown_option:
        return fmt::format("obrynth: unknown option '{}'\n{}", error.given, hint);
    case OptionError::Kind::missing_value:
        return fmt::format("obrynth: {} takes a value, {}\n{}", name, form, hint);
    case OptionError::Kind::bad_value:
        return fmt::format("obrynth: {} takes {}, not '{}'\n{}", name, form, error.given, hint);
    }
    return std::string(hint);
}

}  // namespace startup

// qvtool's command line: the argument list becomes one ToolCommand, or the error Usage.
// Parsing reads nothing but the argument list; operands are views into it, so the list must
// outlive the command.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"

namespace tool {

// The groups in their fixed order; the number is the group's identity.
enum class CommandGroup : std::uint8_t {
    dkf, cd, dreamcast, dte, fat, fm8, fnt, hog, save, shp, speech, spr, stats, tcache, tim, varn,
    help, version,
};

// Each record's sub-command is numbered in the order the usage text lists it.
struct DkfCommand {
    enum class Sub : std::uint8_t { sections, parts, triggers, script, commands, films, film, ls, extract, gltf, textures };
    Sub sub{};
    std::string_view mission, executable, index, data, which, out_dir, archive, model, out;
    std::uint8_t lod = 1;
};

struct CdCommand {
    enum class Sub : std::uint8_t { info, ls, extract };
    Sub sub{};
    std::string_view image, out_dir;
};

struct DreamcastCommand {
    enum class Sub : std::uint8_t { text, textures, extract };
    Sub sub{};
    std::string_view table, cache, out_dir;
};

struct DteCommand {
    enum class Sub : std::uint8_t { info, sections, ships, triggers, strings, parts, script, check, decompile, build, definitions, reference };
    Sub sub{};
    std::string_view mission, source;
};

struct FatCommand {
    enum class Sub : std::uint8_t { ls, extract };
    Sub sub{};
    std::string_view bank, out_dir;
};

struct Fm8Command {
    enum class Sub : std::uint8_t { info, extract, encode };
    Sub sub{};
    std::string_view film, out_dir, frames_dir;
};

struct FntCommand {
    enum class Sub : std::uint8_t { info, render };
    Sub sub{};
    std::string_view font, out;
};

struct HogCommand {
    enum class Sub : std::uint8_t { info, ls, extract, pack };
    Sub sub{};
    std::string_view archive, out_dir, dir;
    bool raw = false;
    bool store = false;
    bool checksum = false;
};

struct SaveCommand {
    enum class Sub : std::uint8_t { info, ls };
    Sub sub{};
    std::string_view file, folder;
};

struct ShpBuildOptions {
    float density = 0.1f;
    bool two_sided = false;
    bool cloak = false;
};

struct ShpCommand {
    enum class Sub : std::uint8_t { info, check, chunks, components, obj, gltf, from_obj, from_gltf };
    Sub sub{};
    std::string_view model, input, out;
    std::uint32_t lod = 0;
    bool model_space = false;
    std::optional<std::pair<std::string_view, std::string_view>> textures;  // cache, palette
    ShpBuildOptions build;
    float scale = 1.0f;
};

struct SpeechCommand {
    enum class Sub : std::uint8_t { decode, extract, encode };
    Sub sub{};
    std::string_view input, out;
};

struct SprCommand {
    enum class Sub : std::uint8_t { info, ls, extract };
    Sub sub{};
    std::string_view sprite, out_dir;
};

struct StatsCommand {
    enum class Sub : std::uint8_t { list };
    Sub sub{};
    std::string_view table;
};

struct TcacheCommand {
    enum class Sub : std::uint8_t { info, ls, extract };
    Sub sub{};
    std::string_view cache, palette, out_dir;
    std::vector<std::string_view> names;
};

struct TimCommand {
    enum class Sub : std::uint8_t { info, png };
    Sub sub{};
    std::string_view picture, out;
};

struct VarnCommand {
    enum class Sub : std::uint8_t { ls, extract, sections, strings, parts, script, chunks, textures };
    Sub sub{};
    std::string_view image, out_dir, mission, model;
};

struct HelpCommand {};
struct VersionCommand {};

// The parsed command: the alternative's index is the CommandGroup's value.
using ToolCommand = std::variant<DkfCommand, CdCommand, DreamcastCommand, DteCommand, FatCommand, Fm8Command,
                                 FntCommand, HogCommand, SaveCommand, ShpCommand, SpeechCommand, SprCommand,
                                 StatsCommand, TcacheCommand, TimCommand, VarnCommand, HelpCommand, VersionCommand>;

inline CommandGroup commandGroup(const ToolCommand& c) { return static_cast<CommandGroup>(c.index()); }

// Words after the program's name; fails with Usage on a malformed line.
Result<ToolCommand> parseToolCommand(std::span<const std::string_view> words);

// The usage text, printed by help and on a usage error; ends with a newline.
std::string_view usageText();
// "qvtool <version>" without the newline.
std::string_view versionLine();

}  // namespace tool

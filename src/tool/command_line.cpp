// The command line: the fixed words of every group and sub-command, the operand counts and the
// option rules. Nothing here touches the file system.
#include "tool/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tool {
namespace {

// Laid out by hand; printed unchanged.
constexpr std::string_view usage_text =
    "qvtool " OBR_VERSION R"USAGE( reads and writes Orvessa's files, and reads files from other games on the same engine and from its predecessor, Caldrith 2.

usage: qvtool <command> ...

commands:
  dkf sections <mission>          list a Duskfleet mission's sections
  dkf parts <mission>             list its script's routines
  dkf triggers <mission>          list its triggers
  dkf script <mission> <default.xbe>
                                  disassemble its script, naming the commands from the
                                  game's executable
  dkf commands <default.xbe>      list the commands in the game's executable
  dkf films <video.idx> <videodata.dat>
                                  list the comms films
  dkf film <video.idx> <videodata.dat> <number|all> <out-dir>
                                  save the frames of one comms film, or of all of them,
                                  as PNG files
  dkf ls <archive.hxb>            list the files in an archive
  dkf extract <archive.hxb> <out-dir>
                                  unpack every file of an archive, checking each one
  dkf gltf <archive.hxb> <model> <out.gltf> [--lod <1-5>]
                                  write a model, such as shv2vi00, as glTF 2.0 for a
                                  modelling tool, with its parts, guns, engines and
                                  hardpoints, and its textures as PNG files beside it
  dkf textures <archive.hxb> <out-dir>
                                  save every texture of an archive as a PNG file
  cd info <image>                 describe a disc image
  cd ls <image>                   list the files on a disc image
  cd extract <image> <out-dir>    copy every file off a disc image
  dreamcast text <table>          list the strings of a Dreamcast text table, GTEXT.DAT
                                  or ITEXT.DAT
  dreamcast textures <cache>      list the textures in DREAMCACHEHW.DAT
  dreamcast extract <cache> <out-dir>
                                  save every texture in DREAMCACHEHW.DAT as a PNG file
  dte info <mission>              summarise a mission
  dte sections <mission>          list the 27-section directory
  dte ships <mission>             list the placed ships and nav points
  dte triggers <mission>          list the scripted triggers
  dte strings <mission>           dump the string pool
  dte parts <mission>             list the script's named routines
  dte script <mission>            disassemble the script bytecode
  dte check <mission>             rewrite the mission and its script, and check that
                                  nothing changes
  dte decompile <mission>         write the mission as Luau source
  dte build <source> <mission>    compile mission source into a mission file
  dte definitions                 write the definitions of mission source for luau-lsp
  dte reference                   write the reference page of mission source
  fat ls <bank>                   list a sound bank's sounds
  fat extract <bank> <out-dir>    save every sound as a WAV file, or as stored for a
                                  bank of the first version, such as Caldrith 2's
  fm8 info <film>                 a face film's frames and chunks
  fm8 extract <film> <out-dir>    save every frame as a PNG file
  fm8 encode <frames-dir> <film>  make a film of a folder's PNG files, in name order,
                                  each 120 by 100 for a face
  fnt info <font>                 summarise a .fnt font and its glyph widths
  fnt render <font> <out.png>     draw every glyph into an atlas, sixteen codes to a row
  hog info <archive>              describe a .HOG archive
  hog ls <archive>                list its members
  hog extract <archive> <out-dir> [--raw]
                                  extract every member, decompressing by default
  hog pack <dir> <archive> [--store] [--checksum]
                                  pack every file of a folder, compressing by default;
                                  --checksum writes <archive>.sha256 beside it
  save info <file.IFF>            show everything a saved game holds
  save ls <folder>                list the saved games in a folder, such as the game's saves
  shp info <model>                parts, meshes, materials and bounds
  shp check <model>               validate indices, bounds and normals, and check that
                                  rewriting the model gives the same bytes
  shp chunks <model>              list the raw chunk stream
  shp components <model>          list the components objects of the model name by index,
                                  finding mounted models beside it
  shp obj <model> <out.obj> [--lod <n>] [--model-space]
                                  export geometry as Wavefront OBJ, righted to Y-up
  shp gltf <model> <out.gltf> [--lod <n>] [--textures <tcachehw.dat> <palette.tga>]
                                  export a model as glTF 2.0 for a modelling tool: its
                                  parts, attachments named as from-gltf reads them, and
                                  materials whose pictures, <material>.png, the texture
                                  cache gives where --textures names it
  shp from-obj <in.obj> <out.shp> [--two-sided] [--cloak] [--density <d>]
                                  build a model for a mod from Wavefront OBJ: objects
                                  named cockpit, gun_muzzle:<gun type>,
                                  missile:<missile>, engine_glow:<glow>, light,
                                  eject_point, launch_point, dock_point, jump_trail or
                                  jump_light become those, the rest the body
                                  (docs/guide/modding.md)
  shp from-gltf <in.gltf|in.glb> <out.shp> [--two-sided] [--cloak] [--density <d>]
                [--scale <s>]
                                  build a model for a mod from glTF 2.0, its nodes
                                  named as from-obj's objects are, and write each
                                  material's textures beside it as <out>_<n>.png,
                                  with its material, normal and emissive maps
  speech decode <file> <out.wav>  decode a speech file to a WAV file
  speech extract <archive> <out-dir>
                                  decode every line of a speech archive to WAV files
  speech encode <in.wav> <out.ut>  encode a WAV file to a speech file, mixed to mono
                                  at 22,050 Hz
  spr info <sprite>               summarise a .SPR sprite set
  spr ls <sprite>                 list its blocks: shapes, palettes, remap tables
  spr extract <sprite> <out-dir>  save every shape as an indexed PNG
  stats list <stats.bin>          list a ship, gun, missile or pilot table
  tcache info <cache>             summarise a texture cache (tcachehw.dat, tcachesw.dat)
  tcache ls <cache>               list its textures
  tcache extract <cache> <palette.tga> <out-dir> [name...]
                                  save textures as PNG, indices looked up in the palette
  tim info <picture>              describe a PlayStation TIM picture
  tim png <picture> <out.png>     convert a TIM picture to PNG
  varn ls <image>                 list the files in Varn: Incursion's archive on a
                                  disc image
  varn extract <image> <out-dir>  copy every file out of the archive
  varn sections <mission>         list an Incursion mission's sections
  varn strings <mission>          dump an Incursion mission's string pool
  varn parts <mission>            list an Incursion mission's script routines
  varn script <mission>           disassemble an Incursion mission's script
  varn chunks <model>             list an Incursion model's chunks
  varn textures <model> <out-dir>
                                  save an Incursion model's textures as PNG files
  help                            show this text
  --version                       show the version
)USAGE";

constexpr std::string_view version_line = "qvtool " OBR_VERSION;

struct SubCommand {
    std::string_view word;
    std::size_t operands;
};

struct GroupWords {
    std::string_view word;
    std::vector<SubCommand> subs;
};

// Groups in CommandGroup order, sub-commands in the order of the usage text.
const std::vector<GroupWords>& groupTable() {
    static const std::vector<GroupWords> table = {
        {"dkf", {{"sections", 1}, {"parts", 1}, {"triggers", 1}, {"script", 2}, {"commands", 1}, {"films", 2},
                 {"film", 4}, {"ls", 1}, {"extract", 2}, {"gltf", 3}, {"textures", 2}}},
        {"cd", {{"info", 1}, {"ls", 1}, {"extract", 2}}},
        {"dreamcast", {{"text", 1}, {"textures", 1}, {"extract", 2}}},
        {"dte", {{"info", 1}, {"sections", 1}, {"ships", 1}, {"triggers", 1}, {"strings", 1}, {"parts", 1},
                 {"script", 1}, {"check", 1}, {"decompile", 1}, {"build", 2}, {"definitions", 0}, {"reference", 0}}},
        {"fat", {{"ls", 1}, {"extract", 2}}},
        {"fm8", {{"info", 1}, {"extract", 2}, {"encode", 2}}},
        {"fnt", {{"info", 1}, {"render", 2}}},
        {"hog", {{"info", 1}, {"ls", 1}, {"extract", 2}, {"pack", 2}}},
        {"save", {{"info", 1}, {"ls", 1}}},
        {"shp", {{"info", 1}, {"check", 1}, {"chunks", 1}, {"components", 1}, {"obj", 2}, {"gltf", 2},
                 {"from-obj", 2}, {"from-gltf", 2}}},
        {"speech", {{"decode", 2}, {"extract", 2}, {"encode", 2}}},
        {"spr", {{"info", 1}, {"ls", 1}, {"extract", 2}}},
        {"stats", {{"list", 1}}},
        {"tcache", {{"info", 1}, {"ls", 1}, {"extract", 3}}},
        {"tim", {{"info", 1}, {"png", 2}}},
        {"varn", {{"ls", 1}, {"extract", 2}, {"sections", 1}, {"strings", 1}, {"parts", 1}, {"script", 1},
                  {"chunks", 1}, {"textures", 2}}},
        {"help", {}},
        {"--version", {}},
    };
    return table;
}

// Decimal digits with an optional leading "+" and "_" allowed between digits.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, std::uint64_t max) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            bool between = i > 0 && i + 1 < text.size() && text[i - 1] >= '0' && text[i - 1] <= '9' &&
                           text[i + 1] >= '0' && text[i + 1] <= '9';
            if (!between) return std::nullopt;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A floating-point value that must be greater than 0 (a NaN is not).
std::optional<float> parsePositiveFloat(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!(value > 0.0f) || !std::isfinite(value)) return std::nullopt;
    return value;
}

using Words = std::span<const std::string_view>;

Result<void> parseDkfOptions(DkfCommand& c, Words opts) {
    if (c.sub != DkfCommand::Sub::gltf) return opts.empty() ? Result<void>() : Error::Usage;
    if (opts.empty()) return {};
    if (opts.size() != 2 || opts[0] != "--lod") return Error::Usage;
    auto lod = parseUnsigned(opts[1], 255);
    if (!lod || *lod < 1 || *lod > 5) return Error::Usage;
    c.lod = static_cast<std::uint8_t>(*lod);
    return {};
}

Result<void> parseHogOptions(HogCommand& c, Words opts) {
    if (c.sub == HogCommand::Sub::extract) {
        if (opts.empty()) return {};
        if (opts.size() != 1 || opts[0] != "--raw") return Error::Usage;
        c.raw = true;
        return {};
    }
    if (c.sub == HogCommand::Sub::pack) {
        for (std::string_view w : opts) {
            bool* flag = w == "--store" ? &c.store : w == "--checksum" ? &c.checksum : nullptr;
            if (!flag || *flag) return Error::Usage;
            *flag = true;
        }
        return {};
    }
    return opts.empty() ? Result<void>() : Error::Usage;
}

Result<void> parseShpOptions(ShpCommand& c, Words opts) {
    using Sub = ShpCommand::Sub;
    const bool obj = c.sub == Sub::obj, gltf = c.sub == Sub::gltf;
    const bool build = c.sub == Sub::from_obj || c.sub == Sub::from_gltf;
    for (std::size_t i = 0; i < opts.size(); ++i) {
        std::string_view w = opts[i];
        auto value = [&](std::size_t n) { return i + n < opts.size(); };
        if ((obj || gltf) && w == "--lod") {
            if (!value(1)) return Error::Usage;
            auto lod = parseUnsigned(opts[++i], std::numeric_limits<std::uint32_t>::max());
            if (!lod) return Error::Usage;
            c.lod = static_cast<std::uint32_t>(*lod);
        } else if (obj && w == "--model-space") {
            c.model_space = true;
        } else if (gltf && w == "--textures") {
            if (!value(2)) return Error::Usage;
            c.textures = std::pair{opts[i + 1], opts[i + 2]};
            i += 2;
        } else if (build && w == "--two-sided") {
            c.build.two_sided = true;
        } else if (build && w == "--cloak") {
            c.build.cloak = true;
        } else if (build && w == "--density") {
            if (!value(1)) return Error::Usage;
            auto d = parsePositiveFloat(opts[++i]);
            if (!d) return Error::Usage;
            c.build.density = *d;
        } else if (c.sub == Sub::from_gltf && w == "--scale") {
            if (!value(1)) return Error::Usage;
            auto s = parsePositiveFloat(opts[++i]);
            if (!s) return Error::Usage;
            c.scale = *s;
        } else {
            return Error::Usage;
        }
    }
    return {};
}

template <typename Record>
Record withSub(std::size_t sub) {
    Record r;
    r.sub = static_cast<typename Record::Sub>(sub);
    return r;
}

// Fills the group's record from the operands (already counted) and parses its options.
Result<ToolCommand> buildCommand(CommandGroup group, std::size_t sub, Words ops, Words opts) {
    auto noOptions = [&]() { return opts.empty(); };
    switch (group) {
    case CommandGroup::dkf: {
        using S = DkfCommand::Sub;
        auto c = withSub<DkfCommand>(sub);
        switch (c.sub) {
        case S::sections: case S::parts: case S::triggers: c.mission = ops[0]; break;
        case S::script: c.mission = ops[0]; c.executable = ops[1]; break;
        case S::commands: c.executable = ops[0]; break;
        case S::films: c.index = ops[0]; c.data = ops[1]; break;
        case S::film: c.index = ops[0]; c.data = ops[1]; c.which = ops[2]; c.out_dir = ops[3]; break;
        case S::ls: c.archive = ops[0]; break;
        case S::extract: case S::textures: c.archive = ops[0]; c.out_dir = ops[1]; break;
        case S::gltf: c.archive = ops[0]; c.model = ops[1]; c.out = ops[2]; break;
        }
        OBR_TRY_VOID(parseDkfOptions(c, opts));
        return ToolCommand{c};
    }
    case CommandGroup::cd: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<CdCommand>(sub);
        c.image = ops[0];
        if (ops.size() > 1) c.out_dir = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::dreamcast: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<DreamcastCommand>(sub);
        if (c.sub == DreamcastCommand::Sub::text) c.table = ops[0];
        else c.cache = ops[0];
        if (ops.size() > 1) c.out_dir = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::dte: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<DteCommand>(sub);
        if (c.sub == DteCommand::Sub::build) {
            c.source = ops[0];
            c.mission = ops[1];
        } else if (!ops.empty()) {
            c.mission = ops[0];
        }
        return ToolCommand{c};
    }
    case CommandGroup::fat: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<FatCommand>(sub);
        c.bank = ops[0];
        if (ops.size() > 1) c.out_dir = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::fm8: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<Fm8Command>(sub);
        if (c.sub == Fm8Command::Sub::encode) {
            c.frames_dir = ops[0];
            c.film = ops[1];
        } else {
            c.film = ops[0];
            if (ops.size() > 1) c.out_dir = ops[1];
        }
        return ToolCommand{c};
    }
    case CommandGroup::fnt: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<FntCommand>(sub);
        c.font = ops[0];
        if (ops.size() > 1) c.out = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::hog: {
        auto c = withSub<HogCommand>(sub);
        if (c.sub == HogCommand::Sub::pack) {
            c.dir = ops[0];
            c.archive = ops[1];
        } else {
            c.archive = ops[0];
            if (ops.size() > 1) c.out_dir = ops[1];
        }
        OBR_TRY_VOID(parseHogOptions(c, opts));
        return ToolCommand{c};
    }
    case CommandGroup::save: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<SaveCommand>(sub);
        if (c.sub == SaveCommand::Sub::info) c.file = ops[0];
        else c.folder = ops[0];
        return ToolCommand{c};
    }
    case CommandGroup::shp: {
        using S = ShpCommand::Sub;
        auto c = withSub<ShpCommand>(sub);
        if (c.sub == S::from_obj || c.sub == S::from_gltf) c.input = ops[0];
        else c.model = ops[0];
        if (ops.size() > 1) c.out = ops[1];
        OBR_TRY_VOID(parseShpOptions(c, opts));
        return ToolCommand{c};
    }
    case CommandGroup::speech: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<SpeechCommand>(sub);
        c.input = ops[0];
        c.out = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::spr: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<SprCommand>(sub);
        c.sprite = ops[0];
        if (ops.size() > 1) c.out_dir = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::stats: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<StatsCommand>(sub);
        c.table = ops[0];
        return ToolCommand{c};
    }
    case CommandGroup::tcache: {
        auto c = withSub<TcacheCommand>(sub);
        c.cache = ops[0];
        if (c.sub == TcacheCommand::Sub::extract) {
            c.palette = ops[1];
            c.out_dir = ops[2];
            c.names.assign(opts.begin(), opts.end());
        } else if (!noOptions()) {
            return Error::Usage;
        }
        return ToolCommand{c};
    }
    case CommandGroup::tim: {
        if (!noOptions()) return Error::Usage;
        auto c = withSub<TimCommand>(sub);
        c.picture = ops[0];
        if (ops.size() > 1) c.out = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::varn: {
        using S = VarnCommand::Sub;
        if (!noOptions()) return Error::Usage;
        auto c = withSub<VarnCommand>(sub);
        switch (c.sub) {
        case S::ls: case S::extract: c.image = ops[0]; break;
        case S::sections: case S::strings: case S::parts: case S::script: c.mission = ops[0]; break;
        case S::chunks: case S::textures: c.model = ops[0]; break;
        }
        if (ops.size() > 1) c.out_dir = ops[1];
        return ToolCommand{c};
    }
    case CommandGroup::help: return ToolCommand{HelpCommand{}};
    case CommandGroup::version: return ToolCommand{VersionCommand{}};
    }
    return Error::Usage;
}

// Sub-commands that take options (or, for tcache extract, trailing names) after their operands.
bool takesTrailingWords(CommandGroup group, std::string_view sub) {
    switch (group) {
    case CommandGroup::dkf: return sub == "gltf";
    case CommandGroup::hog: return sub == "extract" || sub == "pack";
    case CommandGroup::shp: return sub == "obj" || sub == "gltf" || sub == "from-obj" || sub == "from-gltf";
    case CommandGroup::tcache: return sub == "extract";
    default: return false;
    }
}

}  // namespace

std::string_view usageText() { return usage_text; }
std::string_view versionLine() { return version_line; }

Result<ToolCommand> parseToolCommand(std::span<const std::string_view> words) {
    if (words.empty()) return Error::Usage;
    // Help asked for the way most tools take it is help, not a mistake.
    if (words[0] == "--help") return buildCommand(CommandGroup::help, 0, {}, {});
    const auto& table = groupTable();
    auto g = std::find_if(table.begin(), table.end(), [&](const GroupWords& gw) { return gw.word == words[0]; });
    if (g == table.end()) return Error::Usage;
    const auto group = static_cast<CommandGroup>(g - table.begin());
    if (group == CommandGroup::help || group == CommandGroup::version) return buildCommand(group, 0, {}, {});

    if (words.size() < 2) return Error::Usage;
    auto s = std::find_if(g->subs.begin(), g->subs.end(), [&](const SubCommand& sc) { return sc.word == words[1]; });
    if (s == g->subs.end()) return Error::Usage;

    Words rest = words.subspan(2);
    if (rest.size() < s->operands) return Error::Usage;
    if (rest.size() > s->operands && !takesTrailingWords(group, s->word)) return Error::Usage;
    return buildCommand(group, static_cast<std::size_t>(s - g->subs.begin()), rest.first(s->operands),
                        rest.subspan(s->operands));
}

}  // namespace tool

// fat ls and fat extract: the game's sound banks ("2.00", RIFF/WAVE sounds) and the first
// version's banks ("1.00", sounds of an unknown codec, kept as stored).
#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "formats/sound_bank.h"
#include "formats/wave.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

struct Sound3d {
    const char* name;
    std::uint32_t entry;
};

// The game's 3D sound effects and the smp3d.fat entry each plays, in the game's order.
constexpr std::array<Sound3d, 76> sound_3d_table = {{
    {"GUN01", 67},       {"GUN02", 68},       {"GUN03", 69},       {"GUN04", 70},       {"GUN05", 71},
    {"GUN06", 72},       {"GUN07", 73},       {"GUN08", 74},       {"GUN09", 75},       {"GUN10", 0},
    {"FLAK01", 66},      {"EXPLOSION01", 62}, {"EXPLOSION02", 63}, {"SHIELD01", 64},    {"ARMOUR01", 65},
    {"MISSILE01", 52},   {"MISSILE02", 53},   {"MISSILE03", 54},   {"MISSILE04", 55},   {"MISSILE05", 56},
    {"MISSILE06", 57},   {"MISSILE07", 58},   {"MISSILE08", 59},   {"MISSILE09", 60},   {"MISSILE10", 61},
    {"JUMPOUT", 47},     {"JUMPIN", 48},      {"WARPOUT", 50},     {"WARPIN", 51},      {"JUMPONLINE", 46},
    {"WARPPROJECT", 49}, {"PSHIP01", 32},     {"PSHIP02", 33},     {"PSHIP03", 34},     {"PSHIP04", 35},
    {"PSHIP05", 36},     {"PSHIP06", 37},     {"PSHIP07", 38},     {"PSHIP08", 39},     {"PSHIP09", 40},
    {"PSHIP10", 41},     {"PSHIP11", 42},     {"PSHIP12", 43},     {"CLOAK01", 44},     {"BURNER01", 45},
    {"NANNY01", 29},     {"NANNY02", 30},     {"NANNY03", 31},     {"EJECT01", 28},     {"GATEOPEN", 12},
    {"GATECLOS", 13},    {"ESCAPE", 14},      {"PLATEOFF", 15},    {"DOOROPEN", 16},    {"DOORCLOS", 17},
    {"DOCK", 18},        {"UNDOCK", 19},      {"SHLDDOWN", 20},    {"ICHARGE", 21},     {"ILASER", 22},
    {"RIPGRAB", 23},     {"TRACTOR", 24},     {"SHIPLAND", 25},    {"SHIPPASS", 26},    {"BIGON", 27},
    {"CAPEXP", 6},       {"UBEREXP", 7},      {"DMSPAWN1", 8},     {"DMSPAWN2", 9},     {"DMDROP", 10},
    {"DMPICKUP", 11},    {"COLL02", 5},       {"PASS01", 3},       {"PASS02", 4},       {"PLAYERHIT", 2},
    {"MISSILESELECT", 1},
}};

struct BankEntry {
    std::uint32_t offset;
    std::uint32_t size;      // version 2.00: as stored; version 1.00: up to the next data
    std::uint32_t words[3];  // 2.00: priority; 1.00: priority, decoded, unknown
};

struct Bank {
    bool first_version = false;
    std::vector<BankEntry> entries;
};

Result<Bank> readBank(core::ByteSpan file) {
    if (file.size() < 8) return Error::NotABank;
    const std::string_view version = core::asText(file.first(4));
    const std::uint32_t count = *core::readU32le(file, 4);
    Bank bank;
    if (version == "2.00") {
        OBR_TRY(formats::SoundBankDirectory directory, formats::parseSoundBank(file));
        for (std::size_t i = 0; i < directory.entries.size(); ++i) {
            const formats::SoundBankEntry& e = directory.entries[i];
            bank.entries.push_back({e.offset, e.length, {static_cast<std::uint32_t>(e.priority), 0, 0}});
        }
        return bank;
    }
    if (version == "1.00") {
        bank.first_version = true;
        if (count > (file.size() - 8) / 16) return Error::Truncated;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = 8 + static_cast<std::size_t>(i) * 16;
            BankEntry e{*core::readU32le(file, at), 0,
                        {*core::readU32le(file, at + 4), *core::readU32le(file, at + 8), *core::readU32le(file, at + 12)}};
            if (e.offset > file.size()) return Error::BadEntry;
            bank.entries.push_back(e);
        }
        // A first-version sound runs to the nearest larger data offset, or to the end of the file;
        // the offsets sorted once find it for every entry (banks run to hundreds of thousands).
        std::vector<std::uint32_t> offsets;
        offsets.reserve(bank.entries.size());
        for (const BankEntry& e : bank.entries) offsets.push_back(e.offset);
        std::sort(offsets.begin(), offsets.end());
        for (BankEntry& e : bank.entries) {
            const auto larger = std::upper_bound(offsets.begin(), offsets.end(), e.offset);
            const std::uint64_t end = larger == offsets.end() ? file.size() : *larger;
            e.size = static_cast<std::uint32_t>(end - e.offset);
        }
        return bank;
    }
    return Error::NotABank;
}

bool isFoldedEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void listBank(const Bank& bank, core::ByteSpan file, std::string_view path, const ToolContext& ctx) {
    const bool is_3d = isFoldedEqual(pathBaseName(path), "smp3d.fat");
    ctx.out.print("{}\n\n", countNoun(bank.entries.size(), "sound", "sounds"));
    ctx.out.put("   #    offset     bytes  priority  format      ch   rate  seconds");
    ctx.out.put(is_3d ? "  3D sounds\n" : "\n");
    for (std::size_t n = 0; n < bank.entries.size(); ++n) {
        const BankEntry& e = bank.entries[n];
        ctx.out.print("{:>4}  {:>8}  {:>8}  {:>8}  ", n, e.offset, e.size, e.words[0]);
        auto wave = formats::parseWave(file.subspan(e.offset, e.size));
        if (!wave) {
            ctx.out.put("not a WAVE file\n");
            continue;
        }
        std::string format = wave->format == 1    ? std::string("pcm")
                             : wave->format == 17 ? std::string("ima_adpcm")
                                                      : fmt::format("format {}", wave->format);
        ctx.out.print("{:<10}  {:>2}  {:>5}", format, wave->channels, wave->sample_rate);
        if (wave->frames && wave->sample_rate != 0) {
            ctx.out.print("  {:>7.2f}", static_cast<double>(*wave->frames) / wave->sample_rate);
        } else {
            ctx.out.put("         ");
        }
        if (is_3d) {
            bool first = true;
            for (const Sound3d& s : sound_3d_table) {
                if (s.entry != n) continue;
                ctx.out.put(first ? "  " : ", ");
                ctx.out.put(s.name);
                first = false;
            }
        }
        ctx.out.put("\n");
    }
}

void listFirstVersionBank(const Bank& bank, const ToolContext& ctx) {
    ctx.out.print("version 1.00, {}\n\n", countNoun(bank.entries.size(), "sound", "sounds"));
    ctx.out.put("   #    offset     bytes  priority   decoded  unknown\n");
    for (std::size_t n = 0; n < bank.entries.size(); ++n) {
        const BankEntry& e = bank.entries[n];
        // words: the "decoded" field (its low 24 bits count), the priority, four bytes shown as stored.
        const std::uint32_t u = e.words[2];
        ctx.out.print("{:>4}  {:>8}  {:>8}  {:>8}  {:>8}  {:02x}{:02x}{:02x}{:02x}\n", n, e.offset, e.size, e.words[1],
                      e.words[0] & 0xFFFFFF, u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF, u >> 24);
    }
}

Result<void> extractBank(const Bank& bank, core::ByteSpan file, std::string_view path, std::string_view out_dir,
                         const ToolContext& ctx) {
    OBR_TRY_VOID(core::createFolders(std::string(out_dir)));
    const std::string_view extension = bank.first_version ? ".raw" : ".wav";
    for (std::size_t n = 0; n < bank.entries.size(); ++n) {
        const BankEntry& e = bank.entries[n];
        OBR_TRY(std::string name, numberedOutputName(path, n, extension));
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(out_dir, name), file.subspan(e.offset, e.size)));
    }
    writeSampleReport(ctx.out, bank.entries.size(), "sound", "sounds", out_dir);
    if (bank.first_version) ctx.out.put("the sounds are as stored: their codec is unknown (docs/games/caldrith-2.md)\n");
    return ctx.out.status();
}

}  // namespace

Result<void> runFatCommand(const FatCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.bank)));
    OBR_TRY(Bank bank, readBank(file));
    if (c.sub == FatCommand::Sub::extract) return extractBank(bank, file, c.bank, c.out_dir, ctx);
    if (bank.first_version) listFirstVersionBank(bank, ctx);
    else listBank(bank, file, c.bank, ctx);
    return ctx.out.status();
}

}  // namespace tool

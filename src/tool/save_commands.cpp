// save info and save ls: the game's saved games (an IFF "FORM" of type "SAVE") read without
// starting the game. Only reading; a saved game is never written here.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "tool/commands.h"
#include "tool/io.h"
#include "tool/save_form.h"

namespace tool {
namespace {

struct ChunkView {
    std::string_view id;
    core::ByteSpan data;
    std::uint64_t next;
};

// The chunk at `pos` of `area`, its data cut to the area's end; nothing without 8 header bytes.
std::optional<ChunkView> chunkAt(core::ByteSpan area, std::uint64_t pos) {
    if (pos > area.size() || area.size() - pos < 8) return std::nullopt;
    const auto at = static_cast<std::size_t>(pos);
    const std::uint32_t size = *core::readU32be(area, at + 4);
    const std::size_t available = std::min<std::size_t>(size, area.size() - at - 8);
    return ChunkView{core::asText(area.subspan(at, 4)), area.subspan(at + 8, available),
                     static_cast<std::uint64_t>(at) + 8 + size + (size & 1)};
}

// The first chunk with `id` among the form's chunks.
std::optional<core::ByteSpan> findChunk(core::ByteSpan form, std::string_view id) {
    for (std::uint64_t pos = 0;;) {
        auto c = chunkAt(form, pos);
        if (!c) return std::nullopt;
        if (c->id == "FORM" && c->data.size() < 4) return std::nullopt;
        if (c->id == id) return c->data;
        pos = c->next;
    }
}

template <std::size_t N>
void fill(std::array<std::uint8_t, N>& field, core::ByteSpan form, std::string_view id) {
    if (auto data = findChunk(form, id)) std::memcpy(field.data(), data->data(), std::min(N, data->size()));
}

}  // namespace

SaveForm readSaveForm(core::ByteSpan file) {
    SaveForm save;
    for (std::uint64_t pos = 0;;) {
        auto c = chunkAt(file, pos);
        if (!c) return save;
        if (c->id == "FORM") {
            if (c->data.size() < 4) return save;
            if (core::asText(c->data.first(4)) == "SAVE") {
                core::ByteSpan form = c->data.subspan(4);
                if (auto name = findChunk(form, "NAME")) {
                    std::string_view text = core::asText(*name);
                    text = text.substr(0, std::min<std::size_t>(text.find('\0'), 47));
                    save.name.assign(text);
                }
                fill(save.summary, form, "MISS");
                fill(save.version, form, "VERS");
                fill(save.variables, form, "VARS");
                fill(save.pool_entry, form, "PILO");
                fill(save.wing, form, "ALPH");
                save.found = true;
                return save;
            }
        }
        pos = c->next;
    }
}

namespace {

// The career summary as the saved game's format lays it out; mission kills start at byte 158
// and hold missions 1 to 27 (the 28th has no place).
struct Summary {
    core::ByteSpan b;
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(*core::readU32le(b, at)); }
    std::uint32_t u32(std::size_t at) const { return *core::readU32le(b, at); }
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(*core::readU16le(b, at)); }
    std::string_view text(std::size_t at, std::size_t max) const {
        std::string_view t = core::asText(b.subspan(at, max));
        return t.substr(0, t.find('\0'));
    }
};

std::string flags(const Summary& s, std::size_t at) {
    std::string out;
    for (int k = 0; k < 6; ++k)
        if (s.i32(at + 4 * static_cast<std::size_t>(k)) != 0) out += fmt::format(" {}", k + 1);
    return out.empty() ? std::string(" none") : out;
}

}  // namespace

Result<void> printSaveInfo(OutputWriter& out, const SaveForm& save) {
    static constexpr const char* missiles[] = {"vovivoru", "raptor", "havoc", "jack_hammer", "bandit",
                                               "vagabond", "solomon", "imp",    "hawk",        "fuel_pod"};
    static constexpr const char* ships[] = {"USLF_prd.SHP",     "JLF_Nagi.SHP",    "German_grendal.SHP",   "British_Crusader.SHP",
                                            "USA_Coyote.SHP",   "French_Mirage.SHP", "British_Tempest.SHP", "USMF_Pat.SHP",
                                            "German_Wolverine.SHP", "USHF_Reaper.SHP", "Jap_Shroud.SHP",     "USPF_Phx.SHP"};
    static constexpr const char* difficulties[] = {"easy", "medium", "hard"};
    static constexpr const char* ratings[] = {"none", "failure", "partial_failure", "partial_success", "success", "success_bonus"};
    static constexpr int variables[25] = {16, 17, 18, 19, 20, 21, 5, 22, 23, 6, 7, 8, 11, 12, 13, 24, 25, 26, 27, 29, 30, 31, 32, 34, 36};
    const Summary s{save.summary};
    const std::int16_t difficulty = s.i16(332);
    std::string text = fmt::format("name        {}\nmission     {}\ncall sign   {}\nrank        {}\ntier        {}\nkills       {}\n", save.name,
                                   s.i32(0), s.text(4, 32), s.i32(36), s.i32(40), s.i32(44));
    text += fmt::format("difficulty  {}\npilot       {}\n",
                        difficulty >= 0 && difficulty <= 2 ? std::string(difficulties[difficulty]) : fmt::format("{}", difficulty),
                        s.i16(334) != 0 ? "female" : "male");
    text += fmt::format("medals     {}\nribbons    {}\npickups     {}\n", flags(s, 52), flags(s, 76), s.i16(268));
    const std::int16_t ship = s.i16(336);
    text += fmt::format("loadout     ship {}", ship);
    if (static_cast<std::uint16_t>(ship) < 12) text += fmt::format(" ({})", ships[ship]);
    text += ", racks";
    bool any_rack = false;
    for (int r = 0; r < 20; ++r) {
        const std::int16_t rack = s.i16(338 + 2 * static_cast<std::size_t>(r));
        if (rack == -1) continue;
        any_rack = true;
        text += rack >= 0 && rack <= 9 ? fmt::format(" {}:{}", r, missiles[rack]) : fmt::format(" {}:{}", r, rack);
    }
    if (!any_rack) text += " empty";
    text += "\nmissions    each with a rating, kills, a pickup or a promotion\n";
    for (int m = 1; m <= 28; ++m) {
        const std::int16_t rating = s.i16(100 + 2 * static_cast<std::size_t>(m - 1));
        const std::int16_t kills = m <= 27 ? s.i16(158 + 2 * static_cast<std::size_t>(m - 1)) : std::int16_t{0};
        const std::int16_t pickups = s.i16(212 + 2 * static_cast<std::size_t>(m - 1));
        const std::int16_t promotion = s.i16(270 + 2 * static_cast<std::size_t>(m - 1));
        if (rating == -1 && kills == 0 && pickups == 0 && promotion == 0) continue;
        const std::string r = rating >= -1 && rating <= 4 ? std::string(ratings[rating + 1]) : fmt::format("{}", rating);
        text += fmt::format("  {:>2}        rating {}, kills {}, pickups {}, promotion {}\n", m, r, kills, pickups, promotion);
    }
    const core::ByteSpan vars(save.variables);
    text += "variables  ";
    for (int i = 0; i < 25; ++i) text += fmt::format(" {}={}", variables[i], static_cast<std::int32_t>(*core::readU32le(vars, 4 * static_cast<std::size_t>(i))));
    text += "\nunwritten  ";
    for (int i = 25; i < 30; ++i) text += fmt::format(" {}", static_cast<std::int32_t>(*core::readU32le(vars, 4 * static_cast<std::size_t>(i))));
    text += fmt::format("\nversion     {}\nwing       ", static_cast<std::int32_t>(*core::readU32le(save.version, 0)));
    for (int i = 0; i < 6; ++i) text += fmt::format(" {}", static_cast<std::int16_t>(*core::readU16le(save.wing, 2 * static_cast<std::size_t>(i))));
    static constexpr const char* states[] = {"dead", "in_wing", "free"};
    const std::uint8_t state = save.pool_entry[2];
    text += fmt::format("\npool        pilot {}, {}\n", static_cast<std::int16_t>(*core::readU16le(save.pool_entry, 0)),
                        state <= 2 ? std::string(states[state]) : fmt::format("{}", state));
    text += fmt::format("mp deaths   {}\nkillboard   seed {}\n", s.u32(48), s.u32(328));
    out.put(text);
    return out.status();
}

namespace {

bool lessFolded(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y)); });
}

bool endsWithIff(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return tail == ".iff";
}

Result<void> listSaves(std::string_view folder, const ToolContext& ctx) {
    OBR_TRY(std::vector<std::string> names, listFileNames(folder));
    std::erase_if(names, [](const std::string& name) { return !endsWithIff(name); });
    std::stable_sort(names.begin(), names.end(), lessFolded);
    for (const std::string& name : names) {
        OBR_TRY(core::Bytes bytes, readInputFile(joinPath(folder, name)));
        SaveForm save = readSaveForm(bytes);
        if (!save.found) {
            ctx.out.print("{}: not a saved game\n", name);
        } else {
            const std::int32_t mission = static_cast<std::int32_t>(*core::readU32le(save.summary, 0));
            std::string_view call_sign = core::asText(core::ByteSpan(save.summary).subspan(4, 32));
            call_sign = call_sign.substr(0, call_sign.find('\0'));
            ctx.out.print("{}: {}, mission {}, {}\n", name, save.name, mission, call_sign);
        }
        OBR_TRY_VOID(ctx.out.status());
    }
    return {};
}

}  // namespace

Result<void> runSaveCommand(const SaveCommand& c, const ToolContext& ctx) {
    if (c.sub == SaveCommand::Sub::ls) return listSaves(c.folder, ctx);
    OBR_TRY(core::Bytes bytes, readInputFile(std::string(c.file)));
    SaveForm save = readSaveForm(bytes);
    if (!save.found) {
        ctx.out.put("not a saved game: no SAVE form\n");
        OBR_TRY_VOID(ctx.out.status());
        return Error::NotASavedGame;
    }
    return printSaveInfo(ctx.out, save);
}

}  // namespace tool

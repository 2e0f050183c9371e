#include "formats/mission_lookup.h"

#include <algorithm>
#include <array>
#include <new>

#include <fmt/format.h>

#include "core/log.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "formats/mission_bind.h"
#include "formats/mission_file.h"
#include "formats/names.h"
#include "formats/script_analysis.h"
#include "formats/script_opcodes.h"

namespace formats {

using core::LogLevel;
using core::logMessage;

std::string_view missionSourceName(MissionSource source) {
    switch (source) {
    case MissionSource::mod: return "mod";
    case MissionSource::loose: return "loose";
    case MissionSource::archive: return "archive";
    }
    return "mod";
}

std::string missionFilePath(std::uint16_t number, bool second_part, std::span<const bool> campaign_second_parts) {
    bool has_second_part = number == 25;
    if (number >= 1 && number <= campaign_second_parts.size()) has_second_part = campaign_second_parts[number - 1];
    return fmt::format(".\\missions\\mission{}{}", number, second_part && has_second_part ? "1.dte" : ".dte");
}

Result<std::optional<FoundMission>> lookupMission(const Folder& game_folder, const GameFiles& files,
                                                  std::string_view path) {
    using Found = std::optional<FoundMission>;
    if (files.mods) {
        if (auto at = files.mods->findModFile(baseName(path)); at && at->source < files.mods->sources().size()) {
            OBR_TRY(Bytes bytes, readSourceEntry(files.mods->sources()[at->source], at->file, false));
            return Found(FoundMission{std::move(bytes), MissionSource::mod});
        }
    }

    // Whatever keeps the path from resolving (no such file, a path that isn't safe) sends the
    // lookup on to the archive.
    if (auto real = findPathIgnoringCase(game_folder, path)) {
        OBR_TRY(Bytes bytes, readWholeFile(game_folder, *real, game_data_cap));
        if (bytes.size() <= mission_read_length) return Found(FoundMission{std::move(bytes), MissionSource::loose});
        logMessage(LogLevel::warning, "mission",
                   fmt::format("{} is {} bytes: the game reads the first {}", path, bytes.size(), mission_read_length));
        try {
            Bytes kept(bytes.begin(), bytes.begin() + mission_read_length);
            return Found(FoundMission{std::move(kept), MissionSource::loose});
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
    }

    if (findFileByName(files, path)) {
        OBR_TRY(Bytes bytes, readGameFile(files, path));
        return Found(FoundMission{std::move(bytes), MissionSource::archive});
    }
    return Found();
}

Result<core::Bytes> loadStartMission(const Folder& game_folder, const GameFiles& files, std::uint16_t number,
                                     bool second_part, const StartMissionContext& context) {
    const std::string path = missionFilePath(number, second_part, context.campaign_second_parts);
    OBR_TRY(std::optional<FoundMission> found, lookupMission(game_folder, files, path));
    if (!found) {
        // The sandbox is constant data; the bound mission owns and writes its image, so each load
        // gets its own copy.
        if (number == 0 && !context.sandbox.empty()) {
            try {
                return Bytes(context.sandbox.begin(), context.sandbox.end());
            } catch (const std::bad_alloc&) {
                return Error::OutOfMemory;
            }
        }
        core::TerminalLock lock;
        const std::string line = fmt::format(
            "obrynth: the game has no mission {}: {} isn't in a mod, the missions folder or resource.hog\n", number,
            baseName(path));
        std::fwrite(line.data(), 1, line.size(), context.err);
        std::fflush(context.err);
        return Error::MissingMission;
    }
    if (found->source != MissionSource::mod) return std::move(found->bytes);

    static const ModAdditions nothing_added;
    const ModAdditions& additions = context.mod_additions ? *context.mod_additions : nothing_added;
    // The map doesn't change while the game runs, so the mod that lookupMission read is found again.
    const std::optional<ModFileLocation> at = files.mods->findModFile(baseName(path));
    if (!at || at->source >= files.mods->sources().size()) return std::move(found->bytes);
    const std::string& mod = files.mods->sources()[at->source].name;
    OBR_TRY_VOID(renumberModMission(found->bytes, mod, additions, baseName(path)));
    return std::move(found->bytes);
}

namespace {

// The engine's number of what `mod` calls `key`: its own addition in use first, then its
// references.
std::optional<std::uint32_t> findModNumber(std::span<const ModAddition> added, std::span<const ModReference> references,
                                           std::uint32_t first_number, std::string_view mod, std::uint32_t key) {
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (added[i].in_use && added[i].mod == mod && added[i].key == key)
            return first_number + static_cast<std::uint32_t>(i);
    }
    for (const ModReference& r : references) {
        if (r.mod == mod && r.key == key) return r.number;
    }
    return std::nullopt;
}

bool modNamesAny(std::span<const ModAddition> added, std::span<const ModReference> references, std::string_view mod) {
    return std::any_of(added.begin(), added.end(), [&](const ModAddition& a) { return a.in_use && a.mod == mod; }) ||
           std::any_of(references.begin(), references.end(), [&](const ModReference& r) { return r.mod == mod; });
}

void putU16(std::span<std::uint8_t> image, std::size_t at, std::uint16_t value) {
    image[at] = static_cast<std::uint8_t>(value);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

Error overflow(std::string_view file, std::string_view what, std::uint32_t key, std::uint32_t number,
               std::string_view holder) {
    logMessage(LogLevel::warning, "mission",
               fmt::format("{} is left out: its {} {} is the engine's {} {}, which doesn't fit {}", file, what, key,
                           what, number, holder));
    return Error::RenumberOverflow;
}

constexpr std::size_t ship_pilot_at = 21;
constexpr std::array<std::size_t, 2> ship_type_at = {24, 40};

Result<void> renumberShips(std::span<std::uint8_t> image, const MissionFile& view, std::string_view mod,
                           const ModAdditions& additions, std::string_view file) {
    const Result<SectionRecords> ships = sectionRecords(view, static_cast<std::size_t>(MissionSection::ships), record_size::ship);
    if (!ships || ships->empty()) return {};
    for (std::size_t i = 0; i < ships->count; ++i) {
        const std::size_t record = ships->offset + i * record_size::ship;
        for (const std::size_t at : ship_type_at) {
            const std::uint16_t key = fieldU16(image, record + at);
            const std::optional<std::uint32_t> number = findModShipType(additions, mod, key);
            if (!number) continue;
            if (*number > 0xFFFF) return overflow(file, "ship type", key, *number, "a 16-bit word");
            putU16(image, record + at, static_cast<std::uint16_t>(*number));
        }
        const std::uint8_t key = image[record + ship_pilot_at];
        const std::optional<std::uint32_t> pilot =
            findModNumber(additions.pilots, additions.pilot_references, first_mod_pilot, mod, key);
        if (!pilot) continue;
        if (*pilot > 0xFF) return overflow(file, "pilot", key, *pilot, "a byte");
        image[record + ship_pilot_at] = static_cast<std::uint8_t>(*pilot);
    }
    return {};
}

Result<void> renumberGameVariables(std::span<std::uint8_t> image, const MissionFile& view, std::string_view mod,
                                   const ModAdditions& additions, std::string_view file) {
    if (!modNamesAny(additions.game_variables, additions.game_variable_references, mod)) return {};
    const Result<core::ByteSpan> script = scriptSection(view);
    if (!script || script->empty()) return {};
    const Result<std::vector<ScriptRoutine>> routines = readSectionIndex(view);
    if (!routines) {
        if (routines.error() == Error::OutOfMemory) return Error::OutOfMemory;
        return {};  // a script the index can't be read from keeps its operands
    }
    const std::size_t code_at = static_cast<std::size_t>(script->data() - image.data());
    const core::ByteSpan code = *script;
    try {
        std::vector<bool> walked(code.size(), false);
        // A routine that runs into another's code reaches some instructions twice; each operand
        // is renumbered once.
        std::vector<bool> renumbered(code.size(), false);
        for (const ScriptRoutine& routine : *routines) {
            if (routine.start >= code.size() || walked[routine.start]) continue;
            walked[routine.start] = true;
            OBR_TRY(RoutineWalk walk, walkScriptBlocks(code, routine.start));
            for (const ScriptInstruction& instruction : walk.instructions) {
                const auto opcode = static_cast<ScriptOpcode>(instruction.opcode);
                if (opcode != ScriptOpcode::push_array && opcode != ScriptOpcode::select_array) continue;
                if (instruction.operands.empty()) continue;
                const std::size_t operand = instruction.offset + 1;
                if (renumbered[operand]) continue;
                renumbered[operand] = true;
                const std::uint8_t key = code[operand];
                const std::optional<std::uint32_t> number = findModNumber(
                    additions.game_variables, additions.game_variable_references, first_mod_game_variable, mod, key);
                if (!number) continue;
                if (*number > 0xFF) return overflow(file, "game variable", key, *number, "a byte");
                image[code_at + operand] = static_cast<std::uint8_t>(*number);
            }
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return {};
}

}  // namespace

std::optional<std::uint32_t> findModShipType(const ModAdditions& additions, std::string_view mod, std::uint32_t key) {
    return findModNumber(additions.ship_types, additions.ship_type_references, first_mod_ship_type, mod, key);
}

Result<void> renumberModMission(std::span<std::uint8_t> image, std::string_view mod, const ModAdditions& additions,
                                std::string_view file) {
    // A packed image failed to expand; it will fail to bind, not be renumbered.
    if (image.size() < mission_directory_bytes || (image[0] == 0x10 && image[1] == 0xFB)) return {};
    const Result<MissionFile> view = viewMissionFile(image);
    if (!view) return {};
    OBR_TRY_VOID(renumberShips(image, *view, mod, additions, file));
    return renumberGameVariables(image, *view, mod, additions, file);
}

std::optional<std::uint16_t> parseMissionFileNumber(std::string_view file_name) {
    constexpr std::string_view head = "mission", tail = ".dte";
    if (file_name.size() < 12) return std::nullopt;
    if (!equalsIgnoringAsciiCase(file_name.substr(0, head.size()), head) ||
        !equalsIgnoringAsciiCase(file_name.substr(file_name.size() - tail.size()), tail))
        return std::nullopt;
    const std::string_view digits = file_name.substr(head.size(), file_name.size() - head.size() - tail.size());
    std::uint32_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
        if (number > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(number);
}

void writeFailsToBind(std::string& out, std::string_view reason) {
    out.append("fails to bind: ");
    out.append(reason);
    out.push_back('\n');
}

}  // namespace formats

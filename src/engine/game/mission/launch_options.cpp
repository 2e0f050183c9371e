#include "engine/game/mission/launch_options.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "core/number_text.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/run/run_records.h"
#include "formats/mission_bind.h"
#include "formats/mission_file.h"
#include "scripting/game_scripts.h"

namespace engine {
namespace {

using formats::MissionSection;

constexpr std::size_t parts_section = static_cast<std::size_t>(MissionSection::parts);
constexpr std::size_t ships_section = static_cast<std::size_t>(MissionSection::ships);
constexpr std::uint16_t no_block = 0xFFFF;

// A record's name: from the strings section's offset plus the name offset up to the first NUL
// or the image's end, spaces at both ends left out.
std::string_view recordName(const formats::MissionFile& mission, std::uint16_t name_offset) {
    const formats::SectionEntry strings = mission.entry(static_cast<std::size_t>(MissionSection::strings));
    if (mission.directory_count == 0 || strings.offset == formats::absent_section_offset) return {};
    const std::uint64_t start = std::uint64_t{strings.offset} + name_offset;
    if (start >= mission.bytes.size()) return {};
    std::string_view name(reinterpret_cast<const char*>(mission.bytes.data() + start), mission.bytes.size() - start);
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return name;
}

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

bool containsFolded(std::string_view haystack, std::string_view needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                       [](char x, char y) { return foldAscii(x) == foldAscii(y); }) != haystack.end();
}

// What the parts' and the ships' searches differ in: where a record's name is and whether the
// record may be found at all.
struct RecordKind {
    std::size_t section = 0;
    std::size_t size = 0;
    std::size_t name_at = 0;
    bool (*findable)(core::ByteSpan record) = nullptr;
};

bool partHasCode(core::ByteSpan record) { return formats::fieldU16(record, 10) != no_block; }

bool shipMayBeWatched(core::ByteSpan record) {
    const std::uint16_t type = formats::fieldU16(record, 24);
    return type != 995 && type != 996 && type != 997 && type != 999;
}

constexpr RecordKind part_records{parts_section, formats::record_size::part, 0, partHasCode};
constexpr RecordKind ship_records{ships_section, formats::record_size::ship, 4, shipMayBeWatched};

Result<NameMatch> findRecord(const formats::MissionFile& mission, std::string_view text, const RecordKind& kind) {
    OBR_TRY(const formats::SectionRecords records, formats::sectionRecords(mission, kind.section, kind.size));
    if (const std::optional<std::uint64_t> number = recordNumber(text)) {
        if (*number < records.count && kind.findable(records.record(static_cast<std::size_t>(*number))))
            return NameMatch{*number, name_found};
        return NameMatch{0, name_missing};
    }
    std::optional<std::uint64_t> exact;
    bool several_exact = false;
    std::optional<std::uint64_t> candidate;
    bool several_candidates = false;
    for (std::size_t i = 0; i < records.count; ++i) {
        const core::ByteSpan record = records.record(i);
        if (!kind.findable(record)) continue;
        const std::string_view name = recordName(mission, formats::fieldU16(record, kind.name_at));
        if (equalFolded(name, text)) {
            if (exact) several_exact = true;
            else exact = i;
        } else if (containsFolded(name, text)) {
            if (candidate) several_candidates = true;
            else candidate = i;
        }
    }
    if (exact) return NameMatch{*exact, several_exact ? name_ambiguous : name_found};
    if (!candidate) return NameMatch{0, name_missing};
    return NameMatch{*candidate, several_candidates ? name_ambiguous : name_found};
}

void logError(const std::string& message) { core::logMessage(core::LogLevel::error, "default", message); }

}  // namespace

std::optional<std::uint64_t> recordNumber(std::string_view text) {
    if (!text.empty() && text.front() == '-') return std::nullopt;  // the reader would take "-0"
    return core::parseUnsigned(text, std::numeric_limits<std::uint64_t>::max());
}

Result<NameMatch> findScriptPart(const formats::MissionFile& mission, std::string_view text) {
    return findRecord(mission, text, part_records);
}

Result<NameMatch> findWatchedShip(const formats::MissionFile& mission, std::string_view text) {
    return findRecord(mission, text, ship_records);
}

std::string partMissingMessage(std::uint16_t mission, std::string_view name) {
    return fmt::format("--part: mission {} has no script part '{}'; qvtool dte parts lists them", mission, name);
}
std::string partAmbiguousMessage(std::string_view name) {
    return fmt::format("--part: '{}' is in the names of more than one script part; qvtool dte parts lists them", name);
}
std::string partTakesArgumentsMessage(std::string_view name) {
    return fmt::format("--part: script part '{}' takes arguments, which it can't be given", name);
}
std::string shipMissingMessage(std::uint16_t mission, std::string_view name) {
    return fmt::format("--watch: mission {} has no ship '{}'; qvtool dte ships lists them", mission, name);
}
std::string shipAmbiguousMessage(std::string_view name) {
    return fmt::format("--watch: '{}' is in the names of more than one ship; qvtool dte ships lists them", name);
}

Result<LaunchPlan> resolveLaunchOptions(core::ByteSpan image, const LaunchRequest& request) {
    LaunchPlan plan;
    plan.watch_from = request.watch_from;
    if (!request.parts.empty()) {
        OBR_TRY(const formats::MissionFile mission, formats::viewMissionFile(image));
        OBR_TRY_VOID(formats::sectionRecords(mission, parts_section, formats::record_size::part));
        // The list has room for every --part; the command line gives at most eight.
        if (request.parts.size() > plan.parts.size()) return Error::OutOfMemory;
        for (const std::string_view text : request.parts) {
            OBR_TRY(const NameMatch match, findScriptPart(mission, text));
            if (match.kind == name_missing) {
                logError(partMissingMessage(request.mission, text));
                return Error::UnknownPart;
            }
            if (match.kind == name_ambiguous) {
                logError(partAmbiguousMessage(text));
                return Error::UnknownPart;
            }
            OBR_TRY(const formats::SectionRecords records, formats::sectionRecords(mission, parts_section, formats::record_size::part));
            PartRecord& part = plan.parts[plan.part_count++];
            const core::ByteSpan record = records.record(static_cast<std::size_t>(match.index));
            std::copy(record.begin(), record.end(), part.bytes.begin());
            if (part.argumentCount() != 0) {
                logError(partTakesArgumentsMessage(text));
                return Error::UnknownPart;
            }
        }
    }
    if (request.watch) {
        OBR_TRY(const formats::MissionFile mission, formats::viewMissionFile(image));
        OBR_TRY(const NameMatch match, findWatchedShip(mission, *request.watch));
        if (match.kind == name_missing) {
            logError(shipMissingMessage(request.mission, *request.watch));
            return Error::UnknownShip;
        }
        if (match.kind == name_ambiguous) {
            logError(shipAmbiguousMessage(*request.watch));
            return Error::UnknownShip;
        }
        plan.watched_ship = static_cast<std::uint16_t>(match.index);
    }
    return plan;
}

void startLaunchParts(MissionVm& vm, const SimContext& current, std::span<const PartRecord> parts) {
    for (const PartRecord& part : parts) {
        vm.context = current;
        vm.context_valid = true;
        std::optional<std::uint32_t> offset;
        if (vm.mission) {
            const formats::MissionFile mission = vm.mission->view();
            const formats::SectionEntry script = mission.entry(static_cast<std::size_t>(MissionSection::script));
            const std::uint64_t place = std::uint64_t{script.offset} + 2 * std::uint64_t{part.startBlock()};
            if (part.startBlock() != no_block && mission.directory_count >= 7 && !script.absent() &&
                place <= std::numeric_limits<std::uint32_t>::max())
                offset = static_cast<std::uint32_t>(place);
        }
        startScriptThread(vm, offset.value_or(0), offset.has_value(), std::nullopt, false, std::nullopt, {});
    }
}

void releasePointBuffers(std::span<PointBuffer, 10> buffers, core::Allocator& allocator) {
    for (PointBuffer& buffer : buffers) {
        if (buffer.present == 1 && buffer.points && buffer.count >= 1 && !(buffer.keep & 1))
            core::releaseArray(allocator, buffer.points, buffer.count);
        buffer = {};
    }
}

Result<void> restartScripts(ScriptsRecord& record, scripting::ScriptsContext& scripts, core::Allocator& allocator) {
    Slice<std::uint8_t> kept = record.restart_state;
    record.restart_state = {};
    std::optional<core::ByteSpan> saved;
    if (kept.present()) saved = core::ByteSpan(kept.items, static_cast<std::size_t>(kept.count));
    const Result<void> started = scripting::startScripts(scripts, saved);
    freeSlice(allocator, kept);
    return started;
}

}  // namespace engine

// Launching a mission from the command line: the script parts that --part names and the ship
// that --watch names are found in the mission file before the mission starts, so that a wrong
// name ends the run with a message rather than a mission that silently does something else; the
// parts found start once the player's launch is over. Also the two small steps of the run that
// sit beside the launch: starting the game's scripts again with their kept start data, and
// freeing the effects' point buffers.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"

namespace core {
class Allocator;
}
namespace formats {
struct MissionFile;
}
namespace scripting {
struct ScriptsContext;
}

namespace engine {

struct MissionVm;
struct SimContext;
struct PointBuffer;
struct ScriptsRecord;

// What a search by text among a mission's records found.
struct NameMatch {
    std::uint64_t index = 0;  // the record's number
    std::uint8_t kind = 0;    // name_found, name_missing or name_ambiguous
    bool operator==(const NameMatch&) const = default;
};
inline constexpr std::uint8_t name_found = 0;
inline constexpr std::uint8_t name_missing = 1;
inline constexpr std::uint8_t name_ambiguous = 2;  // the text names more than one record

// The record number a text names: decimal digits with an optional leading plus and underscores
// between digits, up to 2^64 - 1; none when the text is to be searched as a name.
std::optional<std::uint64_t> recordNumber(std::string_view text);

// A script part (section 8) by number or name. By name, a record whose name (spaces at both ends
// left out) equals the text with ASCII letters compared case-blind wins over any number of
// records that merely contain it; records with no code (start block 0xFFFF) are never found.
// Truncated when section 8 runs past the image.
Result<NameMatch> findScriptPart(const formats::MissionFile& mission, std::string_view text);
// A ship (section 3) by number or name, as findScriptPart does parts; ships of the types 995,
// 996, 997 and 999 are never found.
Result<NameMatch> findWatchedShip(const formats::MissionFile& mission, std::string_view text);

// A copy of a script part's 28-byte record.
struct PartRecord {
    std::array<std::uint8_t, 28> bytes{};
    std::uint16_t startBlock() const { return static_cast<std::uint16_t>(bytes[10] | bytes[11] << 8); }
    std::uint8_t argumentCount() const { return bytes[13]; }
};

// What the command line gave for the launch.
struct LaunchRequest {
    std::uint16_t mission = 0;                // --mission
    std::span<const std::string_view> parts;  // --part, in the order given (up to 8)
    std::optional<std::string_view> watch;    // --watch
    std::array<float, 3> watch_from{1.0f, -0.5f, 2.5f};
};

// What the launch keeps until the player's launch is over.
struct LaunchPlan {
    std::array<PartRecord, 8> parts{};
    std::uint8_t part_count = 0;
    std::optional<std::uint16_t> watched_ship;
    std::array<float, 3> watch_from{1.0f, -0.5f, 2.5f};  // for the camera, with the watched ship
    std::span<const PartRecord> partList() const { return {parts.data(), part_count}; }
};

// Resolves --part and then --watch against the mission image, logging the table's message for a
// name that finds nothing, more than one record or a part that takes arguments. Errors:
// NotAMission, Compressed, Truncated (from the image), UnknownPart, UnknownShip; the first
// failing --part stops, and --watch is then not looked at.
Result<LaunchPlan> resolveLaunchOptions(core::ByteSpan image, const LaunchRequest& request);

// The resolution's messages, with the option's text as given.
std::string partMissingMessage(std::uint16_t mission, std::string_view name);
std::string partAmbiguousMessage(std::string_view name);
std::string partTakesArgumentsMessage(std::string_view name);
std::string shipMissingMessage(std::uint16_t mission, std::string_view name);
std::string shipAmbiguousMessage(std::string_view name);

// Once the player's launch is over: each part starts, in order, as a thread of the mission's
// script machine, the machine taking the run's current simulation context before each. A part
// whose code can't be placed in the image starts nothing.
void startLaunchParts(MissionVm& vm, const SimContext& current, std::span<const PartRecord> parts);

// Frees the buffer of each present record holding points and not marked kept (bit 0), then
// clears every record.
void releasePointBuffers(std::span<PointBuffer, 10> buffers, core::Allocator& allocator);

// Starts the game's scripts again with the start data kept for a restart, which is taken (a
// second call before new data is kept starts them with none) and freed afterwards.
Result<void> restartScripts(ScriptsRecord& record, scripting::ScriptsContext& scripts, core::Allocator& allocator);

}  // namespace engine

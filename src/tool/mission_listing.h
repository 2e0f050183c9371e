// The pieces of the mission listings that the sibling game's commands share with the tool's
// mission commands: section names of the 27-entry directory and the string pool listing.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

class OutputWriter;
struct ToolContext;

// One entry of the game's 27-section mission directory: 8 bytes, count u16, flags u16,
// offset u32 (0xFFFF: the section is absent), little-endian.
using MissionDirectory = std::array<std::array<std::uint8_t, 8>, 27>;
static_assert(sizeof(MissionDirectory) == 27 * 8, "the directory is read as 216 contiguous bytes");

// The script's named routines of a mission with its section directory (the mission commands).
Result<void> listMissionParts(const ToolContext& ctx, core::ByteSpan mission, const MissionDirectory& directory);
// The script routine by routine with its disassembly; no table of command names.
Result<void> listMissionScript(const ToolContext& ctx, core::ByteSpan mission, const MissionDirectory& directory);

// The name of a section of the game's 27-entry mission directory ("strings", "ships" ...); an
// index past 26 is written as its number.
std::string missionSectionName(std::uint32_t section);
// Each non-empty NUL-terminated text of a strings section after its offset (right-aligned in 6
// columns); a text that runs to the end without its NUL is not listed.
void listStrings(OutputWriter& out, core::ByteSpan pool);

}  // namespace tool

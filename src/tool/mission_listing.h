// The pieces of the mission listings that the sibling game's commands share with the tool's
// mission commands: section names of the 27-entry directory and the string pool listing.
#pragma once
#include <cstdint>
#include <string>

#include "core/bytes.h"

namespace tool {

class OutputWriter;

// The name of a section of the game's 27-entry mission directory ("strings", "ships" ...).
std::string missionSectionName(std::uint32_t section);
// Each non-empty NUL-terminated text of a strings section after its offset (right-aligned in 6
// columns); a text that runs to the end without its NUL is not listed.
void listStrings(OutputWriter& out, core::ByteSpan pool);

}  // namespace tool

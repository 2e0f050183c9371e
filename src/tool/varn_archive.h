// Varn: Incursion's disc archive VARNGAME.RES: numbered slots whose names come from a table of
// name pointers in the executable that SYSTEM.CNF boots.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {
struct IsoVolume;
}

namespace tool {

struct IsoFile {
    bool found = false;
    std::uint32_t block = 0;
    std::uint32_t size = 0;
};
// The file at a "/"-separated path from the root, names compared ignoring ASCII case; not found
// when a part is missing. Errors of reading the directories.
Result<IsoFile> findIsoFile(const formats::IsoVolume& volume, std::string_view path);

// The boot line's executable path in SYSTEM.CNF, before the "cdrom:" prefix and the version are
// taken off; nothing without a boot line.
std::optional<std::string_view> systemCnfBootValue(std::string_view text);
// The path on the disc of the executable that a boot value names ("" when none is left).
std::string_view bootExecutablePath(std::string_view value);

// The slot name at `address` of an executable's text loaded at `load_address`, or nothing.
std::optional<std::string_view> slotNameAt(core::ByteSpan text, std::uint32_t load_address, std::uint32_t address);
// The names of the text's longest run of consecutive name pointers (the first of equal runs).
std::vector<std::string_view> findSlotNames(core::ByteSpan text, std::uint32_t load_address);

}  // namespace tool

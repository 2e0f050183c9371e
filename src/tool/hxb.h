// Duskfleet's .hxb archives, held whole in memory: a 20-byte header ("WART3.00", member count,
// names area), 20-byte member records and a names area. Members are stored plain or as blocks of
// bare RefPack commands, 128 KiB each once expanded, and checked against a CRC-32 kept without
// its final inversion. Nothing of the archive is copied: records and names are read in place.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

inline constexpr std::size_t hxb_block_size = 131072;

struct HxbMember {
    std::uint32_t data_offset = 0;
    std::uint32_t stored_size = 0;  // 0: stored plain
    std::uint32_t size = 0;
    std::uint32_t checksum = 0;
    std::uint32_t name_offset = 0;
};

struct HxbArchive {
    core::Bytes bytes;
    std::uint32_t member_count = 0;
    std::uint32_t names_offset = 0;
    std::uint32_t names_size = 0;

    HxbMember member(std::size_t index) const;
    core::ByteSpan names() const { return core::ByteSpan(bytes).subspan(names_offset, names_size); }
};

struct HxbNameIndex {
    std::unordered_map<std::string_view, HxbMember> members;
};

// CRC-32 with zlib's table, the register starting at all ones and not inverted at the end.
std::uint32_t hxbChecksum(core::ByteSpan bytes);

// Checks the header of an archive read whole: NotAnArchive, Truncated.
Result<HxbArchive> openHxbArchive(core::Bytes bytes);
// Reads the file (StreamTooLong at 256 MiB) and opens it.
Result<HxbArchive> openHxbArchive(const std::string& path);

// The member's name as it lies in the names area: Truncated, BadName (an empty, "." or ".."
// component, or a backslash).
Result<std::string_view> hxbMemberName(const HxbArchive& archive, const HxbMember& member);

// The member's bytes, expanded and checked: Truncated (also for a size its stored bytes can't
// expand to, found before anything is allocated), BadChunk, BadChecksum, the RefPack decoder's
// errors, OutOfMemory.
Result<core::Bytes> readHxbMember(const HxbArchive& archive, const HxbMember& member);

// The first record of each name, by exact bytes; the first error of hxbMemberName.
Result<HxbNameIndex> indexHxbArchive(const HxbArchive& archive);
std::optional<HxbMember> findHxbMember(const HxbNameIndex& index, std::string_view name);
// No member of that name reads as none; a member that is there but can't be read is its error.
Result<std::optional<core::Bytes>> readHxbMemberByName(const HxbArchive& archive, const HxbNameIndex& index,
                                                       std::string_view name);

}  // namespace tool

// HOG archives and RefPack: the game's container of data files and the compression of its
// members, shared by the engine and qvtool. Readers check every offset and length against the
// archive before use and refuse a bad one with a named Error; they never throw and never read
// past what they were given. Members are read by position, so reads never disturb each other.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace formats {

using core::Bytes;
using core::ByteSpan;

// Where an archive's bytes come from: a file read by position, or bytes in memory.
class ArchiveStorage {
public:
    virtual ~ArchiveStorage() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes at `offset`; 0 bytes read means the end of the data.
    virtual Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

std::unique_ptr<ArchiveStorage> memoryStorage(Bytes bytes);

struct HogEntry {
    std::string name;        // as stored; looked up ASCII-case-insensitively, the first of equal names wins
    std::uint32_t offset = 0;
    std::uint32_t size = 0;  // stored bytes, before RefPack expansion
};

struct HogArchive {
    std::unique_ptr<ArchiveStorage> storage;
    std::vector<HogEntry> entries;
    std::uint64_t filler_count = 0;  // declared entries that were filler, not read
    std::uint8_t header[16] = {};

    bool isOpen() const { return storage != nullptr; }
    // The first entry of that name, folding A-Z only; nullptr when there is none.
    const HogEntry* find(std::string_view name) const;
};

// Opens `path` in `folder` and reads its directory; filler after the last entry is counted, not read.
// Only a regular file is an archive: a pipe or a device is NotAFile, refused without waiting on it.
Result<HogArchive> openHogArchive(const std::filesystem::path& folder, std::string_view path);
// Reads the directory of an archive held by `storage`.
Result<HogArchive> openHogArchive(std::unique_ptr<ArchiveStorage> storage);
// Frees the entries and closes the file now rather than when the archive goes; the archive is
// empty afterwards, so a second close does nothing.
void closeHogArchive(HogArchive& archive);

// The member stored at `offset` with `size` bytes, expanded when it is RefPack-compressed.
Result<Bytes> readHogMember(const HogArchive& archive, std::uint32_t offset, std::uint32_t size);
// The member's bytes exactly as stored.
Result<Bytes> readHogMemberRaw(const HogArchive& archive, std::uint32_t offset, std::uint32_t size);

// RefPack: the mark 0x10 0xFB, a 24-bit big-endian expanded size, then commands.
bool isRefPack(ByteSpan data);
// The expanded size a RefPack stream declares; 0 when it is too short to declare one.
std::size_t refPackExpandedSize(ByteSpan data);
Result<Bytes> unpackRefPack(ByteSpan data);
// Runs the commands of `input` (after the 5-byte header) into `out`; gives the bytes written.
Result<std::size_t> decodeRefPack(std::span<std::uint8_t> out, ByteSpan input);

}  // namespace formats

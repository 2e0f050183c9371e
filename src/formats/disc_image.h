// Disc images: plain 2048-byte, raw 2352-byte and Mode 2 2336-byte sector images, and the last
// data track of a DiscJuggler CDI image, seen as a run of 2048-byte logical blocks; and the
// ISO 9660 / Joliet volume and directory readers on top. Shared by qvtool and the engine's
// install command. Every block range is checked against the track and the file; nothing is
// written.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

enum class SectorLayout : std::uint8_t { cooked = 0, raw = 1, mode2 = 2 };

// Bytes a stored sector takes: 2048, 2352 or 2336.
std::uint32_t sectorSize(SectorLayout layout);
// "cooked", "raw" or "mode2".
std::string_view sectorLayoutName(SectorLayout layout);

// A read-only file read at positions; shared by the copies of a DiscImage.
class ImageFile {
public:
    static Result<std::shared_ptr<ImageFile>> open(const std::string& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    std::uint64_t size() const { return size_; }
    // Reads up to dest.size() bytes at `offset`; gives how many came (0 at the end).
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> dest) const;
    // Reads exactly dest.size() bytes; EndOfImage when the file ends first.
    Result<void> readExactAt(std::uint64_t offset, std::span<std::uint8_t> dest) const;

private:
    explicit ImageFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

// One opened track. Block numbers are disc addresses: block b lies at
// base + (b - first_block) × sector size and exists when first_block <= b < first_block + blocks.
struct DiscImage {
    std::shared_ptr<const ImageFile> file;
    std::uint64_t base = 0;
    std::uint32_t blocks = 0;
    std::uint32_t first_block = 0;
    SectorLayout layout = SectorLayout::cooked;
};

// Recognises a CDI image first, else a plain image. NotADiscImage, NoDataTrack, read errors.
Result<DiscImage> openDiscImage(const std::string& path);
Result<DiscImage> openDiscImage(std::shared_ptr<const ImageFile> file);

// A walk over consecutive whole sectors, read 32 at a time.
class SectorRun {
public:
    SectorRun(const DiscImage& image, std::uint32_t block, std::uint32_t end);
    // The next whole sector, or an empty span at the end block. EndOfImage when the file ends.
    Result<core::ByteSpan> next();

private:
    DiscImage image_;
    std::uint32_t next_;
    std::uint32_t end_;
    std::vector<std::uint8_t> cache_;
    std::uint32_t cached_ = 0;
    std::uint32_t handed_ = 0;
};

// EndOfImage unless `count` blocks from `block` lie inside the track.
Result<void> checkBlockRange(const DiscImage& image, std::uint32_t block, std::uint64_t count);
// The 2048 bytes of user data of one whole sector: BadSync, NoLogicalBlock.
Result<core::ByteSpan> sectorUserData(SectorLayout layout, core::ByteSpan sector);
// Copies the user data of dest.size() / 2048 blocks from `block` on (dest.size() a multiple of 2048).
Result<void> readImageBlocks(const DiscImage& image, std::uint32_t block, std::span<std::uint8_t> dest);

// A name as UTF-8: Joliet names are UCS-2 big-endian with surrogate pairs.
Result<std::string> decodeIsoName(bool joliet, core::ByteSpan bytes);

struct IsoVolume {
    DiscImage image;
    bool joliet = false;
    std::array<std::uint8_t, 32> volume_identifier{};
    std::uint32_t root_extent = 0;
    std::uint32_t root_size = 0;
};

// The volume descriptors from block first_block + 16: Joliet wins over the primary one.
// NotIso9660, UnsupportedBlockSize, errors of readImageBlocks.
Result<IsoVolume> readIsoVolume(const DiscImage& image);

struct IsoDirectoryEntry {
    std::string name;       // file names without their ";version" and a trailing "."
    std::uint32_t extent = 0;
    std::uint32_t size = 0;
    bool is_dir = false;
    std::array<std::uint8_t, 7> recorded{};  // years since 1900, month, day, hour, minute, second, GMT offset
};

// One directory's records in order, without its self and parent records. CorruptDirectory,
// MultiExtentUnsupported, the surrogate errors of Joliet names, errors of readImageBlocks.
Result<std::vector<IsoDirectoryEntry>> readIsoDirectory(const IsoVolume& volume, std::uint32_t extent, std::uint32_t size);

}  // namespace formats

// The file systems on a disc image, ISO 9660 (with Joliet) and the Xbox's XDVDFS, walked
// depth-first and pre-order by one walker; and the Mode 2 Form 2 sectors of streamed files.
// Walks are bounded: a directory met twice (a loop or a shared subtree), a tree deeper than
// max_directory_depth, or a name that could leave the output folder ends the walk with
// CorruptDirectory; directories on the way down that together hold more than max_walk_entries
// entries or max_walk_bytes bytes end it with WalkTooLarge.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "formats/disc_image.h"

namespace core {
class AtomicFile;
}

namespace tool {

inline constexpr std::size_t max_directory_depth = 64;
// What the open directories of a walk may hold together, far above any real disc's: without
// it, directories that each span a crafted image would be read again at every level.
inline constexpr std::size_t max_walk_entries = std::size_t{1} << 18;
inline constexpr std::uint64_t max_walk_bytes = std::uint64_t{16} << 20;

struct XdvdfsVolume {
    std::uint32_t root_sector = 0;
    std::uint32_t root_size = 0;
};

using DiscFileSystem = std::variant<XdvdfsVolume, formats::IsoVolume>;

// XDVDFS when block first_block + 32 carries its magic, else ISO 9660 through readIsoVolume.
Result<DiscFileSystem> findDiscFileSystem(const formats::DiscImage& image);

// Whether any of `count` blocks from `block` is a Mode 2 Form 2 sector (never on cooked images).
Result<bool> hasForm2Sectors(const formats::DiscImage& image, std::uint32_t block, std::uint32_t count);
// Writes `count` whole Mode 2 sectors from `block`, 2336 bytes each.
Result<void> copyTrackBlocks(const formats::DiscImage& image, std::uint32_t block, std::uint32_t count, core::AtomicFile& out);
// Writes `length` bytes of the 2048-byte blocks from `block`, read in pieces of at most 64 KiB.
Result<void> copyImageBytes(const formats::DiscImage& image, std::uint32_t block, std::uint32_t length, core::AtomicFile& out);

struct DirectoryEntryRecord {
    std::string name;
    std::uint32_t sector = 0;
    std::uint32_t size = 0;
    bool is_dir = false;
    std::optional<std::array<std::uint8_t, 7>> recorded;  // ISO 9660 only
};

// One XDVDFS directory's entries in the tree's in-order sequence.
Result<std::vector<DirectoryEntryRecord>> readXdvdfsDirectory(const formats::DiscImage& image, std::uint32_t sector,
                                                              std::uint32_t size);

struct DiscEntry {
    std::string path;  // directories joined by "/", no leading "/"
    std::string name;
    std::uint32_t sector = 0;
    std::uint32_t size = 0;
    bool is_dir = false;
    std::optional<std::array<std::uint8_t, 7>> recorded;
};

class DiscWalker {
public:
    DiscWalker(formats::DiscImage image, DiscFileSystem fs);
    // Pushes the root directory.
    Result<void> start();
    // The next entry, or nothing once the walk is over. A directory's contents come right after it.
    Result<std::optional<DiscEntry>> next();
    // Leaves out the contents of the directory just yielded.
    void skipLastDirectory();

private:
    struct Frame {
        std::string path;
        std::vector<DirectoryEntryRecord> entries;
        std::size_t next = 0;
        std::uint32_t size = 0;  // the directory's bytes on the disc
    };
    Result<void> push(std::string path, std::uint32_t sector, std::uint32_t size);
    void pop();

    formats::DiscImage image_;
    DiscFileSystem fs_;
    std::vector<Frame> frames_;
    std::set<std::uint32_t> visited_;
    bool last_pushed_ = false;
    std::size_t held_entries_ = 0;
    std::uint64_t held_bytes_ = 0;
};

}  // namespace tool

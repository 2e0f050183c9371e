#include "tool/disc_walk.h"

#include <algorithm>
#include <cstring>

#include "tool/io.h"

namespace tool {
namespace {

using formats::DiscImage;
using formats::SectorLayout;

constexpr std::uint32_t block_size = 2048;

bool isNone(std::uint16_t link) { return link == 0 || link == 0xFFFF; }

// The names every file system's entry must pass so that a path built from them stays inside
// the folder it is extracted into.
Result<void> checkEntryName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return Error::CorruptDirectory;
    if (name.find_first_of("/\\") != std::string_view::npos) return Error::CorruptDirectory;
    return {};
}

}  // namespace

Result<DiscFileSystem> findDiscFileSystem(const DiscImage& image) {
    std::array<std::uint8_t, block_size> block{};
    auto read = formats::readImageBlocks(image, image.first_block + 32, block);
    if (!read && read.error() != Error::EndOfImage) return read.error();
    if (read && std::memcmp(block.data(), "MICROSOFT*XBOX*MEDIA", 20) == 0) {
        return DiscFileSystem{XdvdfsVolume{*core::readU32le(block, 20), *core::readU32le(block, 24)}};
    }
    OBR_TRY(formats::IsoVolume volume, formats::readIsoVolume(image));
    return DiscFileSystem{std::move(volume)};
}

Result<bool> hasForm2Sectors(const DiscImage& image, std::uint32_t block, std::uint32_t count) {
    if (image.layout == SectorLayout::cooked) return false;
    OBR_TRY_VOID(formats::checkBlockRange(image, block, count));
    formats::SectorRun run(image, block, block + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        OBR_TRY(core::ByteSpan sector, run.next());
        if (sector.empty()) return Error::EndOfImage;
        if (image.layout == SectorLayout::raw) {
            if (std::memcmp(sector.data(), "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12) != 0) return Error::BadSync;
            if (sector[15] == 2 && (sector[18] & 0x20)) return true;
        } else if (sector[2] & 0x20) {
            return true;
        }
    }
    return false;
}

Result<void> copyTrackBlocks(const DiscImage& image, std::uint32_t block, std::uint32_t count, core::AtomicFile& out) {
    if (image.layout == SectorLayout::cooked) return Error::CookedImage;
    OBR_TRY_VOID(formats::checkBlockRange(image, block, count));
    formats::SectorRun run(image, block, block + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        OBR_TRY(core::ByteSpan sector, run.next());
        if (sector.empty()) return Error::EndOfImage;
        if (image.layout == SectorLayout::raw) {
            if (std::memcmp(sector.data(), "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12) != 0) return Error::BadSync;
            if (sector[15] != 2) return Error::NotMode2;
            OBR_TRY_VOID(out.write(sector.subspan(16, 2336)));
        } else {
            OBR_TRY_VOID(out.write(sector));
        }
    }
    return {};
}

Result<void> copyImageBytes(const DiscImage& image, std::uint32_t block, std::uint32_t length, core::AtomicFile& out) {
    std::vector<std::uint8_t> piece;
    while (length > 0) {
        const std::uint32_t n = std::min<std::uint32_t>(length, 65536);
        piece.resize((n + 2047) / 2048 * 2048);
        OBR_TRY_VOID(formats::readImageBlocks(image, block, piece));
        OBR_TRY_VOID(out.write(core::ByteSpan(piece).first(n)));
        length -= n;
        block += (n + 2047) / 2048;
    }
    return {};
}

Result<std::vector<DirectoryEntryRecord>> readXdvdfsDirectory(const DiscImage& image, std::uint32_t sector, std::uint32_t size) {
    std::vector<DirectoryEntryRecord> entries;
    if (size == 0) return entries;
    const std::uint64_t blocks = (static_cast<std::uint64_t>(size) + block_size - 1) / block_size;
    OBR_TRY_VOID(formats::checkBlockRange(image, sector, blocks));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(blocks * block_size));
    OBR_TRY_VOID(formats::readImageBlocks(image, sector, data));
    std::vector<std::uint8_t> marks(size / 4, 0);

    auto checkRecord = [&](std::uint32_t offset) -> Result<void> {
        if (offset >= size || offset % 4 != 0 || size - offset < 14) return Error::CorruptDirectory;
        if (offset + 14u + data[offset + 13] > size) return Error::CorruptDirectory;
        return {};
    };
    auto isFiller = [&](std::uint32_t offset) {
        return std::all_of(data.begin() + offset, data.begin() + offset + 8, [](std::uint8_t b) { return b == 0xFF; });
    };
    std::vector<std::uint32_t> stack;
    auto descend = [&](std::uint32_t offset) -> Result<void> {
        for (;;) {
            OBR_TRY_VOID(checkRecord(offset));
            if (marks[offset / 4]) return Error::CorruptDirectory;
            marks[offset / 4] = 1;
            stack.push_back(offset);
            std::uint16_t left = *core::readU16le(data, offset);
            if (isNone(left)) return {};
            offset = static_cast<std::uint32_t>(left) * 4;
        }
    };
    OBR_TRY_VOID(descend(0));
    while (!stack.empty()) {
        std::uint32_t offset = stack.back();
        stack.pop_back();
        OBR_TRY_VOID(checkRecord(offset));
        if (isFiller(offset)) break;
        DirectoryEntryRecord e;
        const std::uint8_t name_length = data[offset + 13];
        e.name.assign(reinterpret_cast<const char*>(data.data()) + offset + 14, name_length);
        OBR_TRY_VOID(checkEntryName(e.name));
        e.sector = *core::readU32le(data, offset + 4);
        e.size = *core::readU32le(data, offset + 8);
        e.is_dir = (data[offset + 12] & 0x10) != 0;
        entries.push_back(std::move(e));
        std::uint16_t right = *core::readU16le(data, offset + 2);
        if (!isNone(right)) OBR_TRY_VOID(descend(static_cast<std::uint32_t>(right) * 4));
    }
    return entries;
}

DiscWalker::DiscWalker(DiscImage image, DiscFileSystem fs) : image_(std::move(image)), fs_(std::move(fs)) {}

Result<void> DiscWalker::start() {
    if (const auto* x = std::get_if<XdvdfsVolume>(&fs_)) return push("", x->root_sector, x->root_size);
    const auto& iso = std::get<formats::IsoVolume>(fs_);
    return push("", iso.root_extent, iso.root_size);
}

Result<void> DiscWalker::push(std::string path, std::uint32_t sector, std::uint32_t size) {
    // A directory read twice would loop or multiply the tree (empty ones read nothing and may
    // share a sector); a deep tree is refused outright.
    if (frames_.size() >= max_directory_depth) return Error::CorruptDirectory;
    if (size > 0 && !visited_.insert(sector).second) return Error::CorruptDirectory;
    if (size > max_walk_bytes - held_bytes_) return Error::WalkTooLarge;
    Frame frame;
    frame.path = std::move(path);
    frame.size = size;
    if (std::holds_alternative<XdvdfsVolume>(fs_)) {
        OBR_TRY(frame.entries, readXdvdfsDirectory(image_, sector, size));
    } else {
        OBR_TRY(auto records, formats::readIsoDirectory(std::get<formats::IsoVolume>(fs_), sector, size));
        for (auto& r : records) {
            OBR_TRY_VOID(checkEntryName(r.name));
            frame.entries.push_back(DirectoryEntryRecord{std::move(r.name), r.extent, r.size, r.is_dir, r.recorded});
        }
    }
    if (frame.entries.size() > max_walk_entries - held_entries_) return Error::WalkTooLarge;
    held_entries_ += frame.entries.size();
    held_bytes_ += frame.size;
    frames_.push_back(std::move(frame));
    return {};
}

void DiscWalker::pop() {
    held_entries_ -= frames_.back().entries.size();
    held_bytes_ -= frames_.back().size;
    frames_.pop_back();
}

Result<std::optional<DiscEntry>> DiscWalker::next() {
    last_pushed_ = false;
    while (!frames_.empty() && frames_.back().next == frames_.back().entries.size()) pop();
    if (frames_.empty()) return std::optional<DiscEntry>();
    Frame& top = frames_.back();
    const DirectoryEntryRecord& r = top.entries[top.next++];
    DiscEntry e;
    e.name = r.name;
    e.path = top.path.empty() ? r.name : top.path + "/" + r.name;
    e.sector = r.sector;
    e.size = r.size;
    e.is_dir = r.is_dir;
    e.recorded = r.recorded;
    if (e.is_dir) {
        OBR_TRY_VOID(push(e.path, e.sector, e.size));
        last_pushed_ = true;
    }
    return std::optional<DiscEntry>(std::move(e));
}

void DiscWalker::skipLastDirectory() {
    if (last_pushed_ && !frames_.empty()) pop();
    last_pushed_ = false;
}

}  // namespace tool

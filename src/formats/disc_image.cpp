#include "formats/disc_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_io.h"

namespace formats {
namespace {

constexpr std::uint8_t sync_pattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::uint32_t block_size = 2048;
constexpr std::uint32_t run_cache_sectors = 32;

bool hasSync(core::ByteSpan sector) {
    return sector.size() >= 12 && std::equal(sync_pattern, sync_pattern + 12, sector.begin());
}

// --- DiscJuggler CDI -------------------------------------------------------------------------

constexpr std::uint8_t cdi_track_mark[10] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::uint32_t cdi_v2 = 0x80000004, cdi_v3 = 0x80000005, cdi_v35 = 0x80000006;

struct CdiTrack {
    std::uint32_t pregap, length, mode, start, total, sector_size;
};

// One track record of the descriptor; nothing when it does not parse.
std::optional<CdiTrack> readCdiTrack(core::ByteReader& r, std::uint32_t version) {
    auto u32 = [&]() -> std::optional<std::uint32_t> {
        auto v = r.u32();
        return v ? std::optional(*v) : std::nullopt;
    };
    auto skip = [&](std::size_t n) { return r.skip(n).ok(); };
    auto extra = u32();
    if (!extra || (*extra != 0 && !skip(8))) return std::nullopt;
    for (int i = 0; i < 2; ++i) {
        auto mark = r.bytes(10);
        if (!mark || !std::equal(cdi_track_mark, cdi_track_mark + 10, mark->begin())) return std::nullopt;
    }
    if (!skip(4)) return std::nullopt;
    auto name_length = r.u8();
    if (!name_length || !skip(*name_length) || !skip(11 + 4 + 4)) return std::nullopt;
    auto dj4 = u32();
    if (!dj4 || (*dj4 == 0x80000000 && !skip(8)) || !skip(2)) return std::nullopt;
    CdiTrack t{};
    auto pregap = u32(), length = u32();
    if (!pregap || !length || !skip(6)) return std::nullopt;
    auto mode = u32();
    if (!mode || !skip(12)) return std::nullopt;
    auto start = u32(), total = u32();
    if (!start || !total || !skip(16)) return std::nullopt;
    auto code = u32();
    if (!code || *code > 2 || !skip(29)) return std::nullopt;
    if (version != cdi_v2) {
        if (!skip(5)) return std::nullopt;
        auto more = u32();
        if (!more || (*more == 0xFFFFFFFF && !skip(78))) return std::nullopt;
    }
    static constexpr std::uint32_t sizes[] = {2048, 2336, 2352};
    t.pregap = *pregap;
    t.length = *length;
    t.mode = *mode;
    t.start = *start;
    t.total = *total;
    t.sector_size = sizes[*code];
    return t;
}

// A CDI image's last data track; nothing when the file is no CDI image.
std::optional<Result<DiscImage>> openCdi(const std::shared_ptr<const ImageFile>& file) {
    const std::uint64_t size = file->size();
    if (size < 8) return std::nullopt;
    std::uint8_t tail[8];
    if (!file->readExactAt(size - 8, tail)) return std::nullopt;
    const std::uint32_t version = *core::readU32le(tail, 0);
    std::uint64_t offset = *core::readU32le(tail, 4);
    if (version == cdi_v35) offset = offset > size ? 0 : size - offset;
    else if (version != cdi_v2 && version != cdi_v3) return std::nullopt;
    if (offset == 0 || offset >= size - 8 || size - offset > 65536) return std::nullopt;

    std::vector<std::uint8_t> descriptor(static_cast<std::size_t>(size - offset));
    if (auto read = file->readExactAt(offset, descriptor); !read) return Result<DiscImage>(read.error());
    core::ByteReader r(descriptor);
    auto sessions = r.u16();
    if (!sessions) return std::nullopt;
    if (*sessions == 0) return Result<DiscImage>(Error::NoDataTrack);

    std::optional<DiscImage> chosen;
    std::uint64_t position = 0;
    for (std::uint16_t s = 0; s < *sessions; ++s) {
        auto tracks = r.u16();
        if (!tracks) return std::nullopt;
        for (std::uint16_t t = 0; t < *tracks; ++t) {
            auto track = readCdiTrack(r, version);
            if (!track) return std::nullopt;
            if (track->mode != 0) {
                DiscImage image;
                image.file = file;
                image.base = position + static_cast<std::uint64_t>(track->pregap) * track->sector_size;
                image.blocks = track->length;
                image.first_block = track->start;
                image.layout = track->sector_size == 2048   ? SectorLayout::cooked
                               : track->sector_size == 2336 ? SectorLayout::mode2
                                                            : SectorLayout::raw;
                chosen = image;
            }
            position += static_cast<std::uint64_t>(track->total) * track->sector_size;
        }
        // The gap between one session's tracks and the next session's count.
        if (!r.skip(version == cdi_v2 ? 12 : 13) && s + 1 < *sessions) return std::nullopt;
    }
    if (!chosen) return Result<DiscImage>(Error::NoDataTrack);
    if (chosen->base + static_cast<std::uint64_t>(chosen->blocks) * sectorSize(chosen->layout) > offset)
        return Result<DiscImage>(Error::NotADiscImage);
    return Result<DiscImage>(*chosen);
}

}  // namespace

std::uint32_t sectorSize(SectorLayout layout) {
    switch (layout) {
    case SectorLayout::raw: return 2352;
    case SectorLayout::mode2: return 2336;
    default: return 2048;
    }
}

std::string_view sectorLayoutName(SectorLayout layout) {
    switch (layout) {
    case SectorLayout::raw: return "raw";
    case SectorLayout::mode2: return "mode2";
    default: return "cooked";
    }
}

// --- ImageFile -------------------------------------------------------------------------------

Result<std::shared_ptr<ImageFile>> ImageFile::open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::fileError(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return core::fileError(err);
    }
    // The descriptor is the new object's from the moment it exists, so it is closed once either way.
    std::unique_ptr<ImageFile> file;
    try {
        file.reset(new ImageFile(fd, static_cast<std::uint64_t>(st.st_size)));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Error::OutOfMemory;
    }
    try {
        return std::shared_ptr<ImageFile>(std::move(file));
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

ImageFile::~ImageFile() { ::close(fd_); }

Result<std::size_t> ImageFile::readAt(std::uint64_t offset, std::span<std::uint8_t> dest) const {
    for (;;) {
        ssize_t n = ::pread(fd_, dest.data(), dest.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::ReadFailed;
        return static_cast<std::size_t>(n);
    }
}

Result<void> ImageFile::readExactAt(std::uint64_t offset, std::span<std::uint8_t> dest) const {
    std::size_t done = 0;
    while (done < dest.size()) {
        OBR_TRY(std::size_t n, readAt(offset + done, dest.subspan(done)));
        if (n == 0) return Error::EndOfImage;
        done += n;
    }
    return {};
}

// --- opening ---------------------------------------------------------------------------------

Result<DiscImage> openDiscImage(const std::string& path) {
    OBR_TRY(std::shared_ptr<ImageFile> file, ImageFile::open(path));
    return openDiscImage(std::shared_ptr<const ImageFile>(std::move(file)));
}

Result<DiscImage> openDiscImage(std::shared_ptr<const ImageFile> file) {
    if (auto cdi = openCdi(file)) return *cdi;
    std::uint8_t head[12];
    if (file->size() < 12) return Error::NotADiscImage;
    if (auto read = file->readExactAt(0, head); !read) return read.error() == Error::EndOfImage ? Error::NotADiscImage : read.error();
    DiscImage image;
    image.layout = hasSync(head) ? SectorLayout::raw : SectorLayout::cooked;
    const std::uint32_t sector = sectorSize(image.layout);
    if (file->size() % sector != 0 || file->size() / sector > 0xFFFFFFFFull) return Error::NotADiscImage;
    image.blocks = static_cast<std::uint32_t>(file->size() / sector);
    image.file = std::move(file);
    return image;
}

// --- sectors ---------------------------------------------------------------------------------

SectorRun::SectorRun(const DiscImage& image, std::uint32_t block, std::uint32_t end) : image_(image), next_(block), end_(end) {}

Result<core::ByteSpan> SectorRun::next() {
    const std::uint32_t size = sectorSize(image_.layout);
    if (handed_ == cached_) {
        if (next_ >= end_) return core::ByteSpan();
        const std::uint32_t count = std::min(end_ - next_, run_cache_sectors);
        cache_.resize(static_cast<std::size_t>(count) * size);
        const std::uint64_t at = image_.base + static_cast<std::uint64_t>(next_ - image_.first_block) * size;
        OBR_TRY_VOID(image_.file->readExactAt(at, cache_));
        next_ += count;
        cached_ = count;
        handed_ = 0;
    }
    return core::ByteSpan(cache_).subspan(static_cast<std::size_t>(handed_++) * size, size);
}

Result<void> checkBlockRange(const DiscImage& image, std::uint32_t block, std::uint64_t count) {
    if (block < image.first_block) return Error::EndOfImage;
    const std::uint64_t from = block - image.first_block;
    if (from > image.blocks || image.blocks - from < count) return Error::EndOfImage;
    return {};
}

Result<core::ByteSpan> sectorUserData(SectorLayout layout, core::ByteSpan sector) {
    switch (layout) {
    case SectorLayout::cooked: return sector.first(block_size);
    case SectorLayout::raw:
        if (!hasSync(sector)) return Error::BadSync;
        if (sector[15] == 1) return sector.subspan(16, block_size);
        if (sector[15] == 2 && !(sector[18] & 0x20)) return sector.subspan(24, block_size);
        return Error::NoLogicalBlock;
    case SectorLayout::mode2:
        if (sector[2] & 0x20) return Error::NoLogicalBlock;
        return sector.subspan(8, block_size);
    }
    return Error::NoLogicalBlock;
}

Result<void> readImageBlocks(const DiscImage& image, std::uint32_t block, std::span<std::uint8_t> dest) {
    const std::uint64_t count = dest.size() / block_size;
    OBR_TRY_VOID(checkBlockRange(image, block, count));
    if (image.layout == SectorLayout::cooked) {
        return image.file->readExactAt(image.base + static_cast<std::uint64_t>(block - image.first_block) * block_size, dest);
    }
    SectorRun run(image, block, static_cast<std::uint32_t>(block + count));
    for (std::uint64_t i = 0; i < count; ++i) {
        OBR_TRY(core::ByteSpan sector, run.next());
        if (sector.empty()) return Error::EndOfImage;
        OBR_TRY(core::ByteSpan data, sectorUserData(image.layout, sector));
        std::memcpy(dest.data() + i * block_size, data.data(), block_size);
    }
    return {};
}

// --- ISO 9660 --------------------------------------------------------------------------------

Result<std::string> decodeIsoName(bool joliet, core::ByteSpan bytes) {
    if (!joliet) return std::string(core::asText(bytes));
    if (bytes.size() % 2 != 0) return Error::CorruptDirectory;
    std::string out;
    auto put = [&](std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t unit = static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return Error::UnexpectedSecondSurrogateHalf;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return Error::DanglingSurrogateHalf;
            std::uint32_t low = static_cast<std::uint32_t>(bytes[i + 2] << 8 | bytes[i + 3]);
            if (low < 0xDC00 || low > 0xDFFF) return Error::ExpectedSecondSurrogateHalf;
            put(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
            continue;
        }
        put(unit);
    }
    return out;
}

Result<IsoVolume> readIsoVolume(const DiscImage& image) {
    std::optional<std::array<std::uint8_t, 2048>> primary, joliet;
    std::array<std::uint8_t, 2048> block{};
    for (std::uint64_t b = static_cast<std::uint64_t>(image.first_block) + 16;; ++b) {
        if (b > 0xFFFFFFFFull) return Error::NotIso9660;
        auto read = readImageBlocks(image, static_cast<std::uint32_t>(b), block);
        if (!read) return read.error() == Error::EndOfImage ? Error::NotIso9660 : read.error();
        if (std::memcmp(block.data() + 1, "CD001", 5) != 0) return Error::NotIso9660;
        const std::uint8_t type = block[0];
        if (type == 255) break;
        if (type == 1) primary = block;
        if (type == 2 && block[88] == '%' && block[89] == '/' && (block[90] == '@' || block[90] == 'C' || block[90] == 'E'))
            joliet = block;
    }
    if (!primary && !joliet) return Error::NotIso9660;
    const auto& chosen = joliet ? *joliet : *primary;
    if (*core::readU16le(chosen, 128) != 2048) return Error::UnsupportedBlockSize;
    IsoVolume volume;
    volume.image = image;
    volume.joliet = joliet.has_value();
    std::copy_n(chosen.begin() + 40, 32, volume.volume_identifier.begin());
    volume.root_extent = *core::readU32le(chosen, 156 + 2);
    volume.root_size = *core::readU32le(chosen, 156 + 10);
    return volume;
}

Result<std::vector<IsoDirectoryEntry>> readIsoDirectory(const IsoVolume& volume, std::uint32_t extent, std::uint32_t size) {
    const std::uint64_t blocks = (static_cast<std::uint64_t>(size) + block_size - 1) / block_size;
    OBR_TRY_VOID(checkBlockRange(volume.image, extent, blocks));
    std::vector<std::uint8_t> data(static_cast<std::size_t>(blocks * block_size));
    OBR_TRY_VOID(readImageBlocks(volume.image, extent, data));
    std::vector<IsoDirectoryEntry> entries;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::uint8_t length = data[pos];
        if (length == 0) {
            pos = (pos / block_size + 1) * block_size;
            continue;
        }
        if (length < 33 || pos + length > data.size()) return Error::CorruptDirectory;
        const std::uint8_t name_length = data[pos + 32];
        if (name_length > length - 33) return Error::CorruptDirectory;
        core::ByteSpan record(data.data() + pos, length);
        core::ByteSpan name = record.subspan(33, name_length);
        pos += length;
        if (name_length == 1 && (name[0] == 0 || name[0] == 1)) continue;
        const std::uint8_t flags = record[25];
        if (flags & 0x80) return Error::MultiExtentUnsupported;
        IsoDirectoryEntry e;
        OBR_TRY(e.name, decodeIsoName(volume.joliet, name));
        e.is_dir = (flags & 0x02) != 0;
        if (!e.is_dir) {
            std::size_t semi = e.name.rfind(';');
            if (semi != std::string::npos) e.name.resize(semi);
            if (!e.name.empty() && e.name.back() == '.') e.name.pop_back();
        }
        e.extent = *core::readU32le(record, 2);
        e.size = *core::readU32le(record, 10);
        std::copy_n(record.begin() + 18, 7, e.recorded.begin());
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace formats

#include "formats/hog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "core/file_io.h"
#include "formats/detail_fileio.h"
#include "formats/names.h"

namespace formats {
namespace {

class FileStorage final : public ArchiveStorage {
public:
    FileStorage(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileStorage() override { ::close(fd_); }
    FileStorage(const FileStorage&) = delete;
    FileStorage& operator=(const FileStorage&) = delete;

    std::uint64_t size() const override { return size_; }
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        for (;;) {
            const ssize_t n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) return core::fileError(errno);
        }
    }

private:
    int fd_;
    std::uint64_t size_;
};

class MemoryStorage final : public ArchiveStorage {
public:
    explicit MemoryStorage(Bytes bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override {
        if (offset >= bytes_.size()) return std::size_t{0};
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
        std::memcpy(out.data(), bytes_.data() + offset, n);
        return n;
    }

private:
    Bytes bytes_;
};

// Fills `out` by positional reads; a read of no bytes before the end gives `at_end`.
Result<void> readFully(const ArchiveStorage& storage, std::uint64_t offset, std::span<std::uint8_t> out, Error at_end) {
    std::size_t done = 0;
    while (done < out.size()) {
        auto n = storage.readAt(offset + done, out.subspan(done));
        if (!n) return n.error();
        if (*n == 0) return at_end;
        done += *n;
    }
    return {};
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool isForbiddenMemberName(std::string_view name) {
    return name == "." || name == ".." || name.find_first_of("/:\\") != std::string_view::npos;
}

}  // namespace

std::unique_ptr<ArchiveStorage> memoryStorage(Bytes bytes) { return std::make_unique<MemoryStorage>(std::move(bytes)); }

const HogEntry* HogArchive::find(std::string_view name) const {
    for (const HogEntry& e : entries)
        if (equalsIgnoringAsciiCase(e.name, name)) return &e;
    return nullptr;
}

Result<HogArchive> openHogArchive(const std::filesystem::path& folder, std::string_view path) {
    const std::string full = (folder / std::filesystem::path(std::string(path))).string();
    // An archive is read at positions, which only a regular file has; a pipe is refused unopened.
    OBR_TRY(const int fd, core::openRegularFile(core::current_folder, full));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return core::fileError(err);
    }
    std::unique_ptr<ArchiveStorage> storage;
    try {
        storage = std::make_unique<FileStorage>(fd, static_cast<std::uint64_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Error::OutOfMemory;
    }
    return openHogArchive(std::move(storage));
}

Result<HogArchive> openHogArchive(std::unique_ptr<ArchiveStorage> storage) try {
    std::uint8_t header[16];
    auto got = readFully(*storage, 0, header, Error::NotAHog);
    if (!got) return got.error();
    if (std::memcmp(header, "BIGF", 4) != 0) return Error::NotAHog;

    const std::uint64_t file_size = storage->size();
    if (be32(header + 4) != file_size) return Error::SizeMismatch;
    const std::uint32_t declared = be32(header + 8);
    const std::uint32_t dir_end = be32(header + 12);
    if (dir_end < 16 || dir_end > file_size) return Error::CorruptDirectory;

    // The directory is bounded by the file, which the header's size already matched.
    Bytes dir(dir_end - 16);
    if (!dir.empty()) {
        auto read = readFully(*storage, 16, dir, Error::CorruptDirectory);
        if (!read) return read.error();
    }

    HogArchive archive;
    std::size_t p = 0;
    while (archive.entries.size() < declared) {
        const std::size_t r = dir.size() - p;
        if (r < 8) break;
        const std::uint32_t offset = be32(&dir[p]);
        const std::uint32_t size = be32(&dir[p + 4]);
        if (offset > file_size || size > file_size - offset) break;
        if (r == 8) break;
        const auto name_begin = dir.begin() + static_cast<std::ptrdiff_t>(p + 8);
        const auto nul = std::find(name_begin, dir.end(), std::uint8_t{0});
        if (nul == dir.end() || nul == name_begin) break;
        if (std::any_of(name_begin, nul, [](std::uint8_t b) { return b < 0x20 || b > 0x7E; })) break;
        std::string name(name_begin, nul);
        if (isForbiddenMemberName(name)) return Error::BadMemberName;
        p += 8 + name.size() + 1;
        archive.entries.push_back(HogEntry{std::move(name), offset, size});
    }
    if (archive.entries.empty()) return Error::CorruptDirectory;
    archive.entries.shrink_to_fit();
    archive.filler_count = declared - archive.entries.size();
    std::memcpy(archive.header, header, 16);
    archive.storage = std::move(storage);
    return archive;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

void closeHogArchive(HogArchive& archive) { archive = HogArchive(); }

Result<Bytes> readHogMemberRaw(const HogArchive& archive, std::uint32_t offset, std::uint32_t size) try {
    if (size == 0) return Bytes{};
    if (!archive.storage) return Error::InvalidArgument;
    // Nothing is allocated for bytes the archive cannot hold.
    if (std::uint64_t{offset} + size > archive.storage->size()) return Error::UnexpectedEnd;
    Bytes out(size);
    auto read = readFully(*archive.storage, offset, out, Error::UnexpectedEnd);
    if (!read) return read.error();
    return out;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<Bytes> readHogMember(const HogArchive& archive, std::uint32_t offset, std::uint32_t size) {
    auto stored = readHogMemberRaw(archive, offset, size);
    if (!stored) return stored.error();
    if (!isRefPack(*stored)) return stored;
    return unpackRefPack(*stored);
}

bool isRefPack(ByteSpan data) { return data.size() >= 2 && data[0] == 0x10 && data[1] == 0xFB; }

std::size_t refPackExpandedSize(ByteSpan data) {
    if (data.size() < 5) return 0;
    return (std::size_t{data[2]} << 16) | (std::size_t{data[3]} << 8) | data[4];
}

Result<Bytes> unpackRefPack(ByteSpan data) try {
    if (!isRefPack(data)) return Error::BadSignature;
    if (data.size() < 5) return Error::UnexpectedEnd;
    const std::size_t expanded = refPackExpandedSize(data);
    // No command yields more than 257 bytes per input byte (a 4-byte copy of 1,028), so a stream
    // can never fill more than that: a larger declared size fails the same way in a smaller buffer.
    const ByteSpan commands = data.subspan(5);
    Bytes out(std::min(expanded, 257 * commands.size() + 16));
    auto written = decodeRefPack(out, commands);
    if (!written) return written.error();
    if (*written < expanded) return Error::SizeMismatch;
    return out;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::size_t> decodeRefPack(std::span<std::uint8_t> out, ByteSpan input) {
    const std::uint8_t* in = input.data();
    const std::uint8_t* const in_end = in + input.size();
    std::uint8_t* const dst = out.data();
    const std::size_t cap = out.size();
    std::size_t w = 0;
    for (;;) {
        if (in == in_end) return Error::UnexpectedEnd;
        const std::size_t avail = static_cast<std::size_t>(in_end - in);
        const std::uint32_t b0 = in[0];
        std::size_t command = 1, literals, length = 0, distance = 0;
        bool end = false;
        if (b0 < 0x80) {
            if (avail < 2) return Error::UnexpectedEnd;
            command = 2;
            literals = b0 & 3;
            length = ((b0 >> 2) & 7) + 3;
            distance = ((b0 & 0x60) << 3) + in[1] + 1;
        } else if (b0 < 0xC0) {
            if (avail < 3) return Error::UnexpectedEnd;
            command = 3;
            literals = in[1] >> 6;
            length = (b0 & 0x3F) + 4;
            distance = ((std::size_t{in[1]} & 0x3F) << 8) + in[2] + 1;
        } else if (b0 < 0xE0) {
            if (avail < 4) return Error::UnexpectedEnd;
            command = 4;
            literals = b0 & 3;
            length = ((b0 & 0x0C) << 6) + in[3] + 5;
            distance = ((b0 & 0x10) << 12) + (std::size_t{in[1]} << 8) + in[2] + 1;
        } else if (b0 < 0xFC) {
            literals = ((b0 & 0x1F) + 1) * 4;
        } else {
            literals = b0 & 3;
            end = true;
        }
        in += command;
        if (literals > static_cast<std::size_t>(in_end - in)) return Error::UnexpectedEnd;
        if (literals > cap - w) return Error::SizeMismatch;
        if (literals <= 16 && in_end - in >= 16 && cap - w >= 16) {
            std::memcpy(dst + w, in, 16);  // fixed size: a few moves, the spare bytes are written over later
        } else if (literals != 0) {
            std::memcpy(dst + w, in, literals);
        }
        in += literals;
        w += literals;
        if (end) return w;
        if (length == 0) continue;
        if (distance > w) return Error::BadReference;
        if (length > cap - w) return Error::SizeMismatch;
        std::uint8_t* to = dst + w;
        const std::uint8_t* from = to - distance;
        if (distance >= 8 && cap - w >= length + 8) {
            // Eight bytes at a time; a step may run past the copy's end, into bytes written later.
            for (std::size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else if (distance >= length) {
            std::memcpy(to, from, length);
        } else {
            // Overlapping copies repeat the last `distance` bytes, one byte after another.
            for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
        }
        w += length;
    }
}

}  // namespace formats

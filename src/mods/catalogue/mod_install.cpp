#include "mods/catalogue/mod_install.h"

#include <fcntl.h>
#include <pthread.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"
#include "formats/files.h"
#include "formats/names.h"
#include "mods/catalogue/mods_index.h"
#include "mods/folder_entries.h"

namespace mods {

namespace {

constexpr std::size_t name_capacity = 260;

Result<std::string> nameWith(std::string_view id, std::string_view suffix) {
    OBR_TRY(std::string name, hogFileName(id, name_capacity));
    if (name.size() + suffix.size() > name_capacity) return Error::NameTooLong;
    return name + std::string(suffix);
}

bool isPresentNonFolder(int folder, const std::string& name) {
    struct stat status {};
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(status.st_mode);
}

// An installed file moved aside under `.old` while the new one takes its name.
struct SetAside {
    int folder;
    std::string name;
    std::string old_name;
    bool moved = false;

    Result<void> moveAside() {
        if (!isPresentNonFolder(folder, name)) return {};
        if (renameat(folder, name.c_str(), folder, old_name.c_str()) != 0) return Error::CantWrite;
        moved = true;
        return {};
    }
    void putBack() {
        if (moved && renameat(folder, old_name.c_str(), folder, name.c_str()) == 0) moved = false;
    }
    void drop() {
        if (moved) unlinkat(folder, old_name.c_str(), 0);
        moved = false;
    }
};

// `size` bytes on 2 MiB bounds, asked to be backed by huge pages: where the memory of a virtual
// machine is mapped page by page, first touching fresh 4 KiB pages took longer than receiving
// them. Unmapped with munmap; null when there is no memory.
std::uint8_t* mapRing(std::size_t size) {
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    void* mapped = mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto* base = static_cast<std::uint8_t*>(mapped);
    const std::size_t before = (huge_page - reinterpret_cast<std::uintptr_t>(base) % huge_page) % huge_page;
    if (before > 0) munmap(base, before);
    if (before < huge_page) munmap(base + before + size, huge_page - before);
    madvise(base + before, size, MADV_HUGEPAGE);
    return base + before;
}

}  // namespace

struct HashingFileWriter::Pipeline {
    static constexpr std::size_t chunk_size = std::size_t{1} << 20;
    static constexpr std::uint64_t chunk_count = 4;
    static constexpr std::size_t ring_size = chunk_size * chunk_count;

    int fd = -1;
    EVP_MD_CTX* hash = nullptr;
    std::uint8_t* ring = nullptr;  // the chunks, one after the other
    std::size_t filling = 0;  // bytes in the chunk being filled, the one after the `handed` ones
    bool settled = false;     // the threads are joined
    std::optional<Digest> digest;

    std::mutex mutex;
    std::condition_variable changed;
    std::array<std::size_t, chunk_count> sizes{};  // of the handed chunks, by place in the ring
    std::uint64_t handed = 0;                      // chunks given to the threads so far
    std::uint64_t hashed = 0;
    std::uint64_t written = 0;
    bool closing = false;    // no chunk follows the handed ones
    bool abandoned = false;  // the writer goes: the threads stop without finishing
    std::atomic<bool> failed{false};  // a file write failed; the writing thread only counts chunks on
    std::thread hasher;
    std::thread file_writer;

    ~Pipeline() {
        {
            std::lock_guard lock(mutex);
            abandoned = true;
        }
        changed.notify_all();
        join();
        if (fd >= 0) close(fd);
        if (ring) munmap(ring, ring_size);
        EVP_MD_CTX_free(hash);
    }

    std::uint8_t* chunk(std::size_t place) const { return ring + place * chunk_size; }

    void join() {
        if (hasher.joinable()) hasher.join();
        if (file_writer.joinable()) file_writer.join();
    }

    // Runs `work` on each handed chunk in order, counting them in `done`, until the writer closes.
    template <typename Work>
    void serve(std::uint64_t& done, Work work) {
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done < handed || closing || abandoned; });
            if (abandoned || done == handed) return;
            const std::size_t place = static_cast<std::size_t>(done % chunk_count);
            const std::size_t size = sizes[place];
            lock.unlock();
            work(chunk(place), size);
            lock.lock();
            ++done;
            lock.unlock();
            changed.notify_all();
        }
    }

    void hashChunks() {
        serve(hashed, [&](const std::uint8_t* bytes, std::size_t size) { EVP_DigestUpdate(hash, bytes, size); });
    }

    void writeChunks() {
        serve(written, [&](const std::uint8_t* bytes, std::size_t size) {
            if (failed.load(std::memory_order_relaxed)) return;
            while (size > 0) {
                const ssize_t wrote = ::write(fd, bytes, size);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) return failed.store(true, std::memory_order_relaxed);
                bytes += wrote;
                size -= static_cast<std::size_t>(wrote);
            }
        });
    }

    // Gives the chunk being filled to the threads.
    void hand() {
        {
            std::lock_guard lock(mutex);
            sizes[static_cast<std::size_t>(handed % chunk_count)] = filling;
            ++handed;
        }
        changed.notify_all();
        filling = 0;
    }

    // Waits until the chunk after the handed ones is hashed and written, so it can be filled.
    void waitForRoom() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return handed - std::min(hashed, written) < chunk_count; });
    }

    // Hands what is held and waits for both threads to end.
    void settle() {
        if (settled) return;
        if (filling > 0) hand();
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        join();
        settled = true;
    }
};

Result<std::unique_ptr<HashingFileWriter>> HashingFileWriter::create(int folder, std::string_view name) {
    std::unique_ptr<HashingFileWriter> writer(new (std::nothrow) HashingFileWriter);
    if (!writer) return Error::OutOfMemory;
    writer->pipeline_.reset(new (std::nothrow) Pipeline);
    if (!writer->pipeline_) return Error::OutOfMemory;
    Pipeline& pipeline = *writer->pipeline_;
    pipeline.hash = EVP_MD_CTX_new();
    if (!pipeline.hash || EVP_DigestInit_ex(pipeline.hash, EVP_sha256(), nullptr) != 1) return Error::OutOfMemory;
    pipeline.ring = mapRing(Pipeline::ring_size);
    if (!pipeline.ring) return Error::OutOfMemory;
    const std::string path(name);
    pipeline.fd = openat(folder, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (pipeline.fd < 0) return Error::CantWrite;
    try {
        pipeline.hasher = std::thread([&pipeline] {
            pthread_setname_np(pthread_self(), "obr hash");
            pipeline.hashChunks();
        });
        pipeline.file_writer = std::thread([&pipeline] {
            pthread_setname_np(pthread_self(), "obr file write");
            pipeline.writeChunks();
        });
    } catch (const std::system_error&) {
        return Error::Unexpected;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return writer;
}

HashingFileWriter::~HashingFileWriter() = default;

Result<void> HashingFileWriter::write(core::ByteSpan bytes) {
    Pipeline& pipeline = *pipeline_;
    if (pipeline.settled || pipeline.fd < 0 || pipeline.failed.load(std::memory_order_relaxed))
        return Error::WriteFailed;
    while (!bytes.empty()) {
        if (pipeline.filling == 0) {
            pipeline.waitForRoom();
            if (pipeline.failed.load(std::memory_order_relaxed)) return Error::WriteFailed;
        }
        const std::size_t take = std::min(Pipeline::chunk_size - pipeline.filling, bytes.size());
        std::uint8_t* chunk = pipeline.chunk(static_cast<std::size_t>(pipeline.handed % Pipeline::chunk_count));
        std::memcpy(chunk + pipeline.filling, bytes.data(), take);
        pipeline.filling += take;
        bytes = bytes.subspan(take);
        if (pipeline.filling == Pipeline::chunk_size) pipeline.hand();
    }
    return {};
}

Result<void> HashingFileWriter::finish() {
    Pipeline& pipeline = *pipeline_;
    if (pipeline.failed.load(std::memory_order_relaxed)) pipeline.filling = 0;  // nothing more reaches the file
    pipeline.settle();
    const int fd = pipeline.fd;
    pipeline.fd = -1;
    const bool closed = fd >= 0 && close(fd) == 0;
    if (pipeline.failed.load(std::memory_order_relaxed) || !closed) return Error::CantWrite;
    return {};
}

Digest HashingFileWriter::digest() {
    Pipeline& pipeline = *pipeline_;
    pipeline.settle();
    if (!pipeline.digest) {
        Digest digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(pipeline.hash, digest.data(), &length);
        pipeline.digest = digest;
    }
    return *pipeline.digest;
}

Result<formats::Folder> openModsFolder(const formats::Folder& game_folder) {
    auto entries = listFolderKinds(game_folder);
    if (!entries) return Error::CantWrite;
    for (const FolderEntryKind& entry : *entries) {
        if (!formats::equalsIgnoringAsciiCase(entry.name, "mods")) continue;
        auto folder = game_folder.openFolder(entry.name);
        if (!folder) return Error::CantWrite;
        return folder;
    }
    if (!core::createFolders(game_folder.handle(), "mods")) return Error::CantWrite;
    auto folder = game_folder.openFolder("mods");
    if (!folder) return Error::CantWrite;
    return folder;
}

void removeDownloadTemporaries(int mods_folder, std::string_view id) {
    for (std::string_view suffix : {".part", ".sha256.part"}) {
        if (auto name = nameWith(id, suffix)) unlinkat(mods_folder, name->c_str(), 0);
    }
}

Result<void> writeChecksumLine(int mods_folder, std::string_view file_name, std::string_view archive_name,
                               const Digest& digest) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string line;
    line.reserve(64 + 2 + archive_name.size() + 1);
    for (std::uint8_t byte : digest) {
        line += hex[byte >> 4];
        line += hex[byte & 15];
    }
    line += "  ";
    line += archive_name;
    line += '\n';
    return core::writeFileAtomically(mods_folder, file_name, core::asBytes(line));
}

Result<void> installDownloadedArchive(int mods_folder, std::string_view id, const Digest& actual,
                                      const Digest& expected) {
    auto fail = [&](Error error) -> Result<void> {
        removeDownloadTemporaries(mods_folder, id);
        return error;
    };
    if (actual != expected) return fail(Error::ChecksumMismatch);
    auto archive = nameWith(id, "");
    auto part = nameWith(id, ".part");
    auto checksum = nameWith(id, ".sha256");
    auto checksum_part = nameWith(id, ".sha256.part");
    auto archive_old = nameWith(id, ".old");
    auto checksum_old = nameWith(id, ".sha256.old");
    for (const auto* name : {&archive, &part, &checksum, &checksum_part, &archive_old, &checksum_old}) {
        if (!*name) return fail(name->error());
    }
    if (!writeChecksumLine(mods_folder, *checksum_part, *archive, expected)) return fail(Error::CantWrite);

    SetAside earlier_archive{mods_folder, *archive, *archive_old};
    SetAside earlier_checksum{mods_folder, *checksum, *checksum_old};
    auto putBack = [&](Error error) {
        earlier_archive.putBack();
        earlier_checksum.putBack();
        return fail(error);
    };
    if (!earlier_archive.moveAside() || !earlier_checksum.moveAside()) return putBack(Error::CantWrite);
    if (renameat(mods_folder, part->c_str(), mods_folder, archive->c_str()) != 0) return putBack(Error::CantWrite);
    if (renameat(mods_folder, checksum_part->c_str(), mods_folder, checksum->c_str()) != 0) {
        const Error error = core::fileError(errno, Error::RenameFailed);
        core::logMessage(core::LogLevel::warning, "catalogue",
                         fmt::format("{} can't be given its checksum file, so it is removed again: {}",
                                     escapedText(*archive), errorName(error)));
        unlinkat(mods_folder, archive->c_str(), 0);
        return putBack(Error::CantWrite);
    }
    earlier_archive.drop();
    earlier_checksum.drop();
    return {};
}

}  // namespace mods

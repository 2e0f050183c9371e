#include "mods/catalogue/mod_install.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"
#include "formats/files.h"
#include "formats/names.h"
#include "mods/catalogue/mods_index.h"
#include "mods/folder_entries.h"

namespace mods {

namespace {

constexpr std::size_t writer_buffer = 65536;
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

}  // namespace

struct HashingFileWriter::Hash {
    EVP_MD_CTX* context = nullptr;
    ~Hash() { EVP_MD_CTX_free(context); }
};

Result<std::unique_ptr<HashingFileWriter>> HashingFileWriter::create(int folder, std::string_view name) {
    std::unique_ptr<HashingFileWriter> writer(new (std::nothrow) HashingFileWriter);
    if (!writer) return Error::OutOfMemory;
    writer->hash_.reset(new (std::nothrow) Hash);
    if (!writer->hash_) return Error::OutOfMemory;
    writer->hash_->context = EVP_MD_CTX_new();
    if (!writer->hash_->context || EVP_DigestInit_ex(writer->hash_->context, EVP_sha256(), nullptr) != 1)
        return Error::OutOfMemory;
    try {
        writer->buffer_.reserve(writer_buffer);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    const std::string path(name);
    writer->fd_ = openat(folder, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (writer->fd_ < 0) return Error::CantWrite;
    return writer;
}

HashingFileWriter::~HashingFileWriter() {
    if (fd_ >= 0) close(fd_);
}

Result<void> HashingFileWriter::drain() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            failed_ = true;
            return Error::WriteFailed;
        }
        done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
    return {};
}

Result<void> HashingFileWriter::write(core::ByteSpan bytes) {
    if (failed_ || fd_ < 0) return Error::WriteFailed;
    EVP_DigestUpdate(hash_->context, bytes.data(), bytes.size());
    while (!bytes.empty()) {
        const std::size_t room = writer_buffer - buffer_.size();
        const std::size_t take = std::min(room, bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (buffer_.size() == writer_buffer) OBR_TRY_VOID(drain());
    }
    return {};
}

Result<void> HashingFileWriter::finish() {
    const bool drained = !failed_ && fd_ >= 0 && drain();
    const int fd = fd_;
    fd_ = -1;
    const bool closed = fd >= 0 && close(fd) == 0;
    if (!drained || !closed) return Error::CantWrite;
    return {};
}

Digest HashingFileWriter::digest() {
    Digest digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash_->context, digest.data(), &length);
    return digest;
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

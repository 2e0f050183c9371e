// The file side of a mod download: the hashing file writer that the archive streams through,
// and the steps that give a checked archive its place in the mods folder with its checksum
// file. An installed pair is the player's: it is set aside while the new pair takes its names
// and comes back when either rename fails.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"
#include "mods/catalogue/web_request.h"

namespace formats {
class Folder;
}

namespace mods {

using Digest = std::array<std::uint8_t, 32>;

// Writes to a file while feeding every byte into a SHA-256. The bytes are copied into a ring of
// four 1 MiB chunks; a full chunk goes to two threads of the writer's own, one hashing and one
// writing, so that both overlap the transfer that feeds the writer. A full ring makes `write`
// wait, so the memory stays capped. A failed file write shows at the next `write` or at `finish`.
class HashingFileWriter {
public:
    // Creates (or empties) `name` in `folder`. Errors: CantWrite, OutOfMemory, Unexpected (no
    // thread).
    static Result<std::unique_ptr<HashingFileWriter>> create(int folder, std::string_view name);
    // Stops the threads (a chunk under way is finished first), joins them and closes the file.
    ~HashingFileWriter();
    HashingFileWriter(const HashingFileWriter&) = delete;
    HashingFileWriter& operator=(const HashingFileWriter&) = delete;

    // Errors: WriteFailed; after one the writer only closes.
    Result<void> write(core::ByteSpan bytes);
    // Writes what is held, waits for both threads and closes the file. Errors: CantWrite.
    Result<void> finish();
    // The SHA-256 of every byte given to `write`, in order; it waits for the hashing first.
    Digest digest();

private:
    HashingFileWriter() = default;

    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
};

// The writer as a body stream's destination: the download's, and its benchmark's.
class HashingBodySink final : public BodyWriter {
public:
    explicit HashingBodySink(HashingFileWriter& file) : file_(file) {}
    bool write(std::span<const std::uint8_t> piece) override { return file_.write(piece).ok(); }

private:
    HashingFileWriter& file_;
};

// The mods folder of the game folder: its entry named "mods" in any case, made when there is
// none. Errors: CantWrite.
Result<formats::Folder> openModsFolder(const formats::Folder& game_folder);

// <id>.hog.part and <id>.hog.sha256.part removed from `mods_folder`, failures ignored.
void removeDownloadTemporaries(int mods_folder, std::string_view id);

// Steps after a body passed its size: the digest checked against `expected`, the checksum file
// written, the earlier pair set aside, <id>.hog.part and the checksum file renamed into place,
// the earlier pair then deleted, or put back when a rename failed. Errors: ChecksumMismatch,
// NameTooLong, CantWrite; the temporaries are gone after each.
Result<void> installDownloadedArchive(int mods_folder, std::string_view id, const Digest& actual,
                                      const Digest& expected);

// The checksum line of `archive_name` ("<64 lowercase hex digits>  <name>\n") as the whole file
// `file_name` of `mods_folder`. Errors: those of the write.
Result<void> writeChecksumLine(int mods_folder, std::string_view file_name, std::string_view archive_name,
                               const Digest& digest);

}  // namespace mods

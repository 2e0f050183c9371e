// The tool's file access: whole-file reads with the 256 MiB cap, folders created with their
// parents, and output files written whole or not at all (a temporary file beside the target,
// renamed over it once complete).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

inline constexpr std::uint64_t input_file_cap = 256ull << 20;

// Reads a whole file; one of 256 MiB or more is StreamTooLong.
Result<core::Bytes> readInputFile(const std::string& path);
// Reads a whole file; one longer than `limit` bytes is StreamTooLong.
Result<core::Bytes> readFileUpTo(const std::string& path, std::uint64_t limit);

// Creates a folder and its missing parents; an existing folder is fine.
Result<void> createFolders(const std::string& path);

// `folder` joined with a relative `name` by "/".
std::string joinPath(std::string_view folder, std::string_view name);

// Whether a name taken from inside an input file may name a file of its own in an output
// folder: not empty, not "." or "..", no path separator, drive colon or control character.
bool isPlainFileName(std::string_view name);

// The error for the current errno of a failed file call.
Error errorFromErrno(int err);

// A file being written: its bytes go to a temporary file beside `path`, which replaces `path`
// on commit(). Dropped without commit, the temporary file is removed and `path` is untouched.
class OutputFile {
public:
    static Result<OutputFile> create(const std::string& path);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    ~OutputFile();

    Result<void> write(core::ByteSpan bytes);
    Result<void> write(std::string_view text) { return write(core::asBytes(text)); }
    Result<void> commit();

private:
    OutputFile() = default;
    Result<void> drain();
    void discard();

    int fd_ = -1;
    std::string path_;
    std::string temp_path_;
    std::vector<std::uint8_t> buffer_;
};

// Writes a whole file at once through OutputFile.
Result<void> writeWholeFile(const std::string& path, core::ByteSpan bytes);

}  // namespace tool

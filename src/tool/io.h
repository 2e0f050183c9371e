// The tool's file access, on core's file I/O: whole-file reads with the 256 MiB cap, paths joined
// the tool's way and the plain files of a folder. Outputs are written whole or not at all through
// core::AtomicFile and core::writeFileAtomically.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/file_io.h"
#include "core/result.h"

namespace tool {

inline constexpr std::uint64_t input_file_cap = 256ull << 20;

// Reads a whole file; one of 256 MiB or more is StreamTooLong.
Result<core::Bytes> readInputFile(const std::string& path);

// Makes the folder a command extracts into, with its parents. An empty name is BadPathName:
// joined with the members' names it would write into the current folder.
Result<void> createOutputFolder(std::string_view folder);

// `folder` joined with a relative `name` by "/".
std::string joinPath(std::string_view folder, std::string_view name);

// The names of the regular files directly in `folder` (symbolic links left out), in the order the
// file system lists them. With `links`, the names of the symbolic links left out go there.
Result<std::vector<std::string>> listFileNames(std::string_view folder, std::vector<std::string>* links = nullptr);

}  // namespace tool

// The whole-file read and the case-insensitive lookup for readers that name their folder by path
// rather than by an open Folder; both go through the shared routines of files.h.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace formats::detail {

// Reads the whole file `path` of `folder`; a file of `cap` bytes or more is StreamTooLong.
Result<core::Bytes> readWholeFile(const std::filesystem::path& folder, std::string_view path, std::uint64_t cap);

// The path as `folder` spells it, each component matched folding A-Z only; at most 260 bytes.
std::optional<std::string> findPathIgnoringCase(const std::filesystem::path& folder, std::string_view path);

}  // namespace formats::detail

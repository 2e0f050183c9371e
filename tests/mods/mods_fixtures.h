// Test helpers for the mods: game folders to lay mods out in (the shared temporary folder, with
// archives built by the formats' fixture builder), checksum files, and the log's lines.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../formats/fixtures.h"
#include "core/bytes.h"
#include "mods/mod_sources.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace modtest {

namespace fs = std::filesystem;
using core::Bytes;
using fixtures::HogMember;
using test_support::LogCapture;
using test_support::TempFolder;

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline std::string hex(const mods::Sha256Digest& d) {
    std::string out;
    for (std::uint8_t b : d) out += fmt::format("{:02x}", b);
    return out;
}

// The SHA-256 of a file, in the hexadecimal that sha256sum writes.
inline std::string sha256Of(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    auto digest = mods::hashFile(fd);
    ::close(fd);
    return digest ? hex(*digest) : std::string();
}

}  // namespace modtest

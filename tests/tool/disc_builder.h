// Hand-built disc images for the tests: a small ISO 9660 volume (optionally with a Joliet
// tree), an XDVDFS volume, their sectors stored cooked, raw or Mode 2, and a CDI wrapper.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tool_test {

struct DiscNode {
    std::string name;  // as stored (ISO file names may carry ";1")
    bool is_dir = false;
    core::Bytes data;
    std::vector<DiscNode> children;
    bool form2 = false;  // the file's sectors are Mode 2 Form 2 (raw and mode2 layouts)
};

using Block = std::vector<std::uint8_t>;  // 2048 bytes

struct BuiltDisc {
    std::vector<Block> blocks;
    std::vector<bool> form2;  // per block
};

// ISO 9660 with the tree under a root; `joliet` adds a supplementary descriptor whose tree
// stores the same names in UCS-2.
BuiltDisc buildIso(const DiscNode& root, bool joliet = false, const std::string& volume_id = "ORVESSA");
// XDVDFS: each directory's records in a balanced tree by name order as given.
BuiltDisc buildXdvdfs(const DiscNode& root);

core::Bytes cookedImage(const BuiltDisc& disc);
core::Bytes rawImage(const BuiltDisc& disc, bool mode2_form1 = false);
core::Bytes mode2Image(const BuiltDisc& disc);

// A one-session or multi-session CDI image: each track is (mode, sector size code, sectors).
struct CdiTrackSpec {
    std::uint32_t mode;
    std::uint32_t size_code;  // 0: 2048, 1: 2336, 2: 2352
    std::uint32_t start;
    std::uint32_t pregap;
    core::Bytes sectors;      // length × sector size bytes
};
core::Bytes cdiImage(const std::vector<std::vector<CdiTrackSpec>>& sessions, std::uint32_t version = 0x80000005);

// The records of a directory block, for tests that need to damage one.
void putU32Both(core::Bytes& b, std::size_t at, std::uint32_t v);

}  // namespace tool_test

// Sound banks (.fat, version "2.00"): numbered RIFF/WAVE images with priorities in one file.
// The one reader of the bank's directory, shared by the engine's banks, the mods' sounds merged
// into them and qvtool's fat group.
#pragma once
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

struct SoundBankEntry {
    std::uint32_t offset = 0;  // from the start of the file
    std::uint32_t length = 0;
    std::int32_t priority = 0;
};

struct SoundBankDirectory {
    core::ByteSpan data;  // the whole image
    std::vector<SoundBankEntry> entries;
};

// NotABank: under 8 bytes or no "2.00"; Truncated: the directory runs past the end; BadEntry:
// the first entry whose sound runs past the end.
Result<SoundBankDirectory> parseSoundBank(core::ByteSpan image);

// Sound n's WAVE image; empty when n is not in the directory.
core::ByteSpan soundBankSound(const SoundBankDirectory& bank, std::size_t n);

}  // namespace formats

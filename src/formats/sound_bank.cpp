#include "formats/sound_bank.h"

#include <new>

namespace formats {

Result<SoundBankDirectory> parseSoundBank(core::ByteSpan image) try {
    if (image.size() < 8 || core::asText(image.first(4)) != "2.00") return Error::NotABank;
    const std::uint32_t count = *core::readU32le(image, 4);
    if (count > (image.size() - 8) / 12) return Error::Truncated;
    SoundBankDirectory bank;
    bank.data = image;
    bank.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 8 + std::size_t{i} * 12;
        const SoundBankEntry e{*core::readU32le(image, at), *core::readU32le(image, at + 4),
                               static_cast<std::int32_t>(*core::readU32le(image, at + 8))};
        if (std::uint64_t{e.offset} + e.length > image.size()) return Error::BadEntry;
        bank.entries.push_back(e);
    }
    return bank;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

core::ByteSpan soundBankSound(const SoundBankDirectory& bank, std::size_t n) {
    if (n >= bank.entries.size()) return {};
    const SoundBankEntry& e = bank.entries[n];
    return bank.data.subspan(e.offset, e.length);
}

}  // namespace formats

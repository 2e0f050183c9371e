#include "formats/wave.h"

#include <algorithm>
#include <optional>

namespace formats {

Result<WaveInfo> parseWave(core::ByteSpan image) {
    if (image.size() < 12 || core::asText(image.first(4)) != "RIFF" || core::asText(image.subspan(8, 4)) != "WAVE")
        return Error::NotAWave;
    WaveInfo info;
    bool have_format = false, have_data = false;
    std::optional<std::uint32_t> fact;
    std::size_t pos = 12;
    while (image.size() - pos >= 8) {
        const std::string_view id = core::asText(image.subspan(pos, 4));
        const std::uint32_t size = *core::readU32le(image, pos + 4);
        const std::size_t start = pos + 8;
        const std::size_t available = std::min<std::size_t>(size, image.size() - start);
        core::ByteSpan body = image.subspan(start, available);
        if (id == "fmt " && !have_format && body.size() >= 16) {
            have_format = true;
            info.format_tag = *core::readU16le(body, 0);
            info.channels = *core::readU16le(body, 2);
            info.sample_rate = *core::readU32le(body, 4);
            info.block_align = *core::readU16le(body, 12);
            info.bits_per_sample = *core::readU16le(body, 14);
            if (body.size() >= 20 && *core::readU16le(body, 16) >= 2) info.samples_per_block = *core::readU16le(body, 18);
        } else if (id == "fact" && !fact && body.size() >= 4) {
            fact = *core::readU32le(body, 0);
        } else if (id == "data" && !have_data) {
            have_data = true;
            info.data = body;
        }
        const std::uint64_t next = static_cast<std::uint64_t>(start) + size + (size & 1);
        if (next >= image.size()) break;
        pos = static_cast<std::size_t>(next);
    }
    if (!have_format) return Error::NotAWave;
    if (fact) {
        info.samples = *fact;
        info.samples_known = true;
    } else if (info.format_tag == 1 && info.block_align != 0) {
        info.samples = static_cast<std::uint32_t>(info.data.size() / info.block_align);
        info.samples_known = true;
    }
    return info;
}

}  // namespace formats

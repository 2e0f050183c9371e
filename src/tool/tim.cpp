#include "tool/tim.h"

#include <array>

#include "formats/png.h"
#include "tool/commands.h"
#include "tool/io.h"

namespace tool {
namespace {

constexpr std::uint8_t expand5(std::uint32_t v) { return static_cast<std::uint8_t>((v * 4312815u + 253695u) >> 19); }

void putColour(std::uint8_t* out, std::uint16_t c) {
    out[0] = expand5(c & 0x1f);
    out[1] = expand5((c >> 5) & 0x1f);
    out[2] = expand5((c >> 10) & 0x1f);
    out[3] = c == 0 ? 0 : 255;
}

struct BlockHeader {
    std::uint32_t length;
    std::uint16_t width;
    std::uint16_t height;
};

// A block header at `offset`, its length checked against the bytes that remain.
Result<BlockHeader> readBlock(core::ByteSpan bytes, std::size_t offset) {
    std::size_t remaining = bytes.size() - offset;
    if (remaining < 12) return Error::Truncated;
    BlockHeader h{*core::readU32le(bytes, offset), *core::readU16le(bytes, offset + 8), *core::readU16le(bytes, offset + 10)};
    if (h.length < 12 || h.length > remaining) return Error::Truncated;
    return h;
}

}  // namespace

std::string_view timModeName(std::uint8_t mode) {
    static constexpr std::array<std::string_view, 4> names = {"indexed4", "indexed8", "direct15", "direct24"};
    return mode < names.size() ? names[mode] : "mixed";
}

Result<TimPicture> readTim(core::ByteSpan bytes) {
    if (bytes.size() < 8 || bytes[0] != 0x10 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) return Error::NotATim;
    const std::uint32_t flags = *core::readU32le(bytes, 4);
    const std::uint8_t mode = flags & 7;
    TimPicture pic;
    std::size_t offset = 8;
    if (flags & 8) {
        OBR_TRY(BlockHeader clut, readBlock(bytes, offset));
        pic.colours = clut.width;
        if (clut.length - 12 < static_cast<std::uint64_t>(pic.colours) * 2) return Error::Truncated;
        pic.palette = bytes.subspan(offset + 12, static_cast<std::size_t>(pic.colours) * 2);
        offset += clut.length;
    }
    if ((mode == 0 && pic.colours < 16) || (mode == 1 && pic.colours < 256)) return Error::ShortPalette;
    OBR_TRY(BlockHeader image, readBlock(bytes, offset));
    if (mode >= 4) return Error::UnsupportedDepth;
    const std::uint32_t w = image.width;
    switch (mode) {
    case 0: pic.width = w * 4; break;
    case 1: pic.width = w * 2; break;
    case 2: pic.width = w; break;
    default: pic.width = w * 2 / 3; break;
    }
    pic.height = image.height;
    pic.mode = mode;
    const std::uint64_t data = static_cast<std::uint64_t>(w) * image.height * 2;
    if (image.length - 12 < data) return Error::Truncated;
    pic.pixels = bytes.subspan(offset + 12, static_cast<std::size_t>(data));
    return pic;
}

core::Bytes timToRgba(const TimPicture& pic) {
    if (pic.width == 0 || pic.height == 0) return {};
    core::Bytes rgba(static_cast<std::size_t>(pic.width) * pic.height * 4);
    const std::size_t stride = pic.pixels.size() / pic.height;
    auto paletteColour = [&](std::uint32_t index) {
        return static_cast<std::uint16_t>(pic.palette[index * 2] | (pic.palette[index * 2 + 1] << 8));
    };
    for (std::uint32_t y = 0; y < pic.height; ++y) {
        const std::uint8_t* row = pic.pixels.data() + y * stride;
        std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * pic.width * 4;
        for (std::uint32_t x = 0; x < pic.width; ++x, out += 4) {
            switch (pic.mode) {
            case 0: putColour(out, paletteColour((row[x / 2] >> ((x & 1) * 4)) & 0xf)); break;
            case 1: putColour(out, paletteColour(row[x])); break;
            case 2: putColour(out, static_cast<std::uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8))); break;
            default:
                out[0] = row[x * 3];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3 + 2];
                out[3] = 255;
                break;
            }
        }
    }
    return rgba;
}

Result<void> runTimCommand(const TimCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes bytes, readInputFile(std::string(c.picture)));
    OBR_TRY(TimPicture pic, readTim(bytes));
    if (c.sub == TimCommand::Sub::info) {
        ctx.out.print("{}x{} pixels, {}, {} colours in the first palette\n", pic.width, pic.height, timModeName(pic.mode),
                      pic.colours);
        return ctx.out.status();
    }
    // A picture of no pixels makes no PNG: DimensionsInvalid, and no file is created.
    OBR_TRY(core::Bytes png, formats::encodePng(pic.width, pic.height, timToRgba(pic)));
    return core::writeFileAtomically(c.out, png);
}

}  // namespace tool

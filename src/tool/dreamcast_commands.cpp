// The console edition's text tables (GTEXT.DAT, ITEXT.DAT) and its texture cache
// (DREAMCACHEHW.DAT: square 16-bit textures, plain or vector-quantised, with or without
// mipmaps, index bytes in twiddled order).
#include <algorithm>

#include <fmt/format.h>

#include "formats/png.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

Result<void> listTextTable(core::ByteSpan file, const ToolContext& ctx) {
    if (file.size() < 8) return Error::NotATable;
    const std::uint32_t first = *core::readU32le(file, 4);
    if (first > file.size() || first < 8 || first % 4 != 0) return Error::NotATable;
    const std::size_t count = (first - 4) / 4;
    std::vector<std::uint32_t> offsets(count);
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] = *core::readU32le(file, 4 + i * 4);
        if (offsets[i] < first || offsets[i] >= file.size()) return Error::NotATable;
    }
    for (std::size_t i = 0; i < count; ++i) {
        core::ByteSpan rest = file.subspan(offsets[i]);
        auto nul = std::find(rest.begin(), rest.end(), 0);
        std::string_view text = nul == rest.end() ? std::string_view() : core::asText(rest.first(static_cast<std::size_t>(nul - rest.begin())));
        ctx.out.print("{:>5}  {}\n", i, text);
        OBR_TRY_VOID(ctx.out.status());
    }
    return {};
}

constexpr std::size_t entry_size = 92;
constexpr std::uint16_t flag_mipmaps = 1u << 0, flag_vq = 1u << 1, flag_rgb565 = 1u << 3, flag_argb4444 = 1u << 4,
                        flag_argb1555 = 1u << 5;

struct Channel {
    std::uint32_t mask;
    std::uint16_t shift;
    std::uint16_t loss;
};

struct ConsoleTexture {
    std::string_view name;
    std::uint16_t flags;
    std::uint16_t width;
    std::uint16_t height;
    Channel channels[4];  // red, green, blue, alpha
    std::uint32_t data_offset;
};

struct ConsoleCache {
    std::vector<ConsoleTexture> textures;
};

Result<ConsoleCache> readConsoleCache(core::ByteSpan file) {
    if (file.size() < 12) return Error::NotACache;
    const std::uint32_t version = *core::readU32le(file, 0);
    const std::uint32_t count = *core::readU32le(file, 4);
    if (version != 102 || count > 1000) return Error::NotACache;
    if ((file.size() - 12) / entry_size < count) return Error::Truncated;
    ConsoleCache cache;
    for (std::uint32_t i = 0; i < count; ++i) {
        core::ByteSpan e = file.subspan(12 + static_cast<std::size_t>(i) * entry_size, entry_size);
        ConsoleTexture t{};
        std::string_view field = core::asText(e.first(32));
        t.name = field.substr(0, field.find('\0'));
        t.flags = *core::readU16le(e, 36);
        t.width = *core::readU16le(e, 40);
        t.height = *core::readU16le(e, 42);
        for (int c = 0; c < 4; ++c) {
            const std::size_t at = 44 + static_cast<std::size_t>(c) * 8;
            t.channels[c] = Channel{*core::readU32le(e, at), *core::readU16le(e, at + 4), *core::readU16le(e, at + 6)};
        }
        t.data_offset = *core::readU32le(e, 80);
        cache.textures.push_back(t);
    }
    return cache;
}

void listConsoleTextures(const ConsoleCache& cache, const ToolContext& ctx) {
    ctx.out.put("   #  name                              size  kind\n");
    for (std::size_t i = 0; i < cache.textures.size(); ++i) {
        const ConsoleTexture& t = cache.textures[i];
        std::string kind = (t.flags & flag_vq) ? "VQ" : "plain";
        if (t.flags & flag_mipmaps) kind += ", mipmaps";
        if (t.flags & flag_rgb565) kind += ", RGB 565";
        if (t.flags & flag_argb4444) kind += ", ARGB 4444";
        if (t.flags & flag_argb1555) kind += ", ARGB 1555";
        ctx.out.print("{:>4}  {:<32}  {:>4}  {}\n", i, t.name, t.width, kind);
    }
}

// Bytes the texture's data take, by the layout of its kind.
std::uint64_t bytesNeeded(const ConsoleTexture& t) {
    const std::uint64_t w = t.width;
    const bool vq = t.flags & flag_vq, mip = t.flags & flag_mipmaps;
    std::uint64_t levels = 0;
    for (std::uint64_t s = 2; s <= w; s *= 2) levels += vq ? s * s / 4 : 2 * s * s;
    if (vq) return mip ? 2049 + levels : 2048 + w * w / 4;
    return mip ? 8 + levels : 2 * w * w;
}

// Bit i of by to bit 2i, bit i of bx to bit 2i + 1.
std::uint32_t twiddle(std::uint32_t bx, std::uint32_t by) {
    std::uint32_t t = 0;
    for (int i = 0; i < 16; ++i) {
        t |= ((by >> i) & 1u) << (2 * i);
        t |= ((bx >> i) & 1u) << (2 * i + 1);
    }
    return t;
}

Result<std::vector<std::uint16_t>> decodeLevel0(const ConsoleTexture& t, core::ByteSpan data) {
    const std::uint32_t w = t.width;
    const bool vq = t.flags & flag_vq;
    if (w == 0 || (w & (w - 1)) != 0 || (vq && w == 1)) return Error::BadSize;
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(w) * w);
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)); };
    if (!vq) {
        const std::size_t start = data.size() - 2ull * w * w;
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = u16(start + i * 2);
        return pixels;
    }
    const std::size_t indices = data.size() - static_cast<std::size_t>(w) * w / 4;
    for (std::uint32_t by = 0; by < w / 2; ++by) {
        for (std::uint32_t bx = 0; bx < w / 2; ++bx) {
            const std::size_t code = data[indices + twiddle(bx, by)] * 8u;
            const std::uint32_t x = 2 * bx, y = 2 * by;
            pixels[y * w + x] = u16(code);
            pixels[(y + 1) * w + x] = u16(code + 2);
            pixels[y * w + x + 1] = u16(code + 4);
            pixels[(y + 1) * w + x + 1] = u16(code + 6);
        }
    }
    return pixels;
}

std::uint8_t channelValue(const Channel& c, std::uint16_t p, std::uint8_t absent) {
    if (c.mask == 0 || c.loss > 7) return absent;
    const std::uint32_t m = (1u << (8 - c.loss)) - 1;
    const std::uint32_t v = ((p & c.mask) >> (c.shift & 31)) * 255 + m / 2;
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v / m, 255));
}

Result<void> extractConsoleTextures(const ConsoleCache& cache, core::ByteSpan file, std::string_view out_dir,
                                    const ToolContext& ctx) {
    OBR_TRY_VOID(core::createFolders(std::string(out_dir)));
    OutputNameSet names;
    std::uint64_t written = 0;
    for (const ConsoleTexture& t : cache.textures) {
        if (!core::isPlainFileName(t.name)) {
            writeUnsafeNameSkip(ctx.out, t.name);
            continue;
        }
        const std::uint64_t needed = bytesNeeded(t);
        if (t.height != t.width) {
            ctx.out.print("skipping {}: {}\n", printableName(t.name), errorName(Error::BadSize));
            continue;
        }
        if (t.data_offset > file.size() || file.size() - t.data_offset < needed) {
            ctx.out.print("skipping {}: {}\n", printableName(t.name), errorName(Error::Truncated));
            continue;
        }
        OBR_TRY(std::vector<std::uint16_t> pixels, decodeLevel0(t, file.subspan(t.data_offset, static_cast<std::size_t>(needed))));
        core::Bytes rgba(pixels.size() * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            for (int c = 0; c < 4; ++c) rgba[i * 4 + c] = channelValue(t.channels[c], pixels[i], c == 3 ? 255 : 0);
        }
        const std::string name = claimOutputName(names, std::string(t.name) + ".png");
        OBR_TRY(core::Bytes png, formats::encodePng(t.width, t.width, rgba));
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(out_dir, name), png));
        ++written;
    }
    writeSampleReport(ctx.out, written, "texture", "textures", out_dir);
    if (names.suffixed != 0) {
        ctx.out.print("{} shared a name with an earlier one and got a ~N suffix\n", countNoun(names.suffixed, "texture", "textures"));
    }
    return ctx.out.status();
}

}  // namespace

Result<void> runDreamcastCommand(const DreamcastCommand& c, const ToolContext& ctx) {
    if (c.sub == DreamcastCommand::Sub::text) {
        OBR_TRY(core::Bytes table, readInputFile(std::string(c.table)));
        return listTextTable(table, ctx);
    }
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.cache)));
    OBR_TRY(ConsoleCache cache, readConsoleCache(file));
    if (c.sub == DreamcastCommand::Sub::textures) {
        listConsoleTextures(cache, ctx);
        return ctx.out.status();
    }
    return extractConsoleTextures(cache, file, c.out_dir, ctx);
}

}  // namespace tool

#include "engine/kelvane/kvtexture/picture_files.h"

#include <algorithm>
#include <new>

#include <fmt/format.h>
#include <zstd.h>

#include "core/log.h"
#include "engine/kelvane/kvtexture/texture_container.h"
#include "engine/kelvane/kvtexture/texture_formats.h"

namespace engine {
namespace {

constexpr std::string_view extensions[3] = {".ktx2", ".dds", ".png"};
constexpr std::uint32_t ktx2_zstandard = 2;

std::uint64_t u64At(core::ByteSpan b, std::size_t at) {
    return std::uint64_t{*core::readU32le(b, at)} | std::uint64_t{*core::readU32le(b, at + 4)} << 32;
}
void putU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void logCantInflate(std::string_view name, Error e) {
    core::logMessage(core::LogLevel::warning, "textures", fmt::format("{} can't be inflated: {}", name, errorName(e)));
}

struct ZstdContext {
    ZSTD_DCtx* ctx = ZSTD_createDCtx();
    ~ZstdContext() { ZSTD_freeDCtx(ctx); }
};

// The expanded image, or Corrupt / Unsupported for a file that doesn't expand to its index.
Result<core::Bytes> expandKtx2(core::ByteSpan file) {
    OBR_TRY(Ktx2Header header, readKtx2Header(file));
    std::uint64_t total = 80 + 24 * std::uint64_t{header.level_count};
    for (std::uint32_t i = 0; i < header.level_count; ++i) {
        const std::uint64_t size = mipLevelSize(header.format, header.width, header.height, i);
        if (u64At(file, 80 + 24 * std::size_t{i} + 16) != size) return Error::Corrupt;
        total += size;
    }
    if (total > picture_max_bytes) return Error::Unsupported;
    core::Bytes image;
    try {
        image.assign(static_cast<std::size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    std::copy(file.begin(), file.begin() + 44, image.begin());
    ZstdContext z;
    if (!z.ctx) return Error::OutOfMemory;
    ZSTD_DCtx_setParameter(z.ctx, ZSTD_d_windowLogMax, 23);  // windows up to 8 MiB
    std::size_t at = 80 + 24 * std::size_t{header.level_count};
    for (std::uint32_t i = 0; i < header.level_count; ++i) {
        const std::size_t entry = 80 + 24 * std::size_t{i};
        const std::uint64_t offset = u64At(file, entry), length = u64At(file, entry + 8);
        if (offset > file.size() || length > file.size() - offset) return Error::Corrupt;
        const std::size_t size = static_cast<std::size_t>(mipLevelSize(header.format, header.width, header.height, i));
        ZSTD_DCtx_reset(z.ctx, ZSTD_reset_session_only);
        const std::size_t written = ZSTD_decompressDCtx(z.ctx, image.data() + at, size, file.data() + offset,
                                                        static_cast<std::size_t>(length));
        if (ZSTD_isError(written) || written != size) return Error::Corrupt;
        putU64(&image[entry], at);
        putU64(&image[entry + 8], size);
        putU64(&image[entry + 16], size);
        at += size;
    }
    return image;
}

Result<TextureLevels> pictureRoad(const PictureFile& file, MipKind kind, std::uint32_t max_side) {
    OBR_TRY(std::optional<Picture> picture, decodeTexturePicture(file));
    if (!picture) return TextureLevels{};
    return buildMipChain(std::move(*picture), kind, max_side);
}

}  // namespace

std::string formatLeftOut(std::string_view what, std::string_view why) { return fmt::format("{} is left out: {}\n", what, why); }

void logTextureLeftOut(std::string_view what, std::string_view why) {
    core::logMessage(core::LogLevel::warning, "textures", fmt::format("{} is left out: {}", what, why));
}

Result<void> inflateKtx2(PictureFile& file) {
    const core::ByteSpan bytes = file.contents;
    if (bytes.size() < 80 || !std::equal(ktx2_identifier.begin(), ktx2_identifier.end(), bytes.begin())) {
        logCantInflate(file.name, Error::NotAKtx2);
        return {};
    }
    if (*core::readU32le(bytes, 44) != ktx2_zstandard) return {};
    auto image = expandKtx2(bytes);
    if (!image) {
        if (image.error() == Error::OutOfMemory) return Error::OutOfMemory;
        logCantInflate(file.name, image.error());
        return {};
    }
    file.contents = std::move(*image);
    return {};
}

Result<std::optional<PictureFile>> findPictureFile(const ModFileReader& reader, std::string_view base,
                                                   std::string_view suffix) {
    for (std::size_t k = 0; k < 3; ++k) {
        std::string name;
        try {
            name = fmt::format("{}{}{}", base, suffix, extensions[k]);
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        OBR_TRY(std::optional<core::Bytes> contents, reader(name));
        if (!contents) continue;
        PictureFile file{std::move(name), std::move(*contents), static_cast<PictureFileKind>(k)};
        if (file.kind == PictureFileKind::ktx2) OBR_TRY_VOID(inflateKtx2(file));
        return std::optional<PictureFile>(std::move(file));
    }
    return std::optional<PictureFile>();
}

Result<std::optional<Picture>> decodeTexturePicture(const PictureFile& file) {
    if (file.kind == PictureFileKind::png) {
        auto picture = decodeTexturePng(file.contents, false);
        if (!picture) {
            if (picture.error() == Error::OutOfMemory) return Error::OutOfMemory;
            logTextureLeftOut(file.name, errorName(picture.error()));
            return std::optional<Picture>();
        }
        return std::optional<Picture>(std::move(*picture));
    }
    auto container = readTextureContainer(file.kind == PictureFileKind::dds, file.contents);
    if (!container) {
        logTextureLeftOut(file.name, errorName(container.error()));
        return std::optional<Picture>();
    }
    if (container->format != TextureFormat::rgba8) {
        logTextureLeftOut(file.name, fmt::format("it is compressed in {}", textureFormatName(container->format)));
        return std::optional<Picture>();
    }
    try {
        Picture p;
        p.width = container->width;
        p.height = container->height;
        p.pixels.assign(container->levels[0].begin(), container->levels[0].end());
        return std::optional<Picture>(std::move(p));
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Result<TextureLevels> loadTextureLevels(const PictureFile& file, MipKind kind, std::uint32_t max_side) {
    max_side = std::max(1u, max_side);
    if (file.kind == PictureFileKind::png) {
        if (kind == MipKind::normal) {
            auto header = readTexturePngHeader(file.contents);
            if (header && header->bit_depth == 16) {
                auto picture = decodeTexturePng(file.contents, true);
                if (!picture) {
                    if (picture.error() == Error::OutOfMemory) return Error::OutOfMemory;
                    logTextureLeftOut(file.name, errorName(picture.error()));
                    return TextureLevels{};
                }
                return buildMipChain(std::move(*picture), kind, max_side);
            }
        }
        return pictureRoad(file, kind, max_side);
    }
    auto container = readTextureContainer(file.kind == PictureFileKind::dds, file.contents);
    if (!container) {
        logTextureLeftOut(file.name, errorName(container.error()));
        return TextureLevels{};
    }
    if (container->format == TextureFormat::rgba8 && container->level_count == 1) return pictureRoad(file, kind, max_side);
    std::uint32_t first = container->level_count - 1;
    for (std::uint32_t i = 0; i < container->level_count; ++i) {
        const std::uint32_t w = std::max(1u, container->width >> i), h = std::max(1u, container->height >> i);
        if (std::max(w, h) <= max_side) {
            first = i;
            break;
        }
    }
    try {
        TextureLevels levels;
        levels.reserve(container->level_count - first);
        for (std::uint32_t i = first; i < container->level_count; ++i) {
            TextureLevel level;
            level.pixels.assign(container->levels[i].begin(), container->levels[i].end());
            level.width = std::max(1u, container->width >> i);
            level.height = std::max(1u, container->height >> i);
            level.format = container->format;
            levels.push_back(std::move(level));
        }
        return levels;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace engine

#include "formats/picture.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <new>

#include "core/log.h"
#include "formats/game_files.h"

namespace formats {

using core::ByteSpan;
using core::Bytes;

namespace {

// Pixel values to RGB, one at a time: palette entries for colour-mapped images, BGR(A) otherwise.
struct PixelSource {
    ByteSpan file;
    std::size_t bytes_per_pixel;
    const std::array<std::uint8_t, 768>* palette;  // colour-mapped images only

    void put(std::size_t at, std::uint8_t* out) const {
        if (palette) {
            const std::uint8_t* c = palette->data() + 3 * file[at];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
        } else {
            out[0] = file[at + 2];
            out[1] = file[at + 1];
            out[2] = file[at];
        }
    }
};

}  // namespace

Result<RgbPicture> decodeTga(ByteSpan file) try {
    if (file.size() < 18) return Error::Truncated;
    const std::uint8_t id_length = file[0];
    const std::uint8_t map_type = file[1];
    const std::uint8_t type = file[2];
    const std::uint16_t map_first = static_cast<std::uint16_t>(file[3] | file[4] << 8);
    const std::uint16_t map_length = static_cast<std::uint16_t>(file[5] | file[6] << 8);
    const std::uint8_t map_entry_bits = file[7];
    const std::uint16_t width = static_cast<std::uint16_t>(file[12] | file[13] << 8);
    const std::uint16_t height = static_cast<std::uint16_t>(file[14] | file[15] << 8);
    const std::uint8_t depth = file[16];
    const std::uint8_t descriptor = file[17];
    if (type != 1 && type != 2 && type != 9 && type != 10) return Error::UnsupportedImage;

    const bool mapped = type == 1 || type == 9;
    const std::size_t after_id = 18 + std::size_t{id_length};
    std::array<std::uint8_t, 768> palette{};
    if (mapped) {
        if (map_type != 1) return Error::NotColorMapped;
        if (map_entry_bits != 24 || map_first != 0) return Error::UnsupportedColorMap;
        if (map_length < 256) return Error::UnsupportedColorMap;
        if (file.size() < after_id || file.size() - after_id < 768) return Error::Truncated;
        for (std::size_t i = 0; i < 256; ++i) {
            palette[3 * i] = file[after_id + 3 * i + 2];
            palette[3 * i + 1] = file[after_id + 3 * i + 1];
            palette[3 * i + 2] = file[after_id + 3 * i];
        }
        if (depth != 8) return Error::UnsupportedImage;
    } else if (depth != 24 && depth != 32) {
        return Error::UnsupportedImage;
    }
    if (descriptor & 0x10) return Error::UnsupportedImage;

    std::size_t start = after_id;
    if (map_type == 1) start += (std::size_t{map_entry_bits} + 7) / 8 * map_length;
    if (file.size() < start) return Error::Truncated;
    const std::size_t b = mapped ? 1 : depth / 8;
    const std::size_t r = file.size() - start;
    const std::size_t count = std::size_t{width} * height;
    const bool packed = type >= 9;
    if ((packed ? r / (b + 1) * 128 : r / b) < count) return Error::Truncated;
    if (width > max_picture_side || height > max_picture_side) return Error::PictureTooLarge;

    RgbPicture picture;
    picture.width = width;
    picture.height = height;
    if (count == 0) return picture;
    picture.pixels.resize(count * 3);
    const PixelSource source{file, b, mapped ? &palette : nullptr};
    const bool top_down = descriptor & 0x20;
    auto target = [&](std::size_t k) {
        const std::size_t row = k / width, column = k % width;
        const std::size_t out_row = top_down ? row : height - 1 - row;
        return picture.pixels.data() + 3 * (out_row * width + column);
    };
    if (!packed) {
        for (std::size_t k = 0; k < count; ++k) source.put(start + k * b, target(k));
        return picture;
    }
    std::size_t at = start, k = 0;
    while (k < count) {
        if (at >= file.size()) return Error::Truncated;
        const std::uint8_t head = file[at++];
        const std::size_t n = (head & 0x7F) + 1;
        if (n > count - k) return Error::Truncated;
        if (head & 0x80) {
            if (file.size() - at < b) return Error::Truncated;
            for (std::size_t i = 0; i < n; ++i) source.put(at, target(k + i));
            at += b;
        } else {
            if ((file.size() - at) / b < n) return Error::Truncated;
            for (std::size_t i = 0; i < n; ++i) source.put(at + i * b, target(k + i));
            at += n * b;
        }
        k += n;
    }
    return picture;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<RgbPicture> loadTgaPicture(const GameFiles& files, std::string_view name) {
    auto bytes = readGameFile(files, name);
    if (!bytes) return bytes.error();
    return decodeTga(*bytes);
}

Result<RgbPicture> loadPicture(const GameFiles& files, std::string_view name, bool allow_multiples,
                               ReplacementPictures& replacements) try {
    auto game = loadTgaPicture(files, name);
    if (!game) return game.error();
    auto replacement = replacements.loadReplacementPicture(files.mods, name);
    if (!replacement) return replacement.error();
    if (!replacement->has_value()) return game;
    const RgbaPicture& mod = **replacement;
    const std::uint32_t w = game->width, h = game->height, W = mod.width, H = mod.height;
    const bool same = W == w && H == h;
    const bool multiple = allow_multiples && w != 0 && h != 0 && W % w == 0 && H % h == 0 && W / w == H / h &&
                          std::max(W, H) <= max_picture_side;
    if (!same && !multiple) {
        const std::string text =
            allow_multiples
                ? fmt::format("skipping the picture that replaces {}: it's {}x{}, and it must be a whole multiple of the "
                              "original's {}x{}, at most 8192 pixels across",
                              name, W, H, w, h)
                : fmt::format("skipping the picture that replaces {}: it's {}x{}, and the original is {}x{}", name, W, H, w, h);
        core::logMessage(core::LogLevel::warning, "matmanager", text);
        return game;
    }
    const std::size_t count = std::size_t{W} * H;
    if (mod.pixels.size() < count * 4) return Error::Truncated;
    RgbPicture out;
    out.width = static_cast<std::uint16_t>(W);
    out.height = static_cast<std::uint16_t>(H);
    out.pixels.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        out.pixels[3 * i] = mod.pixels[4 * i];
        out.pixels[3 * i + 1] = mod.pixels[4 * i + 1];
        out.pixels[3 * i + 2] = mod.pixels[4 * i + 2];
    }
    return out;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace formats

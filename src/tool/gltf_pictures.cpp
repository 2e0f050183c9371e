// The pictures a mod ships beside a model built from glTF: the colour texture the faces name and
// the maps the engine pairs with it by name (occlusion, roughness and metalness; normals;
// emission). The game has no material factors, so they are baked into the pixels.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"
#include "formats/picture.h"
#include "formats/png.h"
#include "tool/context.h"
#include "tool/gltf_import.h"
#include "tool/io.h"

namespace tool {
namespace {

struct Rgba {
    std::uint32_t width = 4, height = 4;
    core::Bytes pixels;  // empty: no picture, every channel 255
};

// The sRGB transfer function of each 8-bit code, as linear light.
const std::array<float, 256>& decodeTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int n = 0; n < 256; ++n) {
            const double c = n / 255.0;
            t[static_cast<std::size_t>(n)] =
                static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

float srgbDecode(double c) { return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4)); }

// The nearest code of a linear value: the count of the midpoints between codes not above it.
std::uint8_t encode(float v) {
    if (std::isnan(v)) return 0;
    static const std::array<float, 255> thresholds = [] {
        std::array<float, 255> t{};
        for (int k = 0; k < 255; ++k) t[static_cast<std::size_t>(k)] = srgbDecode((k + 0.5) / 255.0);
        return t;
    }();
    return static_cast<std::uint8_t>(std::upper_bound(thresholds.begin(), thresholds.end(), v) - thresholds.begin());
}

std::uint8_t quantise(float v) {
    if (std::isnan(v)) return 0;
    const float c = std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(255.0f * c));
}

// The source's pixel for output pixel (x, y) of a W × H map, nearest neighbour.
const std::uint8_t* sample(const Rgba& source, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    static const std::uint8_t white[4] = {255, 255, 255, 255};
    if (source.pixels.empty()) return white;
    const std::uint64_t sx = std::uint64_t{x} * source.width / w, sy = std::uint64_t{y} * source.height / h;
    return source.pixels.data() + (sy * source.width + sx) * 4;
}

struct PictureReader {
    const ImportedMaterial& material;

    // The slot's picture, or none after a warning when it can't be had.
    Result<Rgba> read(const TextureImage& slot, std::string_view kind) const {
        if (!slot.present) return Rgba{};
        if (slot.is_path) {
            warn(kind, fmt::format("can't read {}", slot.path));
            return Rgba{};
        }
        Result<formats::Picture> picture = formats::readPng(slot.bytes);
        if (!picture) {
            const Error e = picture.error();
            if (e != Error::NotAPng && e != Error::Corrupt && e != Error::BadSize && e != Error::Unsupported) return e;
            warn(kind, fmt::format("can't read it as a PNG file ({})", errorName(e)));
            return Rgba{};
        }
        return Rgba{picture->width, picture->height, std::move(picture->pixels)};
    }
    void warn(std::string_view kind, std::string_view why) const {
        core::logMessage(core::LogLevel::warning, "gltf",
                         fmt::format("skipping the {} texture of material {}: {}", kind, material.name, why));
    }
};

struct Encoded {
    std::string name;
    core::Bytes bytes;
};

template <typename Pixel>
Result<core::Bytes> makeMap(std::uint32_t w, std::uint32_t h, Pixel&& pixel) {
    core::Bytes rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) pixel(x, y, rgba.data() + (std::size_t{y} * w + x) * 4);
    }
    return formats::encodePng(w, h, rgba);
}

}  // namespace

Result<void> checkMaterialPictureSizes(const std::vector<ImportedMaterial>& materials) {
    static constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const ImportedMaterial& m : materials) {
        for (const TextureImage* slot : {&m.colour, &m.metal_roughness, &m.normal, &m.occlusion, &m.emissive}) {
            const core::ByteSpan b = slot->bytes;
            // What is no PNG is warned about and left out when the pictures are written.
            if (!slot->present || slot->is_path || b.size() < 24 || !std::equal(signature.begin(), signature.end(), b.begin())) continue;
            const std::uint32_t width = *core::readU32be(b, 16), height = *core::readU32be(b, 20);
            if (width > formats::max_picture_side || height > formats::max_picture_side) return Error::PictureTooLarge;
        }
    }
    return {};
}

Result<void> writeMaterialPictures(const ToolContext& ctx, const std::string& folder, const ImportedMaterial& m,
                                   std::string_view stem) {
    const PictureReader reader{m};
    const auto& decode = decodeTable();
    std::vector<Encoded> files;

    // Each source picture is let go once its map is made: a material's four, each as large as
    // the colour picture, would otherwise be held at once.
    std::uint32_t w = 4, h = 4;
    {
        OBR_TRY(const Rgba colour, reader.read(m.colour, "colour"));
        if (!colour.pixels.empty()) w = colour.width, h = colour.height;
        OBR_TRY(core::Bytes colour_png, makeMap(w, h, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* out) {
            const std::uint8_t* p = sample(colour, x, y, w, h);
            for (int c = 0; c < 3; ++c) out[c] = encode(decode[p[c]] * m.base_colour[static_cast<std::size_t>(c)]);
            out[3] = quantise(p[3] / 255.0f * m.base_colour[3]);
        }));
        files.push_back({std::string(stem) + ".png", std::move(colour_png)});
    }
    {
        OBR_TRY(const Rgba metal, reader.read(m.metal_roughness, "metal and roughness"));
        OBR_TRY(const Rgba occlusion, reader.read(m.occlusion, "occlusion"));
        OBR_TRY(core::Bytes orm_png, makeMap(w, h, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* out) {
            const std::uint8_t* mr = sample(metal, x, y, w, h);
            out[0] = sample(occlusion, x, y, w, h)[0];
            out[1] = quantise(mr[1] / 255.0f * m.roughness);
            out[2] = quantise(mr[2] / 255.0f * m.metallic);
            out[3] = 255;
        }));
        files.push_back({std::string(stem) + "_orm.png", std::move(orm_png)});
    }
    {
        OBR_TRY(const Rgba normal, reader.read(m.normal, "normal"));
        if (!normal.pixels.empty()) {
            OBR_TRY(core::Bytes normal_png, makeMap(w, h, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* out) {
                std::copy_n(sample(normal, x, y, w, h), 4, out);
            }));
            files.push_back({std::string(stem) + "_normal.png", std::move(normal_png)});
        }
    }

    const float brightest = std::max({m.emissive_factor[0], m.emissive_factor[1], m.emissive_factor[2]});
    if (brightest > 0) {
        OBR_TRY(const Rgba emissive, reader.read(m.emissive, "emissive"));
        OBR_TRY(core::Bytes emissive_png, makeMap(w, h, [&](std::uint32_t x, std::uint32_t y, std::uint8_t* out) {
            const std::uint8_t* p = sample(emissive, x, y, w, h);
            for (int c = 0; c < 3; ++c) out[c] = encode(decode[p[c]] * m.emissive_factor[static_cast<std::size_t>(c)]);
            out[3] = 255;
        }));
        files.push_back({std::string(stem) + "_emissive.png", std::move(emissive_png)});
    }

    for (const Encoded& file : files) {
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, file.name), file.bytes));
        ctx.out.print("wrote {} ({})\n", file.name, m.name);
    }
    return ctx.out.status();
}

}  // namespace tool

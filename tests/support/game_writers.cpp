#include "support/game_writers.h"

#include <cmath>

#include "../formats/fixtures.h"
#include "../formats/force_effect_fixture.h"
#include "../tool/texture_cache_fixture.h"
#include "support/wave_image.h"

namespace game_writers {

Result<Bytes> textureCache(const std::vector<CacheTexture>& textures) {
    if (textures.size() > 1000) return Error::Invalid;
    std::vector<texture_cache_fixture::Tex> entries;
    for (const CacheTexture& t : textures) {
        if (t.name.empty() || t.name.size() > 31 || t.width == 0 || t.height == 0 ||
            t.pixels.size() != std::size_t{t.width} * t.height)
            return Error::Invalid;
        texture_cache_fixture::Tex e;
        e.name = t.name;
        e.width = t.width;
        e.height = t.height;
        e.pixels = t.pixels;
        entries.push_back(std::move(e));
    }
    return texture_cache_fixture::cache(entries);
}

Bytes statsRecord(std::string_view name, const std::vector<StatsValue>& floats,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& words) {
    core::ByteWriter w;
    w.fixedString(name, 64);
    Bytes record = w.take();
    record.resize(352, 0);
    for (const StatsValue& v : floats) {
        core::ByteWriter f;
        f.f32(v.value);
        std::copy(f.data().begin(), f.data().end(), record.begin() + v.offset);
    }
    for (const auto& [offset, value] : words) fixtures::putLe32(record, offset, value);
    return record;
}

Bytes statsFile(const std::vector<Bytes>& records) {
    Bytes out;
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

Bytes paletteTga(const std::vector<std::uint8_t>& colours) {
    fixtures::TgaSpec spec;
    spec.type = 1;
    spec.depth = 8;
    spec.width = 1;
    spec.height = 1;
    Bytes out = fixtures::buildTga(spec, {});
    out[1] = 1;  // colour-mapped, the map written here rather than the builder's ramp
    fixtures::putLe16(out, 5, 256);
    out[7] = 24;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t at = 3 * i;
        const std::uint8_t r = at < colours.size() ? colours[at] : 0;
        const std::uint8_t g = at + 1 < colours.size() ? colours[at + 1] : 0;
        const std::uint8_t b = at + 2 < colours.size() ? colours[at + 2] : 0;
        out.push_back(b);
        out.push_back(g);
        out.push_back(r);
    }
    out.push_back(0);  // the one pixel
    return out;
}

Bytes rgbTga(std::uint16_t width, std::uint16_t height, const Bytes& rgb) {
    fixtures::TgaSpec spec;
    spec.width = width;
    spec.height = height;
    Bytes data;
    data.reserve(rgb.size());
    for (std::size_t row = height; row-- > 0;)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = (row * width + x) * 3;
            data.push_back(rgb[at + 2]);
            data.push_back(rgb[at + 1]);
            data.push_back(rgb[at]);
        }
    return fixtures::buildTga(spec, data);
}

Bytes bitmapFont(std::uint32_t count, std::uint32_t height, std::uint8_t colour, const Bytes* palette) {
    Bytes out(16 + 4 * std::size_t{count}, 0);
    out[0] = '1';
    out[1] = '.';
    fixtures::putLe32(out, 4, count);
    fixtures::putLe32(out, 8, height);
    for (std::uint32_t code = 0; code < count; ++code) {
        const bool drawn = code >= 33 && code <= 126;
        const std::uint32_t width = code == 32 ? height / 2 : drawn ? height * 2 / 3 : 1;
        fixtures::putLe32(out, 16 + 4 * std::size_t{code}, static_cast<std::uint32_t>(out.size()));
        fixtures::appendLe32(out, width);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const bool edge = x == 0 || y == 0 || x + 1 == width || y + 1 == height;
                out.push_back(drawn && edge ? colour : 0);
            }
    }
    if (palette) out.insert(out.end(), palette->begin(), palette->end());
    return out;
}

Bytes spriteShape(std::int32_t x0, std::int32_t y0, std::uint32_t width, std::uint32_t height, std::uint8_t colour) {
    Bytes rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Runs of one colour cover at most 127 pixels a code.
        for (std::uint32_t left = width; left > 0;) {
            const std::uint32_t run = std::min<std::uint32_t>(left, 127);
            rows.push_back(static_cast<std::uint8_t>(run * 2));
            rows.push_back(colour);
            left -= run;
        }
        rows.push_back(0);
    }
    return fixtures::shapeBlock(x0, y0, x0 + static_cast<std::int32_t>(width) - 1, y0 + static_cast<std::int32_t>(height) - 1, rows);
}

Bytes spritePalette(std::uint8_t seed) {
    Bytes out;
    out.reserve(768);
    for (std::uint32_t i = 0; i < 256; ++i) {
        out.push_back(static_cast<std::uint8_t>((i + seed) % 64));
        out.push_back(static_cast<std::uint8_t>((i / 4) % 64));
        out.push_back(static_cast<std::uint8_t>((63 - i % 64)));
    }
    return out;
}

Bytes spriteSet(const std::vector<Bytes>& blocks) { return fixtures::buildSprite(blocks); }

Bytes soundBank(const std::vector<BankSound>& sounds) {
    Bytes out{'2', '.', '0', '0'};
    fixtures::appendLe32(out, static_cast<std::uint32_t>(sounds.size()));
    std::uint32_t at = static_cast<std::uint32_t>(8 + 12 * sounds.size());
    for (const BankSound& s : sounds) {
        fixtures::appendLe32(out, at);
        fixtures::appendLe32(out, static_cast<std::uint32_t>(s.wave.size()));
        fixtures::appendLe32(out, static_cast<std::uint32_t>(s.priority));
        at += static_cast<std::uint32_t>(s.wave.size());
    }
    for (const BankSound& s : sounds) out.insert(out.end(), s.wave.begin(), s.wave.end());
    return out;
}

Bytes toneWave(std::uint32_t rate, std::uint32_t frequency, std::uint32_t milliseconds, std::int16_t peak) {
    const std::uint64_t samples = std::uint64_t{rate} * milliseconds / 1000;
    core::ByteWriter pcm;
    for (std::uint64_t i = 0; i < samples; ++i) {
        // Whole-number phase steps keep the samples the same on every machine's libm.
        const std::uint64_t step = (i * frequency * 4096 / rate) % 4096;
        const std::int32_t tri = step < 2048 ? static_cast<std::int32_t>(step) - 1024 : 3072 - static_cast<std::int32_t>(step);
        pcm.i16(static_cast<std::int16_t>(tri * peak / 1024));
    }
    return test_support::waveImage(1, 1, rate, 2, 16, pcm.data());
}

Result<Bytes> languageDll(const std::map<std::uint32_t, std::string>& strings) {
    fixtures::LanguageTable table;
    std::uint32_t expected = 1;
    for (const auto& [id, text] : strings) {
        if (id != expected || text.empty()) return Error::Invalid;
        ++expected;
        std::u16string wide;
        for (const char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        table.emplace(id, std::move(wide));
    }
    return fixtures::buildLanguageDll({table});
}

Bytes forceEffect(std::string_view name, std::uint32_t waveform, std::uint32_t frequency, std::uint32_t milliseconds) {
    frc_fixture::Node node = frc_fixture::wave(1, waveform, frequency, 80, -80, milliseconds);
    node.name = std::string(name);
    return frc_fixture::effectFile({node});
}

}  // namespace game_writers

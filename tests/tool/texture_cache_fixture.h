// Small texture caches and palette pictures for the texture cache's and the model exports' tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace texture_cache_fixture {

constexpr std::size_t table_end = 240012;

struct Tex {
    std::string name;
    int encoding = 0;  // 0 index8, 1 index8_alpha8, 2 rgb565
    std::uint32_t width = 1, height = 1, flags = 0, levels = 0, index = 0;
    core::Bytes pixels;
};

// A cache whose textures' pixels follow the table in order.
inline core::Bytes cache(const std::vector<Tex>& textures, std::uint32_t count_override = 0xFFFFFFFF) {
    static const std::uint32_t formats[3][16] = {
        {1, 0xFF, 0, 0, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0, 0, 8},
        {2, 0xFF, 0, 0, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0xFF00, 8, 0},
        {2, 0, 0, 8, 0xF800, 11, 3, 0x07E0, 5, 2, 0x001F, 0, 3, 0, 0, 8},
    };
    core::Bytes file(table_end, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(0, 102);
    put(4, count_override != 0xFFFFFFFF ? count_override : static_cast<std::uint32_t>(textures.size()));
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const Tex& t = textures[i];
        std::size_t e = 12 + i * 240;
        for (int k = 0; k < 16; ++k) put(e + k * 4, formats[t.encoding][k]);
        put(e + 64, t.width);
        put(e + 68, t.height);
        std::copy(t.name.begin(), t.name.end(), file.begin() + static_cast<std::ptrdiff_t>(e + 72));
        put(e + 104, t.index);
        put(e + 112, t.flags);
        put(e + 116, t.levels);
        put(e + 224, static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), t.pixels.begin(), t.pixels.end());
    }
    put(8, static_cast<std::uint32_t>(file.size()));
    return file;
}

inline core::Bytes paletteTga(std::uint8_t type = 1, std::uint8_t entry_bits = 24, std::uint16_t entries = 256) {
    core::Bytes t(18, 0);
    t[0] = 2;  // image ID length
    t[1] = 1;
    t[2] = type;
    t[5] = static_cast<std::uint8_t>(entries);
    t[6] = static_cast<std::uint8_t>(entries >> 8);
    t[7] = entry_bits;
    t.push_back('i');
    t.push_back('d');
    for (int i = 0; i < 256; ++i) {
        t.push_back(static_cast<std::uint8_t>(i));        // blue
        t.push_back(static_cast<std::uint8_t>(i / 2));    // green
        t.push_back(static_cast<std::uint8_t>(255 - i));  // red
    }
    return t;
}

}  // namespace texture_cache_fixture

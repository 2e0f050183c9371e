// Writers of the game's formats that no qvtool command writes, for the synthetic game folder and
// the tests: texture caches, stats files, TGA pictures, bitmap fonts, sprite sets, sound banks,
// language DLLs and force-feedback effects. Grown from the tests' small builders; never shipped.
// Every writer is a pure function of its arguments, so the folder's bytes repeat build to build.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace game_writers {

using core::Bytes;

// ---- texture cache: palette-index textures (kind 0), pixels after the directory in order.
struct CacheTexture {
    std::string name;  // at most 31 bytes
    std::uint32_t width = 1, height = 1;
    Bytes pixels;      // width * height palette indices
};
// Invalid for an empty or over-long name, a size that doesn't match, or more than 1000 entries.
Result<Bytes> textureCache(const std::vector<CacheTexture>& textures);

// ---- stats files: 352-byte records, a zero-padded name then f32 or u32 fields by offset.
struct StatsValue {
    std::uint32_t offset;
    float value;
};
Bytes statsRecord(std::string_view name, const std::vector<StatsValue>& floats,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& words = {});
Bytes statsFile(const std::vector<Bytes>& records);

// ---- TGA pictures
// A colour-mapped picture whose 256-entry map is `colours` (red, green, blue per entry), 1 by 1.
Bytes paletteTga(const std::vector<std::uint8_t>& colours);
// An uncompressed 24-bit picture, rows bottom to top as TGA stores them; `rgb` is top to bottom.
Bytes rgbTga(std::uint16_t width, std::uint16_t height, const Bytes& rgb);

// ---- bitmap fonts: every code from 0 to count - 1 a glyph of `height` rows; codes 33 to 126 get
// a box outline in `colour`, the rest stay blank. With `palette`, its 768 bytes follow the glyphs.
Bytes bitmapFont(std::uint32_t count, std::uint32_t height, std::uint8_t colour, const Bytes* palette = nullptr);

// ---- sprite sets ("1.40")
// A shape block: a solid `width` by `height` rectangle of `colour` at (x0, y0).
Bytes spriteShape(std::int32_t x0, std::int32_t y0, std::uint32_t width, std::uint32_t height, std::uint8_t colour);
// A palette block: 256 entries of three 6-bit channels.
Bytes spritePalette(std::uint8_t seed);
Bytes spriteSet(const std::vector<Bytes>& blocks);

// ---- sound banks ("2.00"): the sounds' WAVE images after the directory, in order.
struct BankSound {
    Bytes wave;
    std::int32_t priority = 0;
};
Bytes soundBank(const std::vector<BankSound>& sounds);
// A 16-bit mono PCM WAVE image of a sine tone.
Bytes toneWave(std::uint32_t rate, std::uint32_t frequency, std::uint32_t milliseconds, std::int16_t peak);

// ---- language DLLs: a 32-bit PE image with one string table, time stamp 0.
// The strings must run from id 1 without a gap, none empty: the reader's list ends at the first
// missing or empty string, so a hole would lose every later text. Invalid otherwise.
Result<Bytes> languageDll(const std::map<std::uint32_t, std::string>& strings);

// ---- force-feedback effects: a "FORC" RIFF of one periodic node.
Bytes forceEffect(std::string_view name, std::uint32_t waveform, std::uint32_t frequency, std::uint32_t milliseconds);

}  // namespace game_writers

// Smooth textures for the sun's glow and its lens flares. Their pictures are small and stored
// with 5 or 6 bits a channel, so a smooth fall-off shows as rings of flat colour. This finds the
// centre about which the colours are most nearly constant on circles, measures the colour on
// rings an eighth of a pixel wide, turns the staircases that quantisation made into ramps and the
// other steps into sharp edges that keep the picture's light, optionally adds back detail larger
// than quantisation noise, and renders a dithered texture of eight times the picture's size.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "engine/kelvane/kvtexture/texture_level.h"

namespace engine {

// The made textures, one per picture name for the run.
struct SmoothedPictures {
    struct Entry {
        std::string name;
        TextureImage texture;
    };
    std::array<Entry, 7> entries;
    std::uint32_t count = 0;
};

// The texture to draw in the picture's place: the picture itself with `bypass`, for a first level
// that isn't rgba8 of width x height x 4 bytes, or when the table is full; else the smooth one,
// made once per name. OutOfMemory leaves the table as it was.
Result<const TextureImage*> fitRadialProfile(SmoothedPictures& table, const TextureImage& texture,
                                             std::string_view name, bool keep_detail, bool bypass);

// The centre search alone (the candidate of least spread within quarter-pixel rings), for tests.
struct RadialCentre {
    double x = 0;
    double y = 0;
};
RadialCentre findRadialCentre(const TextureLevel& picture);

}  // namespace engine

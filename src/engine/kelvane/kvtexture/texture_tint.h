// Tints: the loadout screen's red and green copies of a game texture.
#pragma once
#include <cstdint>
#include <string_view>

#include "engine/kelvane/kvtexture/texture_level.h"

namespace engine {

enum class Tint : std::uint8_t { green = 0, red = 1 };
// The key's leading character of a tinted request: 'r' or 'g'.
inline constexpr char tintLetter(Tint t) { return t == Tint::red ? 'r' : 'g'; }
inline constexpr std::string_view tintWord(Tint t) { return t == Tint::red ? "red" : "green"; }

// Recolours the RGB of every rgba8 level in place by each pixel's luma, stretched between the
// first level's 1% darkest and brightest; alpha stays. Other formats are left alone.
void tintTexture(bool red, TextureLevels& levels);

}  // namespace engine

// The HUD's power ball: a shaded globe whose surface map turns with the ship's power split. Its
// lookup tables are built once from powerball.tga (the picture's scale s, its width / 256, sizes
// them); each draw renders the ball into its texture's one level through them.
#pragma once
#include <array>
#include <cstdint>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/draw2d/canvas.h"
#include "engine/draw2d/screen_space.h"
#include "formats/picture.h"

namespace engine {

struct PowerBall {
    std::uint8_t* intensity_map = nullptr;  // (256 s)^2 intensities 0 to 31
    std::int32_t* sphere_lookup = nullptr;  // (62 s)^2 map offsets: the map wrapped over a sphere
    std::uint8_t* light_levels = nullptr;   // (62 s)^2 levels 0 to 63
    DrawTexture texture;                    // one rgba8 level of 82 s x 62 s: the drawn ball
    std::uint32_t scale = 1;
    std::array<std::array<std::array<std::uint8_t, 3>, 32>, 64> colour_ramp{};  // light level, intensity: R G B
    bool resend = false;  // the texture's pixels changed since they were sent

    std::uint64_t mapBytes() const { return std::uint64_t{256} * scale * 256 * scale; }
    std::uint64_t discPixels() const { return std::uint64_t{62} * scale * 62 * scale; }
};

// The scale of a power ball picture: its width / 256, at least 1.
std::uint32_t powerBallScale(const formats::RgbPicture& picture);
// Builds the tables through `allocator`; OutOfMemory leaves nothing allocated.
Result<PowerBall*> initPowerBall(core::Allocator& allocator, const formats::RgbPicture& picture);
void deinitPowerBall(core::Allocator& allocator, PowerBall* ball);

// Renders the ball turned by (turn_x, turn_y); with a random state and interference above 0,
// bands of s rows jump right by up to 20 s pixels. Never writes outside the texture's level.
void drawPowerBall(PowerBall& ball, float turn_x, float turn_y, float interference, RandomState* random);

}  // namespace engine

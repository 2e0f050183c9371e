#include "engine/draw2d/power_ball.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/kelvane/kvcore/random_state.h"

namespace engine {

namespace {

constexpr float pi = 3.14159265358979f;

// Toward zero; NaN gives 0 and values beyond the 32-bit range its ends.
std::int32_t truncateToInt32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::uint8_t truncateToByte(float value, int most) {
    const std::int32_t v = truncateToInt32(value);
    return static_cast<std::uint8_t>(std::clamp(v, 0, most));
}

void fillIntensityMap(PowerBall& ball, const formats::RgbPicture& picture) {
    const std::uint64_t side = std::uint64_t{256} * ball.scale;
    for (std::uint64_t i = 0; i < side; ++i)
        for (std::uint64_t j = 0; j < side; ++j)
            ball.intensity_map[i * side + j] =
                j < picture.width && i < picture.height ? picture.pixels[(i * picture.width + j) * 3] >> 3 : 0;
}

void fillSphereLookup(PowerBall& ball) {
    const std::uint32_t s = ball.scale;
    const std::int64_t side = 62 * std::int64_t{s}, map_side = 256 * std::int64_t{s};
    const std::int64_t map_bytes = map_side * map_side;
    const float half = 31.0f * static_cast<float>(s);
    for (std::int64_t j = 0; j < side; ++j) {
        for (std::int64_t k = 0; k < side; ++k) {
            float v = (static_cast<float>(j) - half) / half, w = (static_cast<float>(k) - half) / half;
            const float a = w * w + v * v;
            float b = 1.0f;
            if (a > 1.0f) {
                w /= a;
                v /= a;
            } else {
                b = std::sqrt(2.0f - a);
            }
            const float x = std::asin(w / b), y = std::asin(v / b);
            const std::int64_t across = truncateToInt32(138.0f * static_cast<float>(s) * x / pi);
            const std::int64_t down = truncateToInt32(-138.0f * static_cast<float>(s) * y / pi);
            const std::int64_t at = ((map_side + 1) * 128 * s - down * map_side + across) % map_bytes;
            ball.sphere_lookup[j * side + k] = static_cast<std::int32_t>(at < 0 ? at + map_bytes : at);
        }
    }
}

void fillLightLevels(PowerBall& ball) {
    const std::int64_t side = 62 * std::int64_t{ball.scale};
    const float half = 31.0f * static_cast<float>(ball.scale);
    for (std::int64_t j = 0; j < side; ++j) {
        for (std::int64_t k = 0; k < side; ++k) {
            const float y = (static_cast<float>(j) - half) / half + 0.3f;
            const float x = (static_cast<float>(k) - half) / half + 0.3f;
            const float a = x * x + y * y;
            float n[3] = {x, y, 0.0f};
            if (a > 1.0f) {
                n[0] = x / a;
                n[1] = y / a;
            } else {
                n[2] = std::sqrt(1.0f - a);
            }
            const float d[3] = {-n[0], -n[1], 8.0f - n[2]};
            const float dot = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            ball.light_levels[j * side + k] = truncateToByte(64.0f * dot / length, 63);
        }
    }
}

void fillColourRamp(PowerBall& ball) {
    float lift = 0.39440203f;
    for (int r = 0; r < 64; ++r) {
        const float t = static_cast<float>(r) * 0.015873017f;
        const float q = t * t + 0.25f;
        const float g = std::min(1.0f, q);
        if (q > 1.0f) lift = (q - 1.0f) * 255.0f;
        for (int e = 0; e < 32; ++e) {
            const float a = static_cast<float>(e) * 0.032258064f * g;
            ball.colour_ramp[r][e] = {truncateToByte(184.0f * a + lift, 255), truncateToByte(67.0f * a + lift, 255),
                                      truncateToByte(lift, 255)};
        }
    }
}

void releaseTables(core::Allocator& allocator, PowerBall* ball) {
    core::releaseArray(allocator, ball->light_levels, ball->discPixels());
    core::releaseArray(allocator, ball->sphere_lookup, ball->discPixels());
    core::releaseArray(allocator, ball->intensity_map, ball->mapBytes());
    ball->~PowerBall();
    allocator.release(ball, sizeof(PowerBall), alignof(PowerBall));
}

}  // namespace

std::uint32_t powerBallScale(const formats::RgbPicture& picture) {
    const std::uint32_t s = picture.width >> 8;
    return s == 0 ? 1 : s;
}

Result<PowerBall*> initPowerBall(core::Allocator& allocator, const formats::RgbPicture& picture) {
    void* record = allocator.allocate(sizeof(PowerBall), alignof(PowerBall));
    if (!record) return Error::OutOfMemory;
    auto* ball = new (record) PowerBall;
    ball->scale = powerBallScale(picture);
    ball->intensity_map = core::allocateArray<std::uint8_t>(allocator, ball->mapBytes());
    if (ball->intensity_map) ball->sphere_lookup = core::allocateArray<std::int32_t>(allocator, ball->discPixels());
    if (ball->sphere_lookup) ball->light_levels = core::allocateArray<std::uint8_t>(allocator, ball->discPixels());
    if (!ball->light_levels) {
        releaseTables(allocator, ball);
        return Error::OutOfMemory;
    }
    try {
        TextureLevel& level = ball->texture.levels.emplace_back();
        level.width = 82 * ball->scale;
        level.height = 62 * ball->scale;
        level.pixels.assign(std::size_t{level.width} * level.height * 4, 0);
    } catch (const std::bad_alloc&) {
        releaseTables(allocator, ball);
        return Error::OutOfMemory;
    }
    fillIntensityMap(*ball, picture);
    fillSphereLookup(*ball);
    fillLightLevels(*ball);
    fillColourRamp(*ball);
    return ball;
}

void deinitPowerBall(core::Allocator& allocator, PowerBall* ball) {
    if (ball) releaseTables(allocator, ball);
}

void drawPowerBall(PowerBall& ball, float turn_x, float turn_y, float interference, RandomState* random) {
    TextureLevel& level = ball.texture.levels.front();
    std::fill(level.pixels.begin(), level.pixels.end(), 0);
    const std::int64_t g = ball.scale;
    if (g == 0) return;
    const float fg = static_cast<float>(g);
    const std::int64_t ox = truncateToInt32(turn_x * 0.5f * fg), oy = truncateToInt32(turn_y * -0.5f * fg);
    const std::int64_t base = ox - oy * 256 * g;
    const std::int64_t last = static_cast<std::int64_t>(ball.mapBytes()) - 1;
    const std::int64_t radius = 31 * g, disc_side = 62 * g, across = level.width;
    const bool jitters = random != nullptr && interference > 0.0f;
    std::int64_t jitter = 0;
    for (std::int64_t i = -radius; i < radius; ++i) {
        const std::int64_t d = static_cast<std::int64_t>(
            std::sqrt(static_cast<float>((radius + i) * (radius - i))) + 0.5f);
        if ((radius + i) % g == 0) {
            jitter = 0;
            if (jitters) {
                const float r = static_cast<float>(nextRandom(*random) & 0x7FFF);
                const std::int32_t e = roundToInt32(r * (1.0f / 32767.0f) * 10.0f * interference);
                jitter = std::clamp(e, 0, 20) * g;
            }
        }
        const std::int64_t row = i + radius;
        std::uint8_t* out = &level.pixels[static_cast<std::size_t>(row * across) * 4];
        for (std::int64_t k = 0; k < 2 * d; ++k) {
            const std::int64_t disc = row * disc_side + radius - d + k;
            const std::int64_t source = std::clamp<std::int64_t>(ball.sphere_lookup[disc] + base, 0, last);
            const auto& colour = ball.colour_ramp[ball.light_levels[disc] & 63][ball.intensity_map[source] & 31];
            std::uint8_t* pixel = out + (radius - d + k + jitter) * 4;
            pixel[0] = colour[0];
            pixel[1] = colour[1];
            pixel[2] = colour[2];
            pixel[3] = 255;
        }
    }
    ball.resend = true;
}

}  // namespace engine

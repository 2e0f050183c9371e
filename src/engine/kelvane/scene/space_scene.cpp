#include "engine/kelvane/scene/space_scene.h"

#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A tile's turn on the sky from its band and column: the tile's centre, faced by its +z axis.
Mat3 tileOrientation(std::uint32_t band, std::uint32_t column) {
    const float phi = float(36 * band + 18) * pi / 360.0f;
    const float theta = float(36 * column + 18) * pi / 360.0f;
    const float a = std::cos(theta) * std::sin(phi), b = std::sin(theta) * std::sin(phi);
    const float t = std::atan2(a, b);
    const float u = a * std::sin(t) + b * std::cos(t);
    const float g = std::atan2(std::cos(phi), u);
    Mat3 m;
    const float rows[3][3] = {{std::cos(t), -std::sin(g) * std::sin(t), std::cos(g) * std::sin(t)},
                              {0, std::cos(g), std::sin(g)},
                              {-std::sin(t), -std::sin(g) * std::cos(t), std::cos(g) * std::cos(t)}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
    return m;
}

SkyTile startingTile() {
    SkyTile tile;
    tile.sun_direction = vec3(0, 0, 1);
    tile.flags = tile_flag::restart;
    return tile;
}

bool lit(const std::uint8_t* p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; }

}  // namespace

Result<void> fillStarField(SpaceScene& scene, core::Allocator& allocator, const StarMapPixels& map) {
    if (map.width != star_map_side || map.height != star_map_side) return core::Error::WrongSize;
    const std::size_t row_bytes = std::size_t{star_map_side} * 3;
    if (map.rgb.size() < row_bytes * star_map_side) return core::Error::WrongSize;
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + 2 < row_bytes * star_map_side; i += 3) count += lit(&map.rgb[i]) ? 1 : 0;
    Slice<Star> stars;
    if (!allocateSlice(allocator, stars, count)) return core::Error::OutOfMemory;
    std::uint64_t next = 0;
    for (std::uint32_t k = 0; k < 10; ++k) {
        for (std::uint32_t j = 0; j < 10; ++j) {
            SkyTile& tile = scene.tiles[10 * k + j];
            tile = startingTile();
            const std::uint64_t first = next;
            for (std::uint32_t r = 0; r < star_tile_side; ++r) {
                for (std::uint32_t c = 0; c < star_tile_side; ++c) {
                    const std::uint8_t* p = &map.rgb[(k * star_tile_side + r) * row_bytes + (j * star_tile_side + c) * 3];
                    if (!lit(p)) continue;
                    Star& star = stars[next++];
                    star.place = vec3(std::sin(float(int(r) - 18) * pi / 360.0f), std::sin(float(int(c) - 18) * pi / 360.0f), 1);
                    star.red = float(p[0]) / 255.0f;
                    star.green = float(p[1]) / 255.0f;
                    star.blue = float(p[2]) / 255.0f;
                }
            }
            tile.stars = {next > first ? stars.items + first : nullptr, next - first};
            tile.rotation = tileOrientation(k, j);
        }
    }
    scene.stars = stars;
    return {};
}

void releaseStarField(SpaceScene& scene, core::Allocator& allocator) {
    freeSlice(allocator, scene.stars);
    for (SkyTile& tile : scene.tiles) tile.stars = {};
}

void scatterDust(SpaceScene& scene, RandomState& random) {
    const auto coordinate = [&] {
        return float(nextRandom(random) & 0x7fff) / 32767.0f * float(dust_extent);
    };
    for (Star& point : scene.dust) {
        const float x = coordinate();
        const float y = coordinate();
        const float z = coordinate();
        point.place = vec3(x, y, z);
        point.red = point.green = point.blue = 0.5f;
    }
    scene.dust_tile = startingTile();
    scene.dust_tile.stars = {scene.dust.data(), scene.dust.size()};
    scene.dust_tile.mode = 1;
    scene.dust_tile.wrap_mask = dust_extent;
}

void setDefaultLights(SpaceScene& scene) {
    const Vec3 sun = vec3(0.8804509f, -0.4402255f, 0.1760902f);
    const Vec3 fill = vec3(-0.8944272f, 0.4472136f, 0);
    struct Row {
        float strength;
        std::array<float, 3> colour;
        Vec3 vector;
        SceneLightKind kind;
        bool shadowed, inclusive;
    };
    const std::array<Row, default_light_count> rows{{
        {1.0f, {1.0f, 1.0f, 0.8f}, sun, SceneLightKind::directional, true, false},
        {1.0f, {0, 0.5f, 1.0f}, fill, SceneLightKind::directional, false, false},
        {1.0f, {0.04f, 0.04f, 0.04f}, {}, SceneLightKind::ambient, false, false},
        {1.0f, {1.0f, 1.0f, 0.8f}, sun, SceneLightKind::directional, true, false},
        {0.7f, {0, 0.5f, 1.0f}, fill, SceneLightKind::directional, false, false},
        {1.0f, {0.09f, 0.09f, 0.09f}, {}, SceneLightKind::ambient, false, false},
        {1.0f, {1.0f, 1.0f, 0.8f}, sun, SceneLightKind::directional, true, true},
    }};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SceneLight light;
        light.mask = 1u << i;
        light.intensity = rows[i].strength;
        light.colour = rows[i].colour;
        light.direction = rows[i].vector;
        light.kind = rows[i].kind;
        light.casts_shadows = rows[i].shadowed ? 1 : 0;
        light.inclusive = rows[i].inclusive ? 1 : 0;
        scene.lights[i] = light;
    }
}

}  // namespace engine

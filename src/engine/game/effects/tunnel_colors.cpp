#include "engine/game/effects/tunnel_colors.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

using Rgb = std::array<float, 3>;

VertexColour mix(const Rgb& from, const Rgb& to, float t) {
    return {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t, 1.0f};
}

VertexColour weigh(const VertexColour& c, float w) { return {c.red * w, c.green * w, c.blue * w, c.alpha * w}; }
VertexColour add(const VertexColour& a, const VertexColour& b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue, a.alpha + b.alpha};
}

}  // namespace

VertexColour tunnelRingColour(std::uint64_t u, std::uint64_t rings, TunnelKind kind) {
    const bool gate = kind == TunnelKind::advanced_gate;
    if (u == 0 || u >= rings) return {0, 0, 0, 0};
    if (u + 1 == rings)
        return gate ? VertexColour{0.625f, 0.05859375f, 0.1171875f, 1.0f} : VertexColour{0.1171875f, 0.05859375f, 0.625f, 1.0f};
    const Rgb c0 = gate ? Rgb{1.0f, 1.0f, 0.859375f} : Rgb{0.921875f, 0.921875f, 0.6640625f};
    const Rgb c1 = gate ? Rgb{0.76953125f, 0.4296875f, 0.19921875f} : Rgb{0.19921875f, 0.4296875f, 0.76953125f};
    const Rgb c2 = gate ? Rgb{0.3125f, 0.0f, 0.046875f} : Rgb{0.046875f, 0.0f, 0.3125f};
    const float a = float(u) / float(rings);
    if (a < 0.3f) return mix(c0, c1, a / 0.3f);
    return mix(c1, c2, std::sqrt((a - 0.3f) / 0.7f));
}

void tunnelColors(TunnelTube& tube, TunnelKind kind) {
    const std::uint64_t segments = tube.segments, rings = tube.rings;
    if (tube.grid_colors.count < (rings + 1) * segments + 1) return;
    tube.grid_colors[0] = tunnelRingColour(0, rings, kind);
    for (std::uint64_t u = 0; u <= rings; ++u) {
        const VertexColour colour = tunnelRingColour(u, rings, kind);
        for (std::uint64_t s = 0; s < segments; ++s) tube.grid_colors[1 + u * segments + s] = colour;
    }
    refreshTubeVertexColours(tube);
}

void refreshTubeVertexColours(TunnelTube& tube) {
    const std::uint64_t segments = tube.segments, rings = tube.rings, detail = std::max<std::uint64_t>(1, tube.detail);
    const std::uint64_t e = segments * detail, r = rings * detail;
    if (segments == 0 || tube.vertex_colors.count < e * (r + 1) + 1 || tube.grid_colors.count < (rings + 1) * segments + 1)
        return;
    const auto grid = [&](std::uint64_t c, std::uint64_t s) { return tube.grid_colors[1 + c * segments + s]; };
    tube.vertex_colors[0] = tube.grid_colors[0];
    for (std::uint64_t i = 0; i <= r; ++i) {
        const std::uint64_t c = i / detail, c2 = std::min(c + 1, rings);
        const float fr = float(i % detail) / float(detail);
        for (std::uint64_t j = 0; j < e; ++j) {
            const std::uint64_t s = j / detail, s2 = (s + 1) % segments;
            const float fs = float(j % detail) / float(detail);
            VertexColour v = weigh(grid(c, s), (1 - fr) * (1 - fs));
            v = add(v, weigh(grid(c, s2), (1 - fr) * fs));
            v = add(v, weigh(grid(c2, s), fr * (1 - fs)));
            v = add(v, weigh(grid(c2, s2), fr * fs));
            tube.vertex_colors[1 + i * e + j] = v;
        }
    }
}

}  // namespace engine

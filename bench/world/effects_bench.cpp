// The effect system's per-tick work with every table full: 128 effect slots with their lights
// (15 light slots), 4,000 particles, 500 chunks, 300 drifting pieces and 256 sparks. Aim: under
// 0.2 ms a tick on one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/game/effects/effects.h"

using namespace engine;

namespace {

constexpr std::int32_t forever = 1 << 30;

std::unique_ptr<EffectSystem> fullEffects() {
    auto effects = std::make_unique<EffectSystem>();
    effects->enabled = 1;
    effects->fine_effects = 1;
    RandomState random{{1, 2, 3, 4}};
    EffectTemplate lit;
    lit.size = 100;
    lit.duration = forever;
    lit.light = 1;
    lit.velocity = vec3(0.1f, 0, 0);
    while (spawnEffect(*effects, vec3(0, 0, 0), lit, 0, random)) {
    }
    for (Particle& p : effects->particles) p = {vec3(0, 0, 0), vec3(1, 0, 0), 0, forever, 1, 1};
    while (throwDebrisChunk(*effects, {}, vec3(0, 1, 0), 1, forever, 0)) {
    }
    while (throwDriftingPiece(*effects, {}, forever, 0)) {
    }
    for (int i = 0; i < 256; ++i) addSpark(*effects, {}, vec3(1, 0, 0), vec3(0, 0, 1), 0, 0);
    startHugeExplosion(*effects, {}, forever, 0);
    return effects;
}

void BM_ExplodeShipFullTables(benchmark::State& state) {
    auto effects = fullEffects();
    std::int32_t tick = 0;
    for (auto _ : state) {
        // Sparks live 300 ticks: the clock runs within their life so that every table stays full.
        tick = tick % 250 + 1;
        effects->spark_update_tick = tick - 1;
        explodeShip(*effects, tick);
        benchmark::DoNotOptimize(effects->huge_explosion.progress);
    }
}
BENCHMARK(BM_ExplodeShipFullTables)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// A 640x480 screen of text and shapes built into the recording presenter: 2,000 glyphs and 200
// sprite shapes a frame, glyph and shape pictures already made, the text in a bitmap font or in
// the same font with Videvov fitted over it (its atlas already rendered). Aim: under 1 ms a frame.
#include <benchmark/benchmark.h>

#include "engine/draw2d/bitmap_text.h"
#include "engine/draw2d/outline_font.h"
#include "engine/draw2d/recording_presenter.h"
#include "engine/draw2d/sprite_draw.h"
#include "fixtures.h"

namespace {

using core::Bytes;

// A font of 96 glyphs, 7 pixels wide and 12 tall, with its palette; a grey font for Videvov.
formats::Font benchFont(bool grey = false) {
    std::vector<fixtures::Glyph> glyphs;
    for (std::uint32_t c = 32; c < 128; ++c)
        glyphs.push_back({c, 7, static_cast<std::uint8_t>(grey ? (c % 3) * 7 + 1 : c % 3)});
    Bytes file = fixtures::buildFont(128, 12, glyphs, 768);
    auto layout = formats::checkFont(file);
    formats::Font font = formats::outlineBaseFromFont(std::move(file), *layout);
    if (!grey) font.color_mode = 0;
    return font;
}

// A palette, then 20 shapes of 24 x 24 pixels in runs of 8.
formats::SpriteSet benchSprites() {
    std::vector<Bytes> blocks{Bytes(768, 20)};
    Bytes rows;
    for (int row = 0; row < 24; ++row) rows.insert(rows.end(), {16, 3, 16, 0, 16, 7, 0});
    for (int s = 0; s < 20; ++s) blocks.push_back(fixtures::shapeBlock(0, 0, 23, 23, rows));
    return *formats::openSpriteSet(fixtures::buildSprite(blocks));
}

void screenOfTextAndShapes(benchmark::State& state) {
    const bool outline = state.range(0) != 0;
    std::optional<engine::GlyphRasterizer> rasterizer = engine::GlyphRasterizer::start();
    std::optional<engine::OutlineFontCache> cache;
    if (rasterizer) cache.emplace(&*rasterizer, nullptr);
    formats::Font font = benchFont(outline);
    if (outline && (!cache || !cache->fitOutlineFont(font, "optfnt.fnt") || !font.outline)) {
        state.SkipWithError("Videvov can't be fitted");
        return;
    }
    formats::SpriteSet set = benchSprites();
    formats::ShapePictures shapes = *formats::initShapePictures(set, std::nullopt, std::nullopt);
    engine::RecordingPresenter presenter;
    presenter.draws.reserve(20000);
    const std::string line(80, 'M');  // 25 lines of 80 glyphs: 2,000
    const engine::ClipRect clip{{0, 0, 640, 480}, true};
    for (auto _ : state) {
        presenter.startOver();
        // Left at 0, centred on 320, right at 640: every glyph on the screen.
        for (int row = 0; row < 25; ++row)
            benchmark::DoNotOptimize(engine::drawFontText(font, presenter, {(row % 3) * 320, row * 19}, line,
                                                          {1, 1, 1, 1}, static_cast<std::uint8_t>(row % 3), 1.0f, clip));
        for (int s = 0; s < 200; ++s)
            benchmark::DoNotOptimize(engine::drawSpriteShape(shapes, presenter, 1 + s % 20, (s * 29) % 616,
                                                             (s * 13) % 456, {1, 1, 1, 1}, 1.0f, {}));
        benchmark::DoNotOptimize(presenter.draws.data());
        if (cache) cache->finishFrame();
    }
    state.counters["quads"] = static_cast<double>(presenter.draws.size());
}
BENCHMARK(screenOfTextAndShapes)->Arg(0)->Arg(1)->ArgName("outline")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

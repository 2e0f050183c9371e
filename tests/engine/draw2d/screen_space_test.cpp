#include "engine/draw2d/screen_space.h"

#include <gtest/gtest.h>

#include "engine/kelvane/kvcore/random_state.h"

#include <cmath>
#include <limits>

#include "engine/draw2d/clipped_canvas.h"
#include "engine/draw2d/recording_presenter.h"

namespace engine {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(ScreenSpace, RoundsHalfToEvenAndRefusesWhatDoesNotFit) {
    struct Case { double in; std::int32_t out; };
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {2147483647.0, 2147483647},
                          {2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {std::nan(""), INT32_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(roundToInt32(c.in), c.out);
    }
}

TEST(ScreenSpace, MapsThe640LayoutCentredInTheWindow) {
    EXPECT_EQ(screenPointFrom640({1920, 1080}, 1.0f, {0, 0}), (PixelPoint{240, 0}));
    EXPECT_EQ(screenPointFrom640({1920, 1080}, 1.0f, {640, 480}), (PixelPoint{1680, 1080}));
    EXPECT_EQ(screenPointFrom640({640, 480}, 2.0f, {0, 0}), (PixelPoint{-320, -240}));
}

TEST(ScreenSpace, AnchorsHudPointsInsideTheMargin) {
    EXPECT_EQ(hudAnchorPoint({800, 600}, {0, 0}, 0.5f, 1.0f, 1.0f), (PixelPoint{400, 583}));
    EXPECT_EQ(hudAnchorPoint({800, 600}, {0, 0}, 0.0f, 0.0f, 1.0f), (PixelPoint{16, 16}));
    EXPECT_EQ(hudAnchorPoint({800, 600}, {-3, 2}, 1.0f, 0.0f, 2.0f), (PixelPoint{734 + 26, 36}));
}

TEST(ScreenSpace, RoundPointRefusesPointsTooFarOrNotNumbers) {
    EXPECT_FALSE(roundPoint(16777216.0f, 0.0f));
    EXPECT_FALSE(roundPoint(0.0f, -16777216.0f));
    EXPECT_FALSE(roundPoint(nan, 0.0f));
    EXPECT_EQ(roundPoint(16777215.0f, -2.5f), (PixelPoint{16777215, -2}));
}

TEST(ScreenSpace, PacksColoursAlphaRedGreenBlue) {
    EXPECT_EQ(packColor({1, 0.5f, 0.25f, 1}), 0xFFFF8040u);
    EXPECT_EQ(packColor({2, -1, nan, 0.5f}), 0x80FF0000u);
    EXPECT_EQ(packColor({0, 0, 0, 0}), 0u);
}

TEST(TexturedQuads, OneQuadWithItsFixedMembersInCornerOrder) {
    RecordingPresenter presenter;
    DrawTexture texture;
    drawTexturedQuads(presenter, &texture, 4, 2, 10, 20, {1, 1, 1, 1}, 2.0f, {});
    ASSERT_EQ(presenter.draws.size(), 1u);
    const RecordedDraw& d = presenter.draws[0];
    EXPECT_EQ(d.primitive, 4);
    EXPECT_TRUE(d.indices.empty());
    EXPECT_EQ(d.state.texture, &texture);
    EXPECT_EQ(d.state.source_blend, 5u);
    EXPECT_EQ(d.state.destination_blend, 6u);
    EXPECT_TRUE(d.state.blended);
    const float leading[16] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d.state.leading[i], leading[i]) << i;
    ASSERT_EQ(d.vertices.size(), 4u);
    const float corners[4][4] = {{10, 20, 0, 0}, {18, 20, 1, 0}, {18, 24, 1, 1}, {10, 24, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ScreenVertex& v = d.vertices[i];
        EXPECT_EQ(v.x, corners[i][0]);
        EXPECT_EQ(v.y, corners[i][1]);
        EXPECT_EQ(v.u, corners[i][2]);
        EXPECT_EQ(v.v, corners[i][3]);
        EXPECT_EQ(v.depth, 1.0f);
        EXPECT_EQ(v.one_over_distance, 1.0f);
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
        EXPECT_EQ(v.second_color, 0u);
        EXPECT_EQ(v.light_mask, 0xFFFFFFFFu);
    }
}

TEST(TexturedQuads, FlipsSwapTheTextureRanges) {
    RecordingPresenter presenter;
    QuadStyle style;
    style.flags = flip_horizontal | flip_vertical;
    drawTexturedQuads(presenter, nullptr, 1, 1, 0, 0, {}, 1.0f, style);
    ASSERT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(presenter.draws[0].vertices[0].u, 1.0f);
    EXPECT_EQ(presenter.draws[0].vertices[0].v, 1.0f);
    EXPECT_EQ(presenter.draws[0].vertices[2].u, 0.0f);
    EXPECT_EQ(presenter.draws[0].vertices[2].v, 0.0f);
}

TEST(TexturedQuads, StripsOnePerRowFlippedFromTheBottom) {
    RecordingPresenter presenter;
    QuadStyle style;
    style.strips = true;
    drawTexturedQuads(presenter, nullptr, 4, 0, 0, 0, {}, 1.0f, style);
    EXPECT_TRUE(presenter.draws.empty());

    style.flags = flip_vertical;
    drawTexturedQuads(presenter, nullptr, 4, 3, 5, 7, {}, 2.0f, style);
    ASSERT_EQ(presenter.draws.size(), 3u);
    const float ranges[3][2] = {{1, 2.0f / 3}, {2.0f / 3, 1.0f / 3}, {1.0f / 3, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& v = presenter.draws[i].vertices;
        EXPECT_FLOAT_EQ(v[0].v, ranges[i][0]);
        EXPECT_NEAR(v[2].v, ranges[i][1], 1e-6);
        EXPECT_EQ(v[0].x, 5.0f);
        EXPECT_EQ(v[0].y, 7.0f + 2.0f * static_cast<float>(i));
        EXPECT_EQ(v[2].y, 9.0f + 2.0f * static_cast<float>(i));
    }
}

TEST(TexturedQuads, JitterMovesStripsRightByWholeTexelsFromItsAmount) {
    struct Case { std::uint8_t flags; float amount, flipped; bool moves; };
    const Case cases[] = {{0, 1.0f, 0.0f, true}, {flip_horizontal, 1.0f, 0.0f, true},
                          {flip_horizontal | flip_vertical, 1.0f, 0.0f, false},
                          {flip_horizontal | flip_vertical, 0.0f, 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.flags});
        RecordingPresenter presenter;
        RandomState state{{1, 2, 3, 4}};
        RandomState expected = state;
        QuadStyle style;
        style.strips = true;
        style.flags = c.flags;
        style.jitter_state = &state;
        style.jitter_amount = c.amount;
        style.flipped_jitter_amount = c.flipped;
        drawTexturedQuads(presenter, nullptr, 2, 2, 100, 0, {}, 3.0f, style);
        ASSERT_EQ(presenter.draws.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const float r = static_cast<float>(c.moves ? nextRandom(expected) & 0x7FFF : 0);
            const float j = std::nearbyint(r * (1.0f / 32767.0f) * 10.0f);
            EXPECT_EQ(presenter.draws[i].vertices[0].x, 100.0f + j * 3.0f);
            EXPECT_EQ(presenter.draws[i].vertices[1].x, 100.0f + j * 3.0f + 6.0f);
        }
    }
}

TEST(ClipQuad, CutsTheQuadAndItsTextureRangeToTheClip) {
    RecordingPresenter presenter;
    const ClipRect clip{{5, 0, 100, 15}, true};
    ASSERT_TRUE(clipQuadToRect(presenter, nullptr, {0, 0, 10, 20}, 0, 1, 0, 1, 7, clip));
    ASSERT_EQ(presenter.draws.size(), 1u);
    const auto& v = presenter.draws[0].vertices;
    EXPECT_EQ(v[0].x, 5.0f);
    EXPECT_EQ(v[0].u, 0.5f);
    EXPECT_EQ(v[2].y, 15.0f);
    EXPECT_EQ(v[2].v, 0.75f);
    EXPECT_EQ(v[1].u, 1.0f);
}

TEST(ClipQuad, DrawsNothingWhereTheClipOnlyTouchesOrMisses) {
    const QuadRect clips[] = {{10, 0, 20, 20}, {0, 20, 10, 30}, {50, 50, 60, 60}};
    for (const QuadRect& c : clips) {
        RecordingPresenter presenter;
        ASSERT_TRUE(clipQuadToRect(presenter, nullptr, {0, 0, 10, 20}, 0, 1, 0, 1, 0, {c, true}));
        EXPECT_TRUE(presenter.draws.empty());
    }
}

TEST(ClipQuad, ANotANumberCornerTakesTheClips) {
    RecordingPresenter presenter;
    ASSERT_TRUE(clipQuadToRect(presenter, nullptr, {nan, 0, 10, 10}, 0, 1, 0, 1, 0, {{2, 0, 8, 10}, true}));
    ASSERT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(presenter.draws[0].vertices[0].x, 2.0f);
    EXPECT_EQ(presenter.draws[0].vertices[1].x, 8.0f);
}

ScreenVertex at(float x, float y) {
    ScreenVertex v;
    v.x = x;
    v.y = y;
    v.u = 0.25f;
    return v;
}

TEST(ClippedCanvas, MovesVerticesAndWidensTheBounds) {
    RecordingPresenter inner;
    ClippedCanvas canvas(inner);
    CanvasBounds bounds{42, 0, 0, 0, 0};
    canvas.bounds = &bounds;
    canvas.offset_x = 10;
    canvas.offset_y = -1;
    const ScreenVertex vertices[] = {at(1, 2), at(-3, 8), at(0, 0)};
    ASSERT_TRUE(canvas.drawIndexedPrimitives({}, 4, vertices, {}));
    EXPECT_EQ(bounds.tag, 42u);
    EXPECT_EQ(bounds.x0, 7.0f);
    EXPECT_EQ(bounds.y0, -1.0f);
    EXPECT_EQ(bounds.x1, 11.0f);
    EXPECT_EQ(bounds.y1, 7.0f);
    ASSERT_EQ(inner.draws.size(), 1u);
    EXPECT_NE(inner.draws[0].handed, vertices);
    EXPECT_EQ(inner.draws[0].vertices[1].x, 7.0f);
    EXPECT_EQ(inner.draws[0].vertices[1].u, 0.25f);
}

TEST(ClippedCanvas, MeasuresWithoutDrawingAndPassesEmptyDrawsOn) {
    RecordingPresenter inner;
    ClippedCanvas canvas(inner);
    CanvasBounds bounds;
    canvas.bounds = &bounds;
    ASSERT_TRUE(canvas.drawIndexedPrimitives({}, 4, {}, {}));
    EXPECT_FALSE(canvas.bounds_set);
    EXPECT_EQ(inner.draws.size(), 1u);

    canvas.measure_only = true;
    canvas.offset_x = 10;
    const ScreenVertex vertices[] = {at(1, 1), at(2, 3)};
    ASSERT_TRUE(canvas.drawIndexedPrimitives({}, 4, vertices, {}));
    EXPECT_EQ(inner.draws.size(), 1u);
    EXPECT_EQ(bounds.x0, 11.0f);
    EXPECT_EQ(bounds.x1, 12.0f);
}

TEST(ClippedCanvas, HandsTheCallersVerticesOnWithoutAnOffsetAndCopiesLargeDraws) {
    RecordingPresenter inner;
    ClippedCanvas canvas(inner);
    std::vector<ScreenVertex> many(257, at(1, 1));
    ASSERT_TRUE(canvas.drawIndexedPrimitives({}, 4, many, {}));
    EXPECT_EQ(inner.draws[0].handed, many.data());
    canvas.offset_y = 2;
    ASSERT_TRUE(canvas.drawIndexedPrimitives({}, 4, many, {}));
    ASSERT_EQ(inner.draws.size(), 2u);
    EXPECT_NE(inner.draws[1].handed, many.data());
    EXPECT_EQ(inner.draws[1].vertices[256].y, 3.0f);
}

TEST(ClippedCanvas, PassesTheFramesOperationsThrough) {
    RecordingPresenter inner;
    ClippedCanvas canvas(inner);
    ASSERT_TRUE(canvas.beginFrame());
    ASSERT_TRUE(canvas.drawBehind());
    ASSERT_TRUE(canvas.presentFrame());
    EXPECT_EQ(inner.frames_begun, 1);
    EXPECT_EQ(inner.behind_drawn, 1);
    EXPECT_EQ(inner.frames_presented, 1);
}

}  // namespace
}  // namespace engine

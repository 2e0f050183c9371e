#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "formats/shp.h"

using namespace formats;
using core::Bytes;
using fixtures::ShpBuilder;

namespace {

Error readError(const Bytes& data) {
    auto model = readShpModel(data);
    return model ? Error::InvalidArgument : model.error();
}

}  // namespace

TEST(ShpModel, ReadsEveryListOfASampleModel) {
    auto model = readShpModel(fixtures::sampleShp());
    ASSERT_TRUE(model) << errorName(model.error());
    EXPECT_EQ(model->header.bytes[0], 0x11);
    ASSERT_EQ(model->parts.size(), 1u);
    const ModelPart& part = model->parts[0];
    EXPECT_EQ(part.record.name(), "hull");
    EXPECT_EQ(partClassName(part.record.partClass()), "hull");
    ASSERT_EQ(part.lods.size(), 1u);
    EXPECT_EQ(part.lods[0].distance, 0.0f);
    EXPECT_EQ(part.lods[0].vertices.size(), 3u);
    EXPECT_EQ(part.lods[0].vertices[2].bytes[0], 0x62);
    EXPECT_EQ(part.lods[0].faces.size(), 1u);
    EXPECT_EQ(part.lods[0].materials[0].textureName(), std::string(64, 'a'));
    ASSERT_EQ(part.tree_nodes.size(), 1u);
    EXPECT_EQ(part.node_face_lists, (std::vector<std::vector<std::uint32_t>>{{0}}));
    EXPECT_EQ(part.attachments.size(), 1u);
    EXPECT_TRUE(part.attachment_extras.empty());
    ASSERT_EQ(part.animation_clips.size(), 1u);
    EXPECT_EQ(part.animation_clips[0].keyframes.size(), 2u);
    EXPECT_EQ(part.animation_clips[0].events.size(), 1u);
    ASSERT_EQ(part.point_lists.size(), 1u);
    EXPECT_EQ(part.point_lists[0].kind, 3u);
    EXPECT_EQ(part.point_lists[0].points.size(), 1u);
    EXPECT_EQ(part.trigger_polygons.size(), 1u);
    EXPECT_EQ(model->firing_arcs.size(), 1u);
    EXPECT_EQ(model->trailing_bytes, 3u);
    EXPECT_TRUE(model->extra_chunks.empty());
    EXPECT_EQ(model->record_sizes[1], 312);
    EXPECT_FALSE(model->record_sizes[5]);
}

TEST(ShpModel, NotAModel) {
    EXPECT_EQ(readError({}), Error::NotAModel);
    EXPECT_EQ(readError(Bytes(5, 0)), Error::NotAModel);
    EXPECT_EQ(readError(ShpBuilder().chunk(0, 88, 0).chunk(1, 312, 1).end().out), Error::NotAModel);
    // A header chunk after the end is never reached.
    EXPECT_EQ(readError(ShpBuilder().end().chunk(0, 88, 1).out), Error::NotAModel);
}

TEST(ShpModel, HeaderWithoutPartsStillHasFiringArcs) {
    auto model = readShpModel(ShpBuilder().chunk(0, 88, 2, 1).chunk(16, 76, 2).end().out);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->header.bytes[0], 1);  // the first of two
    EXPECT_TRUE(model->parts.empty());
    EXPECT_EQ(model->firing_arcs.size(), 2u);
    EXPECT_EQ(model->trailing_bytes, 0u);
    // Without an end header there are no trailing bytes.
    EXPECT_EQ(readShpModel(ShpBuilder().chunk(0, 88, 1).out)->trailing_bytes, 0u);
}

TEST(ShpModel, APartChunkBeforeTheHeaderIsNotFound) {
    ShpBuilder b;
    b.records(1, 312, {fixtures::partRecord("early")}).emptyPart();
    b.chunk(0, 88, 1).end();
    auto model = readShpModel(b.out);
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->parts.empty());
}

TEST(ShpModel, APartMissingAChunkTakesTheNextPartsChunk) {
    ShpBuilder b;
    b.chunk(0, 88, 1).records(1, 312, {fixtures::partRecord("a"), fixtures::partRecord("b")});
    // Part a has no trigger_polygon chunk; part b has one with 2 records.
    for (std::uint16_t k : {2, 7, 9, 10, 13}) b.chunk(k, k == 9 ? 124 : 4, 0);
    b.emptyPart();
    b.chunk(15, 16, 2);
    b.end();
    auto model = readShpModel(b.out);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->parts.size(), 2u);
    EXPECT_TRUE(model->parts[0].trigger_polygons.empty());  // took b's empty one
    EXPECT_EQ(model->parts[1].trigger_polygons.size(), 2u);  // took the one after
}

TEST(ShpModel, RecordsOfOtherSizes) {
    ShpBuilder b;
    b.chunk(0, 88, 1).records(1, 312, {fixtures::partRecord("p")});
    b.records(2, 4, {}).chunk(7, 72, 0);
    b.chunk(9, 130, 2, 0x10);  // attachments six bytes longer
    b.chunk(10, 24, 0).chunk(13, 4, 0).chunk(15, 8, 1, 0x77);  // polygons stored short
    b.chunk(0x20, 3, 2, 0x50);  // an unknown chunk
    b.end();
    auto model = readShpModel(b.out);
    ASSERT_TRUE(model) << errorName(model.error());
    const ModelPart& part = model->parts[0];
    ASSERT_EQ(part.attachments.size(), 2u);
    EXPECT_EQ(part.attachments[1].bytes[123], 0x11);
    ASSERT_EQ(part.attachment_extras.size(), 2u);
    EXPECT_EQ(part.attachment_extras[1], Bytes(6, 0x11));
    EXPECT_EQ(part.trigger_polygons[0].bytes[7], 0x77);
    EXPECT_EQ(part.trigger_polygons[0].bytes[8], 0);
    EXPECT_EQ(model->record_sizes[9], 130);
    EXPECT_EQ(model->record_sizes[15], 8);
    ASSERT_EQ(model->extra_chunks.size(), 1u);
    EXPECT_EQ(model->extra_chunks[0].kind, 0x20);
    EXPECT_EQ(model->extra_chunks[0].payload, (Bytes{0x50, 0x50, 0x50, 0x51, 0x51, 0x51}));
}

TEST(ShpModel, AChunkRunningPastTheEndKeepsItsCount) {
    ShpBuilder b;
    b.chunk(0, 88, 1).chunk(16, 76, 3, 0x30);
    b.out.resize(b.out.size() - 50);
    auto model = readShpModel(b.out);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->firing_arcs.size(), 3u);
    EXPECT_EQ(model->firing_arcs[1].bytes[75], 0x31);
    EXPECT_EQ(model->firing_arcs[2].bytes[75], 0);
    // An extra chunk cut short reads zero where the data ended.
    ShpBuilder e;
    e.chunk(0, 88, 1).chunk(5, 4, 2, 0x42);
    e.out.pop_back();
    model = readShpModel(e.out);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->extra_chunks[0].payload, (Bytes{0x42, 0x42, 0x42, 0x42, 0x43, 0x43, 0x43, 0}));
}

TEST(ShpModel, ExtraChunksKeepTheirPosition) {
    ShpBuilder b;
    b.chunk(0, 88, 1).chunk(5, 2, 1, 7).chunk(17, 1, 1, 8).records(1, 312, {fixtures::partRecord("p")}).emptyPart();
    b.chunk(0xFFFE, 0, 0).end();
    auto model = readShpModel(b.out);
    ASSERT_TRUE(model);
    ASSERT_EQ(model->extra_chunks.size(), 3u);
    EXPECT_EQ(model->extra_chunks[0].position, 1u);
    EXPECT_EQ(model->extra_chunks[1].position, 1u);
    EXPECT_EQ(model->extra_chunks[2].position, 8u);  // header, part and six per-part chunks
}

TEST(ShpModel, TheBudgetBoundsWhatASmallFileAllocates) {
    // 100 bytes: at most 16 * 100 + 1 MiB = 1,050,176 bytes of records; 11,933 headers take 1,050,104.
    for (auto [count, ok] : {std::pair{11933, true}, std::pair{11934, false}}) {
        ShpBuilder b;
        Bytes none;
        b.chunk(0, 0, static_cast<std::uint16_t>(count), 0, &none).end();
        b.out.resize(100, 0);
        auto model = readShpModel(b.out);
        EXPECT_EQ(bool(model), ok) << count;
        if (!ok) {
            EXPECT_EQ(model.error(), Error::TooManyRecords);
        }
    }
}

TEST(ShpModel, KindNames) {
    EXPECT_EQ(shpChunkKindName(8), "node_face_list");
    EXPECT_EQ(shpChunkKindName(5), "");
    EXPECT_EQ(shpRecordSize(9), 124u);
    EXPECT_EQ(partClassName(22), "fuel_pod");
    EXPECT_EQ(partClassName(4), "");
    EXPECT_EQ(partClassName(23), "");
}

// Each field of an attachment record read from its own bytes, so that two accessors never share
// an offset by mistake.
TEST(ShpModel, AttachmentFieldsAtTheirOffsets) {
    ShpAttachment a;
    auto f32At = [&a](std::size_t at, float v) { std::memcpy(a.bytes.data() + at, &v, 4); };
    auto u32At = [&a](std::size_t at, std::uint32_t v) { std::memcpy(a.bytes.data() + at, &v, 4); };
    u32At(0, 4);
    f32At(4, 1.5f), f32At(8, 2.5f), f32At(12, 3.5f);
    f32At(16 + 4 * 5, -1.0f);  // row 1, column 2 of the frame
    u32At(52, 7);
    u32At(56, 0x10003), u32At(68, 9);
    f32At(72, 20.0f), f32At(76, 21.0f), f32At(80, -22.0f);
    u32At(84, 300), u32At(88, 400), u32At(92, 50);
    u32At(100, 12);
    f32At(116, 800.0f), f32At(120, 2.0f);

    EXPECT_EQ(a.kind(), 4u);
    EXPECT_EQ(a.position().x, 1.5f);
    EXPECT_EQ(a.position().z, 3.5f);
    EXPECT_EQ(a.frame(1, 2), -1.0f);
    EXPECT_EQ(a.slot(), 7u);
    EXPECT_EQ(a.variantMissile(0), 3u);
    EXPECT_EQ(a.variantMissile(3), 9u);
    EXPECT_EQ(a.lightSize(), 20.0f);
    EXPECT_EQ(a.flareValue(), 21.0f);
    EXPECT_EQ(a.lightWord(0), 300u);
    EXPECT_EQ(a.lightWord(1), 400u);
    EXPECT_EQ(a.blinkFrom(), 50);
    EXPECT_EQ(a.reach(), 800.0f);
    EXPECT_EQ(a.strength(), 2.0f);
    EXPECT_EQ(a.glowWidth(), 20.0f);
    EXPECT_EQ(a.glowHeight(), 21.0f);
    EXPECT_EQ(a.glowLength(), -22.0f);
    EXPECT_EQ(a.gunType(), 12u);
}

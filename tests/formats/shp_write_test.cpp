#include <gtest/gtest.h>

#include "fixtures.h"
#include "formats/shp.h"
#include "formats/shp_write.h"

using namespace formats;
using core::Bytes;
using fixtures::ShpBuilder;

namespace {

Result<Bytes> rewrite(const ShpModel& model) {
    ShpMemorySink sink;
    OBR_TRY_VOID(writeShpModel(model, sink));
    return std::move(sink.bytes);
}

ShpModel read(const Bytes& data) {
    auto model = readShpModel(data);
    EXPECT_TRUE(model) << errorName(model.error());
    return model ? std::move(*model) : ShpModel{};
}

// A model in the writer's order with every chunk kind, at the record sizes given, and two parts
// (the second with two lods and a tree node without faces).
struct Sizes {
    std::uint16_t vertex = 32;
    std::uint16_t attachment = 124;
};
ShpBuilder everyKind(Sizes sizes = {}, std::size_t trailing = 0) {
    ShpBuilder b;
    b.chunk(0, 88, 1, 0x11);
    b.records(1, 312, {fixtures::partRecord("hull"), fixtures::partRecord("gun")});
    // part 0
    b.records(2, 4, {fixtures::u32Record(0)});
    b.chunk(7, 72, 1, 0x22);
    b.chunk(9, sizes.attachment, 2, 0x33);
    b.chunk(10, 24, 1, 0x44);
    b.records(13, 4, {fixtures::u32Record(3)});
    b.chunk(15, 16, 1, 0x55);
    b.chunk(4, sizes.vertex, 3, 0x60);
    b.chunk(3, 80, 1, 0x70);
    b.chunk(6, 64, 1, 'a');
    b.records(8, 4, {fixtures::u32Record(0)});
    b.chunk(11, 28, 2, 0x80);
    b.chunk(12, 12, 1, 0x90);
    b.chunk(14, 20, 1, 0xA0);
    // part 1
    b.records(2, 4, {fixtures::u32Record(0), fixtures::u32Record(0x42c80000)});
    b.chunk(7, 72, 1, 0x23);
    b.chunk(9, sizes.attachment, 0);
    b.chunk(10, 24, 0);
    b.chunk(13, 4, 0);
    b.chunk(15, 16, 0);
    b.chunk(4, sizes.vertex, 1, 0x61).chunk(3, 80, 0).chunk(6, 64, 0);
    b.chunk(4, sizes.vertex, 2, 0x62).chunk(3, 80, 1, 0x71).chunk(6, 64, 1, 'b');
    b.chunk(8, 4, 0);
    b.chunk(16, 76, 1, 0xB0);
    b.end(trailing);
    return b;
}

}  // namespace

TEST(ShpWriter, RewritesFilesInItsOrderByteForByte) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes with_extras;
    {
        // Kept chunks before the header, right after the part chunk, and after the last known one.
        ShpBuilder b;
        b.chunk(5, 3, 2, 0xC0);
        b.chunk(0, 88, 1, 0x11);
        b.records(1, 312, {fixtures::partRecord("hull")});
        b.chunk(17, 1, 5, 0xD0);
        b.emptyPart();
        b.chunk(0x1234, 0, 9);
        b.end();
        with_extras = b.out;
    }
    const Case cases[] = {
        {"every kind", everyKind().out},
        {"short vertices", everyKind({.vertex = 24}).out},
        {"long vertices", [] {
             // Bytes beyond the held size come back as zeros, so the fixture holds zeros there.
             ShpBuilder b = everyKind({.vertex = 36});
             return b.out;
         }()},
        {"attachment tails", everyKind({.attachment = 130}).out},
        {"kept chunks", with_extras},
        {"header only", ShpBuilder().chunk(0, 88, 1, 7).end().out},
        {"zero-size records", ShpBuilder().chunk(0, 88, 1).chunk(1, 312, 0).chunk(16, 0, 0).end().out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = c.file;
        if (std::string_view(c.what) == "long vertices") {
            // Zero what the reader drops beyond each vertex's 32 bytes.
            ShpModel model = read(file);
            auto again = rewrite(model);
            ASSERT_TRUE(again);
            file = *again;
            EXPECT_EQ(read(file).parts[0].lods[0].vertices[1].bytes, model.parts[0].lods[0].vertices[1].bytes);
        }
        auto out = rewrite(read(file));
        ASSERT_TRUE(out) << errorName(out.error());
        EXPECT_EQ(*out, file);
    }
}

TEST(ShpWriter, LeavesOutBytesAfterTheEndMarker) {
    const Bytes file = everyKind({}, 5).out;
    auto out = rewrite(read(file));
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, Bytes(file.begin(), file.end() - 5));
}

TEST(ShpWriter, CutsAndPadsAttachmentTails) {
    ShpModel model = read(everyKind({.attachment = 130}).out);
    model.parts[0].attachment_extras[0] = Bytes(10, 0xEE);  // longer than the 6 bytes of room
    model.parts[0].attachment_extras[1] = Bytes(2, 0xDD);   // shorter
    auto out = rewrite(model);
    ASSERT_TRUE(out);
    ShpModel back = read(*out);
    EXPECT_EQ(back.parts[0].attachment_extras[0], Bytes(6, 0xEE));
    EXPECT_EQ(back.parts[0].attachment_extras[1], (Bytes{0xDD, 0xDD, 0, 0, 0, 0}));
    model.parts[0].attachment_extras.clear();
    out = rewrite(model);
    ASSERT_TRUE(out);
    EXPECT_EQ(read(*out).parts[0].attachment_extras[0], Bytes(6, 0));
}

TEST(ShpWriter, AKindTheFileNeverHeldIsWrittenNowhere) {
    const Bytes file = ShpBuilder().chunk(0, 88, 1).records(1, 312, {fixtures::partRecord("p")}).end().out;
    ShpModel model = read(file);
    ASSERT_EQ(model.parts.size(), 1u);
    auto out = rewrite(model);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, file);
}

TEST(ShpWriter, RefusesWhatItCannotWriteBack) {
    const ShpModel base = read(everyKind().out);
    struct Case {
        const char* what;
        void (*change)(ShpModel&);
        Error expected;
    };
    const Case cases[] = {
        {"no header size", [](ShpModel& m) { m.record_sizes[0].reset(); }, Error::LeftOut},
        {"records of a left-out kind", [](ShpModel& m) { m.record_sizes[16].reset(); }, Error::LeftOut},
        {"65,536 records", [](ShpModel& m) { m.firing_arcs.resize(65536); }, Error::TooManyRecords},
        {"node face lists", [](ShpModel& m) { m.parts[1].node_face_lists.clear(); }, Error::UnevenNodeFaces},
        {"tails", [](ShpModel& m) {
             m.record_sizes[9] = 125;
             m.parts[0].attachment_extras.assign(1, Bytes(1));
         }, Error::UnevenTails},
        {"kept chunk of kind 3", [](ShpModel& m) { m.extra_chunks.push_back({0, {}, 3, 0, 0}); }, Error::NamedTag},
        {"kept end chunk", [](ShpModel& m) { m.extra_chunks.push_back({0, {}, 0xFFFF, 0, 0}); }, Error::NamedTag},
        {"uneven kept chunk", [](ShpModel& m) { m.extra_chunks.push_back({0, Bytes(3), 17, 2, 2}); }, Error::UnevenChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShpModel model = base;
        c.change(model);
        auto out = rewrite(model);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error(), c.expected);
    }
    ShpModel most = base;
    most.firing_arcs.resize(65535);
    auto out = rewrite(most);
    ASSERT_TRUE(out);
    EXPECT_EQ(read(*out).firing_arcs.size(), 65535u);
}

TEST(ShpWriter, WhatItWritesReadsBackToTheSameStream) {
    // Any model the reader makes of a damaged file is written, and its rewrite is a fixed point:
    // read and written again, it gives the same bytes.
    std::mt19937 rng(211);
    const Bytes seed = everyKind({.attachment = 130}).out;
    int written = 0;
    for (int i = 0; i < 60; ++i) {
        const Bytes input = fixtures::mutate(seed, rng);
        auto model = readShpModel(input);
        if (!model) continue;
        // A kept record size of up to 65,535 bytes applies to every record of its kind, so a
        // small damaged file can stand for a rewrite of hundreds of megabytes: left out here.
        if (model->record_sizes[4].value_or(0) > 1024 || model->record_sizes[3].value_or(0) > 1024) continue;
        auto once = rewrite(*model);
        if (!once) continue;  // a damaged file can hold a kept chunk of a named kind
        if (once->size() > (4u << 20)) continue;
        ++written;
        auto again = readShpModel(*once);
        ASSERT_TRUE(again) << errorName(again.error());
        auto twice = rewrite(*again);
        ASSERT_TRUE(twice) << errorName(twice.error());
        ASSERT_EQ(*twice, *once) << "round " << i;
    }
    EXPECT_GT(written, 5);
}

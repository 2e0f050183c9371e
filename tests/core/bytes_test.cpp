#include "core/bytes.h"

#include <gtest/gtest.h>

namespace {

using core::ByteReader;
using core::ByteWriter;
using core::Bytes;
using core::Endian;

TEST(ByteReader, ReadsLittleAndBigEndian) {
    const Bytes data{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    ByteReader le(data);
    EXPECT_EQ(*le.u16(), 0x0201);
    EXPECT_EQ(*le.u32(), 0x06050403u);
    ByteReader be(data, Endian::big);
    EXPECT_EQ(*be.u16(), 0x0102);
    EXPECT_EQ(*be.u32(), 0x03040506u);
    EXPECT_EQ(*ByteReader(data).u64(), 0x0807060504030201ull);
}

TEST(ByteReader, ShortReadFailsAndKeepsPosition) {
    const Bytes data{0xff, 0xff, 0xff};
    ByteReader r(data);
    EXPECT_EQ(*r.i16(), -1);
    EXPECT_EQ(r.u32().error(), Error::Truncated);
    EXPECT_EQ(r.position(), 2u);
    EXPECT_EQ(r.bytes(2).error(), Error::Truncated);
    EXPECT_EQ(r.skip(2).error(), Error::Truncated);
    EXPECT_EQ(r.seek(4).error(), Error::Truncated);
    EXPECT_EQ(*r.u8(), 0xff);
    EXPECT_TRUE(r.atEnd());
    EXPECT_EQ(r.u8().error(), Error::Truncated);
}

TEST(ByteReader, OffsetReadsRejectOverflowingOffsets) {
    const Bytes data{1, 2, 3, 4};
    EXPECT_EQ(*core::readU32le(data, 0), 0x04030201u);
    EXPECT_EQ(*core::readU16be(data, 2), 0x0304);
    EXPECT_EQ(core::readU32le(data, 1).error(), Error::Truncated);
    EXPECT_EQ(core::readU16le(data, SIZE_MAX).error(), Error::Truncated);
}

TEST(ByteWriter, RoundTripsThroughReader) {
    for (Endian e : {Endian::little, Endian::big}) {
        ByteWriter w(e);
        w.u8(7);
        w.i16(-2);
        w.u32(0xdeadbeef);
        w.i64(-5);
        w.f32(1.5f);
        w.f64(-0.25);
        w.fixedString("abc", 6);
        w.fixedString("toolong", 3);
        Bytes b = w.take();
        ByteReader r(b, e);
        EXPECT_EQ(*r.u8(), 7);
        EXPECT_EQ(*r.i16(), -2);
        EXPECT_EQ(*r.u32(), 0xdeadbeefu);
        EXPECT_EQ(*r.i64(), -5);
        EXPECT_EQ(*r.f32(), 1.5f);
        EXPECT_EQ(*r.f64(), -0.25);
        EXPECT_EQ(*r.fixedString(6), "abc");
        EXPECT_EQ(*r.fixedString(3), "too");
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(ByteWriter, PatchesAnEarlierValue) {
    ByteWriter w;
    w.u32(0);
    w.u8(9);
    w.patchU32(0, 0x11223344);
    EXPECT_EQ(w.data(), (Bytes{0x44, 0x33, 0x22, 0x11, 9}));
}

}  // namespace

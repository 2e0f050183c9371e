// The recordings' containers on hand-made bytes: Ogg pages with their checksums, packets that span
// pages, MP3 frames behind tags, and the FLAC stream header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes.h"
#include "formats/recording_containers.h"

using core::Bytes;

namespace {

struct PageSpec {
    std::uint32_t sequence = 0;
    std::uint8_t type = 0;  // 1 continued, 2 first, 4 last
    std::int64_t granule = 0;
    std::vector<std::uint8_t> lacing;
    Bytes body;
    std::uint32_t serial = 7;
};

// An Ogg page with its checksum.
Bytes oggPage(const PageSpec& p) {
    core::ByteWriter w;
    w.text("OggS");
    w.u8(0);
    w.u8(p.type);
    w.u64(static_cast<std::uint64_t>(p.granule));
    w.u32(p.serial);
    w.u32(p.sequence);
    w.u32(0);
    w.u8(static_cast<std::uint8_t>(p.lacing.size()));
    for (std::uint8_t v : p.lacing) w.u8(v);
    w.bytes(p.body);
    Bytes page = w.take();
    const std::uint32_t crc = formats::oggChecksum(page);
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return page;
}

Bytes filled(std::size_t n, std::uint8_t value) { return Bytes(n, value); }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The packets' lengths and first bytes, read to the end.
std::vector<std::string> packets(const Bytes& file) {
    formats::OggReader r;
    r.data = file;
    std::vector<std::string> out;
    for (;;) {
        auto p = formats::nextOggPacket(r);
        EXPECT_TRUE(p.ok());
        if (!p || !*p) return out;
        out.push_back(std::to_string((*p)->size()) + ":" + std::to_string((*p)->empty() ? 0 : (**p)[0]));
    }
}

}  // namespace

TEST(OggPages, TheChecksumIsOggs) {
    // The check value of "123456789": polynomial 0x04C11DB7, not reflected, from 0, no final inversion.
    EXPECT_EQ(formats::oggChecksum(core::asBytes("123456789")), 0x89A1897Fu);
}

TEST(OggPages, PacketsWithinAndAcrossPages) {
    const Bytes file = join({oggPage({0, 2, 0, {10, 255}, join({filled(10, 1), filled(255, 2)})}),
                             oggPage({1, 1, 5, {20, 3}, join({filled(20, 2), filled(3, 3)})})});
    EXPECT_EQ(packets(file), (std::vector<std::string>{"10:1", "275:2", "3:3"}));
}

TEST(OggPages, AFlippedByteSkipsItsPage) {
    Bytes second = oggPage({1, 0, 5, {4}, filled(4, 2)});
    second[30] ^= 1;
    const Bytes file = join({oggPage({0, 2, 0, {4}, filled(4, 1)}), second, oggPage({2, 4, 9, {4}, filled(4, 3)})});
    EXPECT_EQ(packets(file), (std::vector<std::string>{"4:1", "4:3"}));
}

TEST(OggPages, ASequenceGapDropsTheSpanningPacket) {
    const Bytes file = join({oggPage({0, 2, 0, {4, 255}, join({filled(4, 1), filled(255, 2)})}),
                             oggPage({2, 1, 5, {6, 5}, join({filled(6, 2), filled(5, 3)})})});
    EXPECT_EQ(packets(file), (std::vector<std::string>{"4:1", "5:3"}));
}

TEST(OggPages, OtherStreamsAndPagesAfterTheEndArePassedOver) {
    PageSpec other{1, 0, 5, {4}, filled(4, 9)};
    other.serial = 8;
    const Bytes file = join({oggPage({0, 2, 0, {4}, filled(4, 1)}), oggPage(other), oggPage({1, 4, 9, {4}, filled(4, 3)}),
                             oggPage({2, 0, 12, {4}, filled(4, 4)})});
    EXPECT_EQ(packets(file), (std::vector<std::string>{"4:1", "4:3"}));
}

namespace {

Bytes withText(std::string_view text, std::size_t size, std::size_t at = 0) {
    Bytes b(size, 0);
    std::copy(text.begin(), text.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

Result<formats::OggCodecSetup> headers(std::initializer_list<Bytes> first_packets) {
    std::vector<std::uint8_t> lacing;
    Bytes body;
    for (const Bytes& p : first_packets) {
        lacing.push_back(static_cast<std::uint8_t>(p.size()));
        body.insert(body.end(), p.begin(), p.end());
    }
    const Bytes file = oggPage({0, 2, 0, lacing, body});
    formats::OggReader r;
    r.data = file;
    return formats::readOggHeaders(r);
}

}  // namespace

TEST(OggHeaders, OpusAndVorbisSetUpTheirDecoders) {
    Bytes head = withText("OpusHead", 19);
    head[9] = 2;
    head[10] = 0x38, head[11] = 0x01;
    const auto opus = headers({head, withText("OpusTags", 8)});
    ASSERT_TRUE(opus.ok());
    EXPECT_EQ(opus->pre_skip, 312);
    EXPECT_EQ(opus->channels, 2);
    EXPECT_EQ(opus->sample_rate, 48000u);
    EXPECT_EQ(opus->extra, head);

    Bytes id = withText("vorbis", 30, 1);
    id[0] = 1, id[11] = 1, id[12] = 0x22, id[13] = 0x56;
    Bytes comment = withText("vorbis", 7, 1);
    comment[0] = 3;
    Bytes books = withText("vorbis", 9, 1);
    books[0] = 5;
    const auto vorbis = headers({id, comment, books});
    ASSERT_TRUE(vorbis.ok());
    EXPECT_EQ(vorbis->codec, formats::TrackCodec::vorbis);
    EXPECT_EQ(vorbis->sample_rate, 22050u);
    EXPECT_EQ(vorbis->extra.size(), 3 + 30u + 7 + 9);
    EXPECT_EQ(vorbis->extra[0], 2);
    EXPECT_EQ(vorbis->extra[1], 30);
    EXPECT_EQ(vorbis->extra[2], 7);
}

TEST(OggHeaders, RefusedStreams) {
    Bytes no_channels = withText("OpusHead", 19);
    Bytes flac = withText("\x7F" "FLAC", 13);
    struct Case { std::string_view what; Result<formats::OggCodecSetup> got; Error expected; };
    const Case cases[] = {
        {"no packet", headers({}), Error::NoStream},
        {"opus without channels", headers({no_channels, withText("OpusTags", 8)}), Error::BadHeaders},
        {"flac in ogg", headers({flac}), Error::UnknownCodec},
        {"vorbis without channels", headers({withText("\x01vorbis", 30)}), Error::BadHeaders},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.got.ok());
        EXPECT_EQ(c.got.error(), c.expected);
    }
}

namespace {

// An MPEG-1 Layer III header: 128 kbit/s at 44,100 Hz, 417 bytes a frame.
Bytes mp3Frame(std::uint8_t bitrate_index = 9, std::uint8_t rate_index = 0, std::uint8_t mode = 0) {
    Bytes f(417, 0);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = static_cast<std::uint8_t>(bitrate_index << 4 | rate_index << 2);
    f[3] = static_cast<std::uint8_t>(mode << 6);
    return f;
}

}  // namespace

TEST(Mp3Frames, AnId3TagWithAFooterIsSkipped) {
    Bytes tag = withText("ID3", 4020);
    tag[3] = 4;
    tag[5] = 0x10;
    tag[8] = 0x1F;  // 4,000 as a syncsafe number: 31 x 128 + 32
    tag[9] = 0x20;
    // A frame's sync inside the tag is not looked at.
    tag[100] = 0xFF, tag[101] = 0xFB, tag[102] = 0x90;
    const Bytes file = join({tag, mp3Frame(9, 0, 3), mp3Frame()});
    EXPECT_EQ(formats::mp3FramesStart(file), 4020u);
    formats::Mp3Scanner s{file, formats::mp3FramesStart(file)};
    const auto first = formats::nextMp3Frame(s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes.data(), file.data() + 4020);
    EXPECT_EQ(first->channels, 1);
    EXPECT_EQ(first->bitrate, 128000u);
    EXPECT_TRUE(formats::nextMp3Frame(s));
    EXPECT_FALSE(formats::nextMp3Frame(s));
}

TEST(Mp3Frames, BadHeadersAnId3v1TagAndATruncatedFrameAreNotFrames) {
    const Bytes file = join({mp3Frame(0), mp3Frame(15), mp3Frame(9, 3), withText("TAG", 128)});
    formats::Mp3Scanner s{file, 0};
    EXPECT_FALSE(formats::nextMp3Frame(s));
    Bytes cut = mp3Frame();
    cut.resize(300);
    formats::Mp3Scanner t{cut, 0};
    EXPECT_FALSE(formats::nextMp3Frame(t));
}

TEST(FlacHeader, StreamInfoOrItsErrors) {
    Bytes file = withText("fLaC", 42);
    file[7] = 34;
    file[18] = 0x05, file[19] = 0x62, file[20] = 0x22;  // 22,050 Hz, 2 channels
    const auto info = formats::readFlacStreamInfo(file);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->sample_rate, 22050u);
    EXPECT_EQ(info->channels, 2);
    file[4] = 0x80;  // the last-block bit is ignored
    EXPECT_TRUE(formats::readFlacStreamInfo(file).ok());
    Bytes short_file(file.begin(), file.begin() + 41);
    EXPECT_EQ(formats::readFlacStreamInfo(short_file).error(), Error::NoStreamInfo);
    file[4] = 4;  // a comment block first
    EXPECT_EQ(formats::readFlacStreamInfo(file).error(), Error::NoStreamInfo);
    EXPECT_EQ(formats::readFlacStreamInfo(withText("fLa", 3)).error(), Error::NotFlac);
}

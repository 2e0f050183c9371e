#include <gtest/gtest.h>

#include "force_effect_fixture.h"
#include "formats/force_effect.h"

namespace {

using core::Bytes;
using formats::parseForceEffect;
using namespace frc_fixture;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes withU32(Bytes payload_bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) payload_bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return payload_bytes;
}

TEST(ForceEffectFile, NodesAreReadWithEveryField) {
    Node w = wave(7, 102, 2, 60, -80, 250);
    w.name = "buzz";
    w.gain = 90;
    w.attack_time = 20;
    w.sustain_time = 60;
    w.fade_time = 20;
    w.attack_level = 0;
    w.fade_level = -5;
    w.sustain_level = 100;
    auto nodes = parseForceEffect(effectFile({w, pause(8, 100), group(9, 202, {7, 8})}));
    ASSERT_TRUE(nodes) << errorName(nodes.error());
    ASSERT_EQ(nodes->size(), 3u);
    const formats::ForceEffectNode& n = (*nodes)[0];
    EXPECT_EQ(n.name, "buzz");
    EXPECT_EQ(n.id, 7u);
    EXPECT_EQ(n.kind, formats::ForceNodeKind::wave);
    EXPECT_EQ(n.shape_or_order, 102u);
    EXPECT_EQ(n.frequency, 2u);
    EXPECT_EQ(n.level_a, 60);
    EXPECT_EQ(n.level_b, -80);
    EXPECT_EQ(n.kept, 0xA5A5A5A5u);
    EXPECT_EQ(n.duration_ms, 250u);
    EXPECT_EQ(n.gain, 90u);
    EXPECT_EQ(n.envelope.attack_time, 20u);
    EXPECT_EQ(n.envelope.fade_level, -5);
    EXPECT_EQ(n.envelope.sustain_level, 100);
    EXPECT_EQ((*nodes)[1].kind, formats::ForceNodeKind::pause);
    EXPECT_EQ((*nodes)[2].children, (std::vector<std::uint32_t>{7, 8}));
}

TEST(ForceEffectFile, AcceptedShapesOfTheFile) {
    const Bytes one_node = nodesBody({wave(1, 101, 0, 100, 0, 10)});
    Bytes odd = chunk("junk", Bytes{1, 2, 3});  // an odd size and its pad byte
    Bytes in_list = chunk("LIST", concat({Bytes{'f', 'o', 'r', 'c'}, one_node}));
    struct Case { const char* what; Bytes file; std::size_t nodes; };
    const Case cases[] = {
        {"header alone, size 4", riff({}), 0},
        {"a size field under 4 counts as no body", withU32(riff(one_node), 4, 2), 0},
        {"bytes past the RIFF size are left unread", concat({withU32(riff(one_node), 4, 4), Bytes{9, 9, 9}}), 0},
        {"an odd chunk and its pad byte", riff(concat({odd, one_node})), 1},
        {"chunks inside a LIST", riff(in_list), 1},
        {"waveform 101", effectFile({wave(1, 101, 0, 1, 1, 1)}), 1},
        {"waveform 111", effectFile({wave(1, 111, 0, 1, 1, 1)}), 1},
        {"two data chunks after one id", riff(concat({one_node, chunk("data", payload(pause(9, 5)))})), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto nodes = parseForceEffect(c.file);
        ASSERT_TRUE(nodes) << errorName(nodes.error());
        EXPECT_EQ(nodes->size(), c.nodes);
    }
}

TEST(ForceEffectFile, AnIdNamesEveryNodeUntilTheNext) {
    const Bytes file = riff(concat({idChunk(4), chunk("data", payload(wave(1, 101, 0, 100, 0, 10))),
                                    chunk("data", payload(pause(2, 20))), chunk("data", payload(group(3, 202, {4}))),
                                    idChunk(6), chunk("data", payload(pause(7, 30)))}));
    auto nodes = parseForceEffect(file);
    ASSERT_TRUE(nodes) << errorName(nodes.error());
    ASSERT_EQ(nodes->size(), 4u);
    const std::uint32_t ids[] = {4, 4, 4, 6};
    const formats::ForceNodeKind kinds[] = {formats::ForceNodeKind::wave, formats::ForceNodeKind::pause,
                                            formats::ForceNodeKind::group, formats::ForceNodeKind::pause};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*nodes)[i].id, ids[i]);
        EXPECT_EQ((*nodes)[i].kind, kinds[i]);
    }
}

TEST(ForceEffectFile, EachDefectRefusesTheWholeFile) {
    const Node good = wave(1, 101, 0, 100, 0, 10);
    const Bytes good_body = nodesBody({good});
    const Bytes wave_payload = payload(good);
    const Bytes group_payload = payload(group(2, 203, {1}));
    auto fileWith = [&](const Bytes& data_payload) { return riff(concat({good_body, idChunk(5), chunk("data", data_payload)})); };
    Bytes short_chunk = riff(good_body);
    short_chunk.insert(short_chunk.end(), {'d', 'a', 't', 'a', 200, 0, 0, 0});
    short_chunk = withU32(short_chunk, 4, static_cast<std::uint32_t>(short_chunk.size() - 8));

    struct Case { const char* what; Bytes file; };
    const Case cases[] = {
        {"under 12 bytes", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'F', 'O', 'R'}},
        {"not RIFF", withU32(riff({}), 0, 0x46464952 + 1)},
        {"not FORC", withU32(riff({}), 8, 0x43524F47)},
        {"three stray bytes", riff(concat({good_body, Bytes{1, 2, 3}}))},
        {"a chunk running past the end", short_chunk},
        {"a data chunk without an id", riff(chunk("data", wave_payload))},
        {"an id chunk under 4 bytes", riff(concat({chunk("id  ", Bytes{1, 2}), chunk("data", wave_payload)}))},
        {"a LIST under 4 bytes", riff(chunk("LIST", Bytes{1, 2}))},
        {"a data chunk under 136 bytes", fileWith(Bytes(wave_payload.begin(), wave_payload.begin() + 135))},
        {"a header size other than 104", fileWith(withU32(wave_payload, 0, 103))},
        {"an envelope size other than 32", fileWith(withU32(wave_payload, 104, 33))},
        {"kind 0", fileWith(withU32(wave_payload, 68, 0))},
        {"kind 4", fileWith(withU32(wave_payload, 68, 4))},
        {"waveform 100", fileWith(withU32(wave_payload, 72, 100))},
        {"waveform 112", fileWith(withU32(wave_payload, 72, 112))},
        {"a wave under 156 bytes", fileWith(Bytes(wave_payload.begin(), wave_payload.begin() + 155))},
        {"group order 201", fileWith(withU32(group_payload, 72, 201))},
        {"a group under 148 bytes", fileWith(Bytes(group_payload.begin(), group_payload.begin() + 147))},
        {"more child ids than the chunk holds", fileWith(withU32(group_payload, 140, 2))},
        {"a child count that wraps", fileWith(withU32(group_payload, 140, 0x40000001))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto nodes = parseForceEffect(c.file);
        ASSERT_FALSE(nodes);
        EXPECT_EQ(nodes.error(), Error::NotAnEffectFile);
    }
}

TEST(ForceEffectFile, WaveShapesHaveTheirNames) {
    EXPECT_EQ(formats::waveShapeName(101), "constant");
    EXPECT_EQ(formats::waveShapeName(104), "square_low");
    EXPECT_EQ(formats::waveShapeName(111), "sawtooth_down");
    EXPECT_FALSE(formats::waveShapeName(100));
    EXPECT_FALSE(formats::waveShapeName(112));
}

}  // namespace

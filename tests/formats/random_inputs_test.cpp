// Thousands of mutated inputs per reader, from a fixed seed: no reader may crash, hang or break
// its own promises on damaged files. The fuzz targets go further under the sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "formats/font.h"
#include "formats/hog.h"
#include "formats/language.h"
#include "formats/picture.h"
#include "formats/shp.h"
#include "formats/sprite.h"

using namespace formats;

namespace {
constexpr int rounds = 3000;
}

TEST(RandomInputs, HogArchives) {
    std::mt19937 rng(101);
    const Bytes seed = fixtures::buildHog(
        {{"palette.tga", fixtures::bytesOf("PAL")}, {"text", fixtures::packRefPack(fixtures::sampleText(300))}}, 2, 10);
    for (int i = 0; i < rounds; ++i) {
        const Bytes input = fixtures::mutate(seed, rng);
        auto hog = openHogArchive(memoryStorage(input));
        if (!hog) continue;
        for (const HogEntry& e : hog->entries) {
            ASSERT_LE(std::uint64_t{e.offset} + e.size, input.size());
            (void)readHogMember(*hog, e.offset, e.size);
        }
    }
}

TEST(RandomInputs, RefPackStreams) {
    std::mt19937 rng(102);
    const Bytes seed = fixtures::packRefPack(fixtures::sampleText(2000));
    for (int i = 0; i < rounds; ++i) {
        const Bytes input = fixtures::mutate(seed, rng);
        auto out = unpackRefPack(input);
        if (out) {
            ASSERT_EQ(out->size(), (std::size_t{input[2]} << 16) | (std::size_t{input[3]} << 8) | input[4]);
        }
    }
}

TEST(RandomInputs, LanguageFiles) {
    std::mt19937 rng(103);
    fixtures::LanguageTable t;
    for (std::uint32_t id = 1; id < 40; ++id) t[id] = u"string";
    const Bytes seed = fixtures::buildLanguageDll({t, t});
    for (int i = 0; i < rounds; ++i) {
        const Bytes input = fixtures::mutate(seed, rng);
        auto strings = parseLanguageStrings(input);
        if (!strings) continue;
        for (const std::string& s : *strings) ASSERT_TRUE(!s.empty() && s.size() <= 998);
        std::uint8_t dest[32];
        ASSERT_LE(utf8ToGameText(dest, core::asText(input)).size(), sizeof dest);
    }
}

TEST(RandomInputs, BitmapFonts) {
    std::mt19937 rng(104);
    const Bytes seed = fixtures::buildFont(80, 3, {{'A', 2, 20}, {'b', 3, 4}, {'0', 0, 1}, {70, 5, 30}}, 768);
    for (int i = 0; i < rounds; ++i) {
        const Bytes input = fixtures::mutate(seed, rng);
        auto layout = checkFont(input);
        if (!layout) continue;
        Font font = outlineBaseFromFont(input, *layout);
        ASSERT_LE(font.color_mode, 2);
    }
}

TEST(RandomInputs, TgaPictures) {
    std::mt19937 rng(105);
    fixtures::TgaSpec packed;
    packed.type = 10;
    packed.width = 5;
    packed.height = 2;
    fixtures::TgaSpec mapped;
    mapped.type = 9;
    mapped.depth = 8;
    mapped.map_type = 1;
    mapped.map_length = 256;
    mapped.width = 3;
    mapped.height = 3;
    const Bytes seeds[] = {fixtures::buildTga(packed, fixtures::bytesOf({0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x84, 1, 1, 1})),
                           fixtures::buildTga(mapped, fixtures::bytesOf({0x88, 4}))};
    for (int i = 0; i < rounds; ++i) {
        const Bytes input = fixtures::mutate(seeds[i % 2], rng);
        auto picture = decodeTga(input);
        if (picture) {
            ASSERT_EQ(picture->pixels.size(), picture->byteCount());
        }
    }
}

TEST(RandomInputs, SpriteSets) {
    std::mt19937 rng(106);
    const Bytes seed = fixtures::buildSprite(
        {Bytes(768, 5), fixtures::shapeBlock(0, 0, 1, 1, fixtures::bytesOf({0x04, 0x05, 0x00, 0x01, 0x01, 0x03, 0x07, 0x00})),
         Bytes(256, 1), fixtures::shapeBlock(-3, -2, 4, 0, fixtures::bytesOf({0x07, 1, 2, 3, 0x00, 0x01, 0x08, 0x00, 0x00}))});
    for (int i = 0; i < rounds; ++i) {
        auto set = openSpriteSet(fixtures::mutate(seed, rng));
        if (!set) continue;
        const std::vector<SpriteBlockKind> kinds = classifySpriteBlocks(*set);
        for (std::uint32_t b = 0; b < set->block_count; ++b) {
            const SpriteBlock block = spriteShape(*set, b);
            ASSERT_EQ(kinds[b], block.kind) << b;
            const auto pixels = decodeShapePixels(block);
            if (block.kind == SpriteBlockKind::shape) {
                ASSERT_EQ(pixels.size(), std::size_t{shapeBounds(block.bytes)->width()} * shapeBounds(block.bytes)->height());
            }
        }
    }
}

TEST(RandomInputs, ShpModels) {
    std::mt19937 rng(107);
    const Bytes seed = fixtures::sampleShp();
    for (int i = 0; i < rounds; ++i) {
        const Bytes input = fixtures::mutate(seed, rng);
        auto model = readShpModel(input);
        if (!model) continue;
        ASSERT_LE(model->trailing_bytes, input.size());
        for (const ModelPart& part : model->parts) ASSERT_EQ(part.node_face_lists.size(), part.tree_nodes.size());
    }
}

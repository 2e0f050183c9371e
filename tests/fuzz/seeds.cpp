// Writes seed inputs for the fuzz targets into <folder>/<target>/, built with the test fixtures.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../tool/btga_fixture.h"
#include "../tool/xbe_fixture.h"
#include "fixtures.h"
#include "force_effect_fixture.h"
#include "formats/film.h"
#include "formats/png.h"
#include "formats/speech_codec.h"
#include "mission_fixture.h"
#include "png_fixture.h"
#include "support/wave_image.h"

namespace {

using core::Bytes;

void put(const std::filesystem::path& root, const std::string& target, const std::string& name, const core::Bytes& b) {
    std::filesystem::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Every colour type and bit depth, interlaced, each with its own row filter; a palette and
// transparency where the type takes them. Then what the writers write: RGBA and indexed.
void putPngs(const std::filesystem::path& root) {
    using namespace png_fixture;
    Bytes palette;
    for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i), 7});
    for (const auto& [colour, depths] : colour_depths) {
        for (int depth : depths) {
            const Samples s = randomSamples(9, 7, depth, colour, static_cast<std::uint32_t>(colour * 100 + depth));
            std::vector<Chunk> chunks = {{"IHDR", ihdr(9, 7, depth, colour, 1)}};
            if (colour == 3) {
                const std::size_t entries = std::min<std::size_t>(16, std::size_t{1} << depth);
                chunks.push_back({"PLTE", Bytes(palette.begin(), palette.begin() + static_cast<std::ptrdiff_t>(entries * 3))});
                chunks.push_back({"tRNS", {0, 128}});
            } else if (colour == 0) {
                chunks.push_back({"tRNS", {0, 1}});
            } else if (colour == 2) {
                chunks.push_back({"tRNS", {0, 1, 0, 2, 0, 3}});
            }
            chunks.push_back({"IDAT", imageData(s, true, (colour + depth) % 5)});
            chunks.push_back({"IEND", {}});
            put(root, "png_fuzz", "colour" + std::to_string(colour) + "_depth" + std::to_string(depth) + "_interlaced", pngOf(chunks));
        }
    }
    Bytes rgba(6 * 5 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
    put(root, "png_fuzz", "written_rgba", *formats::encodePng(6, 5, rgba));
    formats::IndexedPicture indexed;
    indexed.width = 6;
    indexed.height = 5;
    indexed.see_through = 3;
    for (std::size_t i = 0; i < indexed.palette.size(); ++i) indexed.palette[i] = static_cast<std::uint8_t>(i);
    Bytes indices(30);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 7);
    put(root, "png_fuzz", "written_indexed", *formats::encodeIndexedPng(indexed, indices));
}

// A face film as the tool encodes it: a key frame, delta frames that move, change and keep
// blocks, a see-through colour, and the end chunk.
void putFilm(const std::filesystem::path& root) {
    constexpr std::uint32_t w = 16, h = 8;
    std::vector<Bytes> frames;
    for (int f = 0; f < 4; ++f) {
        Bytes rgba(std::size_t{w} * h * 4);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = &rgba[(std::size_t{y} * w + x) * 4];
                const std::uint32_t sx = (x + static_cast<std::uint32_t>(f) * 4) % w;
                p[0] = static_cast<std::uint8_t>(sx * 16);
                p[1] = static_cast<std::uint8_t>(y * 32 + (f == 2 && x < 4 ? 90 : 0));
                p[2] = static_cast<std::uint8_t>((sx ^ y) * 8);
                p[3] = 255;
                if (x == 0 && y == 0) p[0] = 255, p[1] = 0, p[2] = 216;
            }
        }
        frames.push_back(std::move(rgba));
    }
    const std::vector<core::ByteSpan> spans(frames.begin(), frames.end());
    put(root, "film_fuzz", "face", *formats::encodeFaceFilm(w, h, spans));
    put(root, "film_fuzz", "still", *formats::encodeFaceFilm(w, h, std::span(spans).first(1)));
}

// The speech target takes the decoded length (two bytes, big-endian) and the unscrambled payload
// of what the tool's encoder writes.
void putSpeech(const std::filesystem::path& root) {
    std::vector<std::int16_t> voice(3000);
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        const double t = static_cast<double>(i) / formats::speech_rate;
        const double tone = 6000 * std::sin(2 * 3.14159265 * (180 + 400 * t) * t);
        voice[i] = static_cast<std::int16_t>(i < 600 ? 0 : tone + static_cast<double>(rng() % 800) - 400);
    }
    Bytes file = *formats::encodeSpeech(voice);
    formats::scrambleSpeechPayload(file);
    const std::uint32_t length = static_cast<std::uint32_t>(voice.size() * 2);
    Bytes seed = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    seed.insert(seed.end(), file.begin() + 12, file.end());
    put(root, "speech_fuzz", "voice", seed);
}

// WAVE images of each format the decoders play, and a bank holding them.
void putSounds(const std::filesystem::path& root) {
    auto wave = [](std::uint16_t format, std::uint16_t channels, std::uint16_t align, std::uint16_t bits,
                   std::uint16_t samples_per_block, std::size_t bytes) {
        Bytes data(bytes);
        for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(i * 29 + 3);
        return test_support::waveImage(format, channels, 22050, align, bits, data, samples_per_block,
                                       static_cast<std::uint32_t>(bytes));
    };
    const Bytes sounds[] = {wave(1, 1, 1, 8, 0, 50), wave(1, 2, 4, 16, 0, 64), wave(17, 1, 36, 4, 65, 80),
                            wave(17, 2, 72, 4, 65, 150)};
    const char* names[] = {"pcm8", "pcm16_stereo", "adpcm", "adpcm_stereo"};
    for (std::size_t i = 0; i < 4; ++i) put(root, "wave_fuzz", names[i], sounds[i]);
    core::ByteWriter bank;
    bank.text("2.00");
    bank.u32(4);
    std::uint32_t offset = 8 + 4 * 12;
    for (std::size_t i = 0; i < 4; ++i) {
        bank.u32(offset);
        bank.u32(static_cast<std::uint32_t>(sounds[i].size()));
        bank.u32(static_cast<std::uint32_t>(i));
        offset += static_cast<std::uint32_t>(sounds[i].size());
    }
    for (const Bytes& s : sounds) bank.bytes(s);
    put(root, "sound_bank_fuzz", "four", bank.take());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: formats_fuzz_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    using namespace fixtures;
    putSounds(root);
    const core::Bytes text = sampleText(600);
    put(root, "hog_fuzz", "small", buildHog({{"palette.tga", bytesOf("PAL")}, {"packed", packRefPack(text)}}, 2, 12));
    put(root, "refpack_fuzz", "text", packRefPack(text));
    put(root, "refpack_fuzz", "literals", packRefPackLiterals(sampleText(100)));
    put(root, "language_fuzz", "strings", buildLanguageDll({{{1, u"one"}, {2, u"two \u20AC"}, {17, u"x"}}}));
    put(root, "font_fuzz", "palette", buildFont(80, 3, {{'A', 2, 20}, {'b', 3, 4}, {'0', 0, 1}}, 768));
    put(root, "font_fuzz", "plain", buildFont(3, 2, {{1, 2, 7}}));
    {
        TgaSpec packed;
        packed.type = 10;
        packed.width = 5;
        packed.height = 2;
        put(root, "tga_fuzz", "runs", buildTga(packed, bytesOf({0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x84, 1, 1, 1})));
        TgaSpec mapped;
        mapped.type = 9;
        mapped.depth = 8;
        mapped.map_type = 1;
        mapped.map_length = 256;
        mapped.width = 3;
        mapped.height = 3;
        put(root, "tga_fuzz", "mapped", buildTga(mapped, bytesOf({0x88, 4})));
        TgaSpec plain;
        plain.width = 2;
        plain.height = 2;
        plain.depth = 32;
        plain.descriptor = 0x20;
        put(root, "tga_fuzz", "plain", buildTga(plain, core::Bytes(16, 9)));
    }
    put(root, "sprite_fuzz", "blocks",
        buildSprite({core::Bytes(768, 5), shapeBlock(0, 0, 1, 1, bytesOf({0x04, 0x05, 0x00, 0x01, 0x01, 0x03, 0x07, 0x00})),
                     core::Bytes(256, 1), shapeBlock(-3, -2, 4, 0, bytesOf({0x07, 1, 2, 3, 0x00, 0x01, 0x08, 0x00, 0x00}))}));
    put(root, "shp_fuzz", "sample", sampleShp());
    const core::Bytes mission = mission_fixture::buildMission(mission_fixture::sampleMission());
    put(root, "mission_image_fuzz", "sample", mission);
    put(root, "mission_vm_fuzz", "sample", mission);
    const std::size_t script_at = mission_fixture::entryOffset(mission, 6);
    putPngs(root);
    putFilm(root);
    putSpeech(root);
    put(root, "force_effect_fuzz", "tree",
        frc_fixture::effectFile({frc_fixture::wave(1, 102, 2, 100, -100, 200), frc_fixture::pause(2, 100),
                                 frc_fixture::wave(3, 101, 40, 60, -80, 200), frc_fixture::group(4, 202, {1, 2, 3})}));
    auto source = [](std::string_view s) { return core::Bytes(s.begin(), s.end()); };
    put(root, "mission_source_fuzz", "declarations",
        source("a = ship(\"A\", { type = \"x\", position = { 1, -2, 3/4 } })\ng = flight_group(\"G\")\n"
             "s = squad(\"S\", { a, g })\nmission({ name = \"M\" })\n"));
    put(root, "mission_source_fuzz", "trigger",
        source("p = part(\"P\", function(x) if x > 1 then return 1 else x += 2 end return 0 end)\n"
             "on(a, \"destroyed\", { repeats = \"always\" }, function(v) local r = last_event(a, \"x\", `y`) end)\n"));
    put(root, "dkf_block_text_fuzz", "model",
        source("model\n{\n// Maya scene C:/a.mb\nmodel\n{\nname(hull_c1)\nmatrix(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1)\n"
               "meshname(hull.msh)\nf({1, 2}, a(b), )\n}\n}\n"));
    put(root, "dkf_texture_fuzz", "bgra", tool_test::btga(2, 2, 6, Bytes(16, 7)));
    put(root, "dkf_texture_fuzz", "indexed", tool_test::btga(4, 2, 11, Bytes(8, 1), Bytes(64, 9)));
    tool_test::XbeBuilder xbe;
    xbe.table({{"PrintShipName", {"ship"}, "prints"}, {"Wait", {}, ""}});
    put(root, "dkf_executable_fuzz", "two", xbe.build());
    // One plain member, "123456789", whose check value is known.
    core::ByteWriter hxb;
    hxb.text("WART3.00");
    for (std::uint32_t v : {1u, 40u, 2u, 42u, 0u, 9u, 0x340BC6D9u, 0u}) hxb.u32(v);
    hxb.text("a");
    hxb.u8(0);
    hxb.text("123456789");
    put(root, "dkf_archive_fuzz", "plain", hxb.take());
    put(root, "mission_script_fuzz", "start", core::Bytes(mission.begin() + static_cast<std::ptrdiff_t>(script_at) + 52, mission.begin() + static_cast<std::ptrdiff_t>(script_at) + 184));
    return 0;
}

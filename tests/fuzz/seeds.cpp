// Writes seed inputs for the fuzz targets into <folder>/<target>/, built with the test fixtures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../tool/btga_fixture.h"
#include "../tool/disc_builder.h"
#include "../tool/texture_cache_fixture.h"
#include "../tool/xbe_fixture.h"
#include "fixtures.h"
#include "force_effect_fixture.h"
#include "formats/film.h"
#include "formats/png.h"
#include "formats/speech_codec.h"
#include "mission_fixture.h"
#include "png_fixture.h"
#include "scripting/plain_value.h"
#include "scripting/storage.h"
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

// Plain values of every tag, nested, as the scripts' storage encodes them, and a storage file of
// two sections as the storage writes one.
void putScriptValues(const std::filesystem::path& root) {
    using scripting::PlainValue;
    auto value = [](PlainValue::Tag tag) {
        PlainValue v;
        v.tag = tag;
        return v;
    };
    PlainValue number = value(PlainValue::Tag::number), text = value(PlainValue::Tag::string);
    number.number = -2.5;
    text.string = "orvessa";
    PlainValue yes = value(PlainValue::Tag::boolean), vector = value(PlainValue::Tag::vector);
    yes.boolean = true;
    vector.vector = {1, -2, 0.5f};
    PlainValue inner = value(PlainValue::Tag::table);
    inner.table = {{number, text}, {text, vector}};
    PlainValue outer = value(PlainValue::Tag::table);
    outer.table = {{yes, inner}, {text, value(PlainValue::Tag::nil)}};
    const std::pair<const char*, const PlainValue*> values[] = {{"number", &number}, {"string", &text}, {"vector", &vector}, {"tables", &outer}};
    for (const auto& [name, v] : values) {
        core::ByteWriter w;
        scripting::encodePlainValue(w, *v);
        put(root, "plain_value_fuzz", name, w.take());
    }
    scripting::ScriptStorage storage;
    for (const char* section : {"progress", "options"}) {
        scripting::StorageSection* s = *scripting::findSection(storage, "mod", section, true);
        (void)scripting::setSectionValue(storage, *s, "kills", number);
        (void)scripting::setSectionValue(storage, *s, "pilot", text);
        (void)scripting::setSectionValue(storage, *s, "seen", outer);
    }
    put(root, "storage_file_fuzz", "two_sections", *scripting::buildStorageFile(storage, "mod"));
}

// The recordings the tests play: an Ogg Vorbis, an Ogg Opus, a FLAC and an MP3 tone.
void putRecordings(const std::filesystem::path& root) {
    const std::filesystem::path folder = std::filesystem::path(OBR_SOURCE_DIR) / "tests" / "data" / "recordings";
    for (const char* name : {"tone.ogg", "tone.opus", "tone.flac", "tone.mp3"}) {
        std::filesystem::create_directories(root / "recording_fuzz");
        std::filesystem::copy_file(folder / name, root / "recording_fuzz" / name, std::filesystem::copy_options::overwrite_existing);
    }
}

// Model sources as modelling tools write them: OBJ objects named for what they become, with
// coordinates, normals, materials and a fan; a glTF document with its buffer in a data: URI.
void putModelSources(const std::filesystem::path& root) {
    auto text = [](std::string_view t) { return core::Bytes(t.begin(), t.end()); };
    put(root, "obj_import_fuzz", "ship",
        text("# a ship\nmtllib ship.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
             "vn 0 0 1\no Hull.001\nusemtl skin\nf 1/1/1 2/2/1 3/3/1 4/1/1\ns off\nf -1 -2 -3\n"
             "o cockpit\nf 1//1 3//1 5//1\ng gun_muzzle:2\nf 2 3 5\no engine_glow\nf 1 2 5\n"
             "o jump_light.003\nf 3 4 5\n"));
    core::Bytes bin;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
        std::uint8_t b[4];
        std::memcpy(b, &f, 4);
        bin.insert(bin.end(), b, b + 4);
    }
    for (std::uint16_t i : {0, 1, 2, 0}) bin.insert(bin.end(), {static_cast<std::uint8_t>(i), 0});
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (std::size_t i = 0; i < bin.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bin.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) group = group << 8 | (k < n ? bin[i + k] : 0u);
        for (std::size_t k = 0; k < 4; ++k) base64 += k <= n ? digits[(group >> (18 - 6 * k)) & 63] : '=';
    }
    const std::string gltf =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,2]}],"
        "\"nodes\":[{\"name\":\"Hull\",\"mesh\":0,\"children\":[1],\"rotation\":[0,0.7071,0,0.7071]},"
        "{\"name\":\"gun_muzzle:3\",\"translation\":[0,0,5]},"
        "{\"name\":\"cockpit\",\"mesh\":0,\"matrix\":[1,0,0,0,0,1,0,0,0,0,-1,0,0,2,0,1]}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1,\"mode\":4},"
        "{\"attributes\":{\"POSITION\":0},\"mode\":6}]}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"type\":\"VEC3\",\"count\":3},"
        "{\"bufferView\":1,\"componentType\":5123,\"type\":\"SCALAR\",\"count\":3}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,\"byteLength\":6}],"
        "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
        base64 + "\"}]}";
    put(root, "gltf_import_fuzz", "ship", text(gltf));
}

// A PS-X executable whose text at 0x100 points at the archive's slot names.
core::Bytes psxExecutable(const std::vector<std::string>& names) {
    constexpr std::uint32_t load_address = 0x80010000;
    core::Bytes text(0x400, 0);
    std::size_t at = 0x200;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::uint32_t address = load_address + static_cast<std::uint32_t>(at);
        for (int k = 0; k < 4; ++k) text[0x100 + 4 * i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(address >> (8 * k));
        for (char c : names[i]) text[at++] = static_cast<std::uint8_t>(c);
        ++at;
    }
    core::ByteWriter w;
    w.text("PS-X EXE");
    w.fill(0, 16);
    w.u32(load_address);
    w.u32(static_cast<std::uint32_t>(text.size()));
    w.fill(0, 2048 - 32);
    w.bytes(text);
    return w.take();
}

// Disc images as the tests build them: ISO 9660 with and without Joliet names, in each sector
// layout, an XDVDFS volume, and a PlayStation disc of Varn: Incursion with its archive.
void putDiscImages(const std::filesystem::path& root) {
    using tool_test::DiscNode;
    const DiscNode tree{"", true, {}, {{"README.TXT;1", false, fixtures::bytesOf("hello"), {}},
                                       {"DATA", true, {}, {{"SHIP.BIN;1", false, core::Bytes(3000, 7), {}}}}}};
    put(root, "disc_image_fuzz", "iso_cooked", tool_test::cookedImage(tool_test::buildIso(tree)));
    put(root, "disc_image_fuzz", "joliet_raw", tool_test::rawImage(tool_test::buildIso(tree, true)));
    put(root, "disc_image_fuzz", "iso_mode2", tool_test::mode2Image(tool_test::buildIso(tree)));
    const DiscNode xbox{"", true, {}, {{"default.xbe", false, fixtures::bytesOf("XBEH"), {}}, {"media", true, {}, {{"a.bin", false, core::Bytes(10, 1), {}}}}}};
    put(root, "disc_image_fuzz", "xdvdfs", tool_test::cookedImage(tool_test::buildXdvdfs(xbox)));
    core::Bytes archive(2048, 0);
    archive[0] = 1;  // the first slot's block, after the one block of the table
    archive[4] = 10;
    archive.resize(4096, 0x41);
    const std::string cnf = "BOOT = cdrom:\\MAIN.EXE;1\r\nTCB = 4\r\n";
    const DiscNode varn{"", true, {}, {{"SYSTEM.CNF;1", false, core::Bytes(cnf.begin(), cnf.end()), {}},
                                       {"MAIN.EXE;1", false, psxExecutable({"\\DATA\\SHIP.BIN"}), {}},
                                       {"VARNGAME.RES;1", false, archive, {}}}};
    put(root, "disc_image_fuzz", "varn", tool_test::rawImage(tool_test::buildIso(varn)));
}

// The console edition's text table and texture cache, a texture cache of the PC game, a saved
// game, the four stats tables and TIM pictures of each mode.
void putSmallFormats(const std::filesystem::path& root) {
    {
        core::ByteWriter table;
        table.u32(0);
        for (std::uint32_t o : {12u, 16u}) table.u32(o);
        table.text(std::string_view("one\0two\0", 8));
        put(root, "dreamcast_fuzz", "text", table.take());
        core::ByteWriter cache;
        cache.u32(102);
        cache.u32(1);
        cache.u32(0);
        cache.fixedString("hull", 32);
        cache.u32(0);
        cache.u16(0);
        cache.u16(0);
        cache.u16(2);
        cache.u16(2);
        const std::uint32_t channels[4][3] = {{0x7C00, 10, 3}, {0x03E0, 5, 3}, {0x001F, 0, 3}, {0x8000, 15, 7}};
        for (const auto& c : channels) {
            cache.u32(c[0]);
            cache.u16(static_cast<std::uint16_t>(c[1]));
            cache.u16(static_cast<std::uint16_t>(c[2]));
        }
        cache.u32(0);
        cache.u32(12 + 92);
        cache.fill(0, 8);
        for (std::uint16_t p : {0x8000, 0xFC00, 0x83E0, 0x801F}) cache.u16(p);
        put(root, "dreamcast_fuzz", "textures", cache.take());
    }
    put(root, "texture_cache_fuzz", "three",
        texture_cache_fixture::cache({{"hull", 0, 4, 2, 0, 0, 1, core::Bytes(8, 3)},
                                      {"glass", 1, 2, 2, 2, 2, 2, core::Bytes(10, 9)},
                                      {"dir/plate", 2, 1, 1, 0, 0, 3, core::Bytes(2, 0x1F)}}));
    {
        auto chunk = [](core::ByteWriter& w, std::string_view id, core::ByteSpan data) {
            w.text(id);
            core::ByteWriter size(core::Endian::big);
            size.u32(static_cast<std::uint32_t>(data.size()));
            w.bytes(size.data());
            w.bytes(data);
            if (data.size() % 2) w.u8(0);
        };
        core::ByteWriter miss;
        miss.i32(7);
        miss.fixedString("Hawk", 32);
        miss.fill(1, 380 - 36);
        core::ByteWriter form;
        form.text("SAVE");
        chunk(form, "NAME", fixtures::bytesOf(std::string_view("Before Zeruvu\0", 14)));
        chunk(form, "MISS", miss.data());
        chunk(form, "VERS", fixtures::bytesOf({2, 0, 0, 0}));
        chunk(form, "VARS", core::Bytes(120, 2));
        chunk(form, "PILO", fixtures::bytesOf({3, 0, 4, 0}));
        chunk(form, "ALPH", core::Bytes(12, 5));
        core::ByteWriter file;
        chunk(file, "FORM", form.data());
        put(root, "save_fuzz", "game", file.take());
    }
    {
        core::Bytes table;
        for (const char* name : {"Corvell", "Zeruvu", ""}) {
            core::Bytes record(352, 0);
            for (std::size_t i = 0; name[i] != 0; ++i) record[i] = static_cast<std::uint8_t>(name[i]);
            for (std::size_t at = 64; at < 352; at += 4) record[at] = static_cast<std::uint8_t>(at);
            table.insert(table.end(), record.begin(), record.end());
        }
        put(root, "stats_fuzz", "three", table);
    }
    auto tim = [](std::uint32_t flags, std::vector<std::uint16_t> clut, std::uint16_t clut_width, std::uint16_t w, std::uint16_t h,
                  const core::Bytes& pixels) {
        core::ByteWriter b;
        b.u32(0x10);
        b.u32(flags);
        if (flags & 8) {
            b.u32(static_cast<std::uint32_t>(12 + clut.size() * 2));
            b.u16(0);
            b.u16(0);
            b.u16(clut_width);
            b.u16(static_cast<std::uint16_t>(clut_width ? clut.size() / clut_width : 0));
            for (auto c : clut) b.u16(c);
        }
        b.u32(static_cast<std::uint32_t>(12 + pixels.size()));
        b.u16(0);
        b.u16(0);
        b.u16(w);
        b.u16(h);
        b.bytes(pixels);
        return b.take();
    };
    std::vector<std::uint16_t> palette(16);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint16_t>(i * 0x0842);
    put(root, "tim_fuzz", "indexed4", tim(8, palette, 16, 2, 2, core::Bytes{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}));
    put(root, "tim_fuzz", "indexed8", tim(9, palette, 16, 2, 2, core::Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
    put(root, "tim_fuzz", "direct15", tim(2, {}, 0, 2, 2, core::Bytes{0, 0, 0xFF, 0x7F, 0x1F, 0, 0xE0, 0x83}));
    put(root, "tim_fuzz", "direct24", tim(3, {}, 0, 3, 1, core::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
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
    putScriptValues(root);
    putRecordings(root);
    putModelSources(root);
    putDiscImages(root);
    putSmallFormats(root);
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

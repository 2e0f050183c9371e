// Writes seed inputs for the fuzz targets into <folder>/<target>/, built with the test fixtures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures.h"
#include "mission_fixture.h"

namespace {

void put(const std::filesystem::path& root, const std::string& target, const std::string& name, const core::Bytes& b) {
    std::filesystem::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: formats_fuzz_seeds <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    using namespace fixtures;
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
    const std::size_t script_at = mission_fixture::entryOffset(mission, 6);
    put(root, "mission_script_fuzz", "start", core::Bytes(mission.begin() + static_cast<std::ptrdiff_t>(script_at) + 52, mission.begin() + static_cast<std::ptrdiff_t>(script_at) + 184));
    return 0;
}

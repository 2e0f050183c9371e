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
    const core::Bytes mission = mission_fixture::buildMission(mission_fixture::sampleMission());
    put(root, "mission_image_fuzz", "sample", mission);
    const std::size_t script_at = mission_fixture::entryOffset(mission, 6);
    put(root, "mission_script_fuzz", "start", core::Bytes(mission.begin() + static_cast<std::ptrdiff_t>(script_at) + 52, mission.begin() + static_cast<std::ptrdiff_t>(script_at) + 184));
    return 0;
}

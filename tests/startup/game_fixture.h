// A test-made game folder with what the run's data phases read: resource.hog with the palette,
// a texture cache without textures, LANGUAGE.DLL, ITACLANG.DLL and the four stats files without records.
#pragma once
#include <filesystem>
#include <fstream>
#include <vector>

#include "../formats/fixtures.h"
#include "support/temp_folder.h"

namespace startup_fixture {

// A palette.tga whose colour map has `length` 24-bit entries from `first` (entry i is i, i+1,
// i+2 as blue, green, red).
inline core::Bytes paletteTga(std::uint16_t length = 256, std::uint16_t first = 0) {
    fixtures::TgaSpec spec;
    spec.type = 1;
    spec.depth = 8;
    spec.map_type = 1;
    spec.map_length = length;
    spec.width = 1;
    spec.height = 1;
    core::Bytes tga = fixtures::buildTga(spec, {0});
    fixtures::putLe16(tga, 3, first);
    return tga;
}

// resource.hog holds `archive` and the palette.
inline void makeGame(const std::filesystem::path& folder, std::vector<fixtures::HogMember> archive = {}) {
    std::filesystem::create_directories(folder);
    archive.push_back({"palette.tga", paletteTga()});
    test_support::writeFile(folder / "resource.hog", fixtures::buildHog(archive));
    core::Bytes cache(240'012, 0);
    fixtures::putLe32(cache, 0, 102);
    test_support::writeFile(folder / "tcachehw.dat", cache);
    test_support::writeFile(folder / "LANGUAGE.DLL", fixtures::buildLanguageDll({{{1, u"Orvessa"}}}));
    test_support::writeFile(folder / "ITACLANG.DLL", fixtures::buildLanguageDll({{{1, u"ITAC"}}}));
    // Stats files without records: every stats table's game entries are zero.
    for (const char* file : {"shipstats.bin", "gunstats.bin", "missilestats.bin", "pilotstats.bin"})
        std::ofstream(folder / file).flush();
}

}  // namespace startup_fixture

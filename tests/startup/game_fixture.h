// A test-made game folder with what the run's start-up reads up to the main loop: resource.hog
// with the palette, the fonts, the loading picture, the star map, the sky's reference picture, the
// HUD sprite set, fonts and power ball and three empty sound banks (no decoy model, which the run
// goes without); a texture
// cache with every picture the start-up asks for by name, one pixel each; LANGUAGE.DLL,
// ITACLANG.DLL and the four stats files without records.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../formats/fixtures.h"
#include "startup/game_files.h"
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

// Its capitals let the built-in outline font be fitted over it.
inline core::Bytes bitmapFont() {
    return fixtures::buildFont(128, 8, {{'1', 5, 1}, {'A', 6, 1}, {'E', 5, 1}, {'H', 6, 1}, {'I', 2, 1}, {'T', 6, 1}});
}

// A picture of 24-bit pixels, top row first, all `grey` but `lit` (x, y) pixels in white.
inline core::Bytes rgbTga(std::uint16_t width, std::uint16_t height, std::uint8_t grey = 0,
                          std::vector<std::pair<std::uint16_t, std::uint16_t>> lit = {}) {
    fixtures::TgaSpec spec;
    spec.width = width;
    spec.height = height;
    spec.descriptor = 0x20;
    core::Bytes pixels(std::size_t{width} * height * 3, grey);
    for (const auto& [x, y] : lit)
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * width + x) * 3), 3, 255);
    return fixtures::buildTga(spec, pixels);
}

// The start-up's members of resource.hog after the palette.
inline std::vector<fixtures::HogMember> startupMembers() {
    return {{"optfnt.fnt", bitmapFont()},
            {"smlfnt2.fnt", bitmapFont()},
            {"splash.tga", rgbTga(4, 4, 40)},
            {"space.tga", rgbTga(360, 360, 0, {{18, 18}, {200, 100}})},
            {"starref12.tga", rgbTga(256, 256, 40)},
            {"HUDHARD.SPR", fixtures::buildSprite(std::vector<core::Bytes>(120, core::Bytes(768, 7)))}};
}

// The hand-over's members: the three sound banks (empty), the HUD's three fonts and the power
// ball's picture. HUDHARD.SPR is among the start-up's members.
inline core::Bytes emptySoundBank() { return {'2', '.', '0', '0', 0, 0, 0, 0}; }
inline core::Bytes hudFont() { return fixtures::buildFont(256, 2, {{'A', 2, 1}}); }
inline core::Bytes powerBallPicture() {
    fixtures::TgaSpec spec;
    spec.width = 16;
    spec.height = 16;
    return fixtures::buildTga(spec, core::Bytes(16 * 16 * 3, 0x40));
}
inline std::vector<fixtures::HogMember> handOverMembers() {
    return {{"stdsmp.fat", emptySoundBank()}, {"betty.fat", emptySoundBank()}, {"smp3d.fat", emptySoundBank()},
            {"BLUFONT.FNT", hudFont()},       {"SMLFONT.FNT", hudFont()},      {"NEWFONT.FNT", hudFont()},
            {"powerball.tga", powerBallPicture()}};
}

// Every picture the start-up asks for by name, once by its base name, one 8-bit pixel each.
inline core::Bytes startupTextureCache() {
    fixtures::TextureCacheBuilder cache;
    std::vector<std::string> seen;
    for (const startup::GameFileRow& row : startup::gameFileRows()) {
        if (row.place != startup::GameFilePlace::texture_cache) continue;
        std::string base = row.name.substr(row.name.find_last_of('\\') + 1);
        if (std::find(seen.begin(), seen.end(), base) != seen.end()) continue;
        seen.push_back(base);
        cache.add(base, 0, 1, 1, 1, {200});
    }
    return cache.finish();
}

// resource.hog holds `archive`, the palette and the start-up's and hand-over's members; a member
// `archive` names takes the place of the start-up's own of that name. `leave_out` names members
// of the start-up's own that the game goes without.
inline void makeGame(const std::filesystem::path& folder, std::vector<fixtures::HogMember> archive = {},
                     const std::vector<std::string>& leave_out = {}) {
    std::filesystem::create_directories(folder);
    archive.push_back({"palette.tga", paletteTga()});
    std::vector<fixtures::HogMember> own = startupMembers();
    for (fixtures::HogMember& member : handOverMembers()) own.push_back(std::move(member));
    const std::size_t given = archive.size();
    for (fixtures::HogMember& member : own) {
        const auto named = [&](const fixtures::HogMember& m) { return m.name == member.name; };
        if (std::find(leave_out.begin(), leave_out.end(), member.name) != leave_out.end()) continue;
        if (std::find_if(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(given), named) !=
            archive.begin() + static_cast<std::ptrdiff_t>(given))
            continue;
        archive.push_back(std::move(member));
    }
    test_support::writeFile(folder / "resource.hog", fixtures::buildHog(archive));
    test_support::writeFile(folder / "tcachehw.dat", startupTextureCache());
    test_support::writeFile(folder / "LANGUAGE.DLL", fixtures::buildLanguageDll({{{1, u"Orvessa"}}}));
    test_support::writeFile(folder / "ITACLANG.DLL", fixtures::buildLanguageDll({{{1, u"ITAC"}}}));
    // Stats files without records: every stats table's game entries are zero.
    for (const char* file : {"shipstats.bin", "gunstats.bin", "missilestats.bin", "pilotstats.bin"})
        std::ofstream(folder / file).flush();
}

}  // namespace startup_fixture

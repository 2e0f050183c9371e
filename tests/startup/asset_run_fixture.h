// The asset phases installed on a test-made game (game_fixture.h's members with a star map of
// one star and a decoy model that isn't one), every picture the phases ask for by name in the
// picture cache, for the tests of those phases and of what is built on their records.
#pragma once
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "../formats/fixtures.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/run/game_run.h"
#include "formats/hog.h"
#include "game_fixture.h"
#include "startup/asset_phases.h"
#include "startup/data_phases.h"
#include "startup/game_files.h"
#include "startup/options.h"
#include "startup/sound_phase.h"
#include "support/temp_folder.h"

namespace startup_fixture {

// The star map with one white pixel at row 18, column 18 of tile (2, 3).
inline core::Bytes starMap(std::uint16_t height = 360) {
    return rgbTga(360, height, 0, {{3 * 36 + 18, 2 * 36 + 18}});
}
inline core::Bytes picture(std::uint16_t side) { return rgbTga(side, side, 40); }
inline core::Bytes font() { return bitmapFont(); }

// Every picture the phases load by name, as a 2 by 2 RGBA picture.
inline void addTextures(engine::MaterialManager& manager, std::string_view missing) {
    manager.read_mod_file = [](std::string_view) -> Result<std::optional<core::Bytes>> { return std::nullopt; };
    for (const startup::GameFileRow& row : startup::gameFileRows()) {
        // Pictures are found by their base name: "lasers" is "gunflare\\lasers".
        if (row.place != startup::GameFilePlace::texture_cache ||
            engine::materialKey(row.name, std::nullopt) == engine::materialKey(missing, std::nullopt))
            continue;
        auto texture = std::make_unique<engine::TextureImage>();
        engine::TextureLevel level;
        level.width = level.height = 2;
        level.pixels.assign(16, 200);
        texture->levels.push_back(std::move(level));
        manager.textures[engine::materialKey(row.name, std::nullopt)] = std::move(texture);
    }
}

struct AssetRunFixture {
    test_support::TempFolder folder;
    startup::Options options;
    startup::GameData data;
    std::optional<mods::ModList> mod_list;
    engine::RunContext run;
    startup::AssetRun assets;
    startup::AssetPhaseInputs in;
    startup::SoundPhaseInputs sound;

    explicit AssetRunFixture(std::string_view missing_texture = {}, std::vector<fixtures::HogMember> members = {}) {
        if (members.empty()) {
            members = startupMembers();
            members[3] = {"space.tga", starMap()};
            members.push_back({"decoy.shp", core::Bytes{1, 2, 3}});
        }
        test_support::writeFile(folder.path() / "resource.hog", fixtures::buildHog(members));
        data.hog.emplace(std::move(*formats::openHogArchive(folder.path(), "resource.hog")));
        addTextures(data.pictures, missing_texture);
        data.pictures_made = true;
        options.outline_fonts = false;
        options.original_look.bits = 0;
        in.options = &options;
        in.data = &data;
        in.mod_list = &mod_list;
        in.game_folder_path = folder.path();
        in.key_name_source = [](int) { return std::string(); };
        startup::installAssetPhases(run, in, assets, sound);
    }
    Result<engine::PhaseOutcome> phase(engine::RunPhase p) { return run.phases[static_cast<std::size_t>(p)](run); }
    // Phases 20 to 24 in order; the first error, or nothing.
    std::optional<core::Error> runPhases() {
        for (engine::RunPhase p : {engine::RunPhase::intro_and_fonts, engine::RunPhase::loading_screen,
                                   engine::RunPhase::backdrop_and_models, engine::RunPhase::world_and_controller,
                                   engine::RunPhase::effects}) {
            auto outcome = phase(p);
            if (!outcome) return outcome.error();
        }
        return std::nullopt;
    }
};

}  // namespace startup_fixture

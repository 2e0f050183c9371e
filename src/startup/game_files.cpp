#include "startup/game_files.h"

#include <vector>

#include "engine/controls/force_feedback.h"
#include "formats/mission_lookup.h"
#include "formats/stats.h"

namespace startup {
namespace {

using Stage = GameFileStage;
using Place = GameFilePlace;
using Check = GameFileCheck;

class Rows {
public:
    Rows& at(std::uint8_t phase, Stage stage = Stage::startup) {
        phase_ = phase;
        stage_ = stage;
        return *this;
    }
    Rows& add(Place place, std::string_view name, Check check, bool optional = false) {
        // A name a phase opens twice is one row of that phase.
        for (const GameFileRow& row : rows_)
            if (row.phase == phase_ && row.stage == stage_ && row.name == name) return *this;
        rows_.push_back({stage_, phase_, place, std::string(name), check, optional});
        return *this;
    }
    template <std::size_t N>
    Rows& add(Place place, const std::array<std::string_view, N>& names, Check check, bool optional = false) {
        for (std::string_view name : names) add(place, name, check, optional);
        return *this;
    }
    Rows& textures(std::initializer_list<std::string_view> names) {
        for (std::string_view name : names) add(Place::texture_cache, name, Check::texture);
        return *this;
    }
    template <std::size_t N>
    Rows& textures(const std::array<std::string_view, N>& names) {
        return add(Place::texture_cache, names, Check::texture);
    }
    std::vector<GameFileRow> take() { return std::move(rows_); }

private:
    std::vector<GameFileRow> rows_;
    std::uint8_t phase_ = 0;
    Stage stage_ = Stage::startup;
};

std::vector<GameFileRow> buildRows() {
    namespace f = game_file;
    Rows r;
    r.at(5).add(Place::game_folder, f::resource_hog, Check::hog);
    r.at(6).add(Place::game_folder, f::texture_cache, Check::texture_cache);
    r.at(7).add(Place::archive, f::palette, Check::palette);
    r.at(8).add(Place::game_folder, f::language_strings, Check::language_dll);
    r.at(9);
    for (const formats::StatsTableKind& kind : formats::statsTableKinds())
        r.add(Place::game_folder, kind.file_name, Check::stats);
    r.at(10).add(Place::game_folder, f::itac_strings, Check::language_dll, true);

    r.at(19).add(Place::game_folder, f::default_controls, Check::text, true);
    r.at(20).add(Place::archive, f::interface_fonts, Check::font);
    r.at(21).add(Place::archive, f::loading_picture, Check::picture).add(Place::archive, f::star_map, Check::picture);

    r.at(22).textures(f::sun_layers).textures(f::sun_flares);
    r.add(Place::archive, f::sky_reference, Check::picture).textures({f::nebula});
    for (std::size_t k = 0; k < f::glow_heads.size(); ++k) r.textures({f::glow_heads[k], f::glow_fins[k]});
    r.textures({f::gun_flash_sheet, f::radar_picture});
    r.add(Place::archive, f::hud_sprites, Check::sprite_set).textures(f::library_lights);

    r.at(23).textures(f::shot_pictures).textures(f::beam_tubes);
    r.add(Place::game_folder, f::controller_mappings, Check::text, true)
        .add(Place::game_folder, f::speech_archive, Check::hog, true)
        .add(Place::game_folder, f::films_archive, Check::hog, true)
        .add(Place::archive, f::sound_banks, Check::sound_bank, true);

    r.at(24).textures(f::bang_frames).textures(f::explosion_pictures).textures(f::particle_pictures);
    r.textures(f::shock_rings).textures({f::missile_trail, f::shield_picture, f::beam_picture});
    r.textures({f::jump_trail, f::jump_flare, f::shield_picture}).textures(f::jump_lights);
    r.textures({f::atmosphere}).textures(f::shared_pictures);
    r.add(Place::archive, f::decoy_model, Check::model, true);
    r.textures({f::target_ring}).textures(f::chase_markers).textures(f::beam_slot_pictures);
    r.textures({f::shield_picture, f::force_field});
    r.textures({f::far_asteroid, f::planet_bang}).textures(f::warp_pictures).textures(f::library_model_pictures);

    r.at(25);
    for (std::string_view name : engine::force_effect_files)
        r.add(Place::game_folder, "forces\\" + std::string(name), Check::force_effect, true);

    r.at(26).add(Place::archive, f::hud_fonts, Check::font).add(Place::archive, f::power_ball, Check::picture);

    std::string mission = formats::missionFilePath(f::test_mission, false);
    if (mission.starts_with(".\\")) mission.erase(0, 2);
    r.at(27).add(Place::game_folder, mission, Check::mission);

    r.at(28, Stage::first_front_end_frame).add(Place::archive, f::interface_fonts, Check::font);
    r.add(Place::archive, f::front_end_font, Check::font).add(Place::archive, f::front_end_sprites, Check::sprite_set);
    r.add(Place::archive, f::main_menu_picture, Check::picture).add(Place::archive, f::main_menu_sprites, Check::sprite_set);
    r.add(Place::game_folder, f::front_end_music, Check::music, true);

    r.at(28, Stage::mission_start).add(Place::archive, f::mission_splash, Check::picture);
    return r.take();
}

}  // namespace

std::span<const GameFileRow> gameFileRows() {
    static const std::vector<GameFileRow> rows = buildRows();
    return rows;
}

}  // namespace startup

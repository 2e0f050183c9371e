// The mods' pilots ([Pilots] with [Pilot <name>]) and game variables ([GameVariables] with
// [GameVariable <name>]).
#include "core/ini.h"
#include "mods/game_tables.h"
#include "mods/mod_definitions.h"

namespace mods {

PilotFaces gamePilotFaces(std::uint8_t pilot) {
    const GameFaceRecord& r = game_face_records[pilot < game_face_records.size() ? pilot : 0];
    return PilotFaces{std::string(r.talking), std::string(r.laughing), std::string(game_squadron_film),
                      std::string(r.dying), std::nullopt, r.name_key};
}

Result<ModPilots> readModPilots(std::span<const DefinitionMod> mods) {
    const DefinitionKind& kind = pilot_kind;
    return readDefinitionList<ModPilot>(
        kind, mods,
        [&](const DefinitionMod& mod, std::string_view key, std::string_view section,
            const ModPilots&) -> Result<std::optional<ModPilot>> {
            const auto base = core::iniValue(mod.mod_ini, section, "Base");
            if (!base) {
                detail::warnEntry(kind, mod.name, key, "needs a Base in [" + std::string(section) + "]");
                return std::optional<ModPilot>();
            }
            const auto number = parseUnsignedValue(*base, 193);
            if (!number) {
                detail::warnEntry(kind, mod.name, key, "has the base '" + std::string(*base) + "', which isn't one of the game's");
                return std::optional<ModPilot>();
            }
            ModPilot pilot;
            pilot.base = static_cast<std::uint8_t>(*number);
            pilot.faces = gamePilotFaces(pilot.base);
            if (const auto v = core::iniValue(mod.mod_ini, section, "Talking")) pilot.faces.talking = stemOf(*v);
            if (const auto v = core::iniValue(mod.mod_ini, section, "Laughing")) pilot.faces.laughing = stemOf(*v);
            if (const auto v = core::iniValue(mod.mod_ini, section, "Dying")) pilot.faces.dying = stemOf(*v);
            if (const auto v = core::iniValue(mod.mod_ini, section, "Voice")) pilot.faces.voice = std::string(*v);
            if (const auto v = core::iniValue(mod.mod_ini, section, "Name")) pilot.title = std::string(*v);
            return std::optional<ModPilot>(std::move(pilot));
        });
}

namespace {

std::optional<std::int32_t> parseI32(std::string_view text) {
    const std::optional<std::int64_t> n = parseWholeNumber(detail::trimBlanks(text));
    if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

}  // namespace

Result<ModGameVariables> readModGameVariables(std::span<const DefinitionMod> mods) {
    const DefinitionKind& kind = game_variable_kind;
    return readDefinitionList<ModGameVariable>(
        kind, mods,
        [&](const DefinitionMod& mod, std::string_view key, std::string_view section,
            const ModGameVariables&) -> Result<std::optional<ModGameVariable>> {
            auto refuse = [&](std::string_view field, std::string_view value, std::string_view what) {
                detail::warnEntry(kind, mod.name, key,
                                  "gives " + std::string(field) + " the value '" + std::string(value) + "', which isn't " +
                                      std::string(what));
                return std::optional<ModGameVariable>();
            };
            constexpr std::string_view whole = "a whole number from -2147483648 to 2147483647";
            ModGameVariable variable;
            if (const auto v = core::iniValue(mod.mod_ini, section, "Start")) {
                const auto n = parseI32(*v);
                if (!n) return refuse("Start", *v, whole);
                variable.start = *n;
            }
            if (const auto v = core::iniValue(mod.mod_ini, section, "Attempt")) {
                const auto n = parseI32(*v);
                if (!n) return refuse("Attempt", *v, whole);
                variable.attempt = *n;
            }
            if (const auto v = core::iniValue(mod.mod_ini, section, "Saved")) {
                const auto saved = parseYesNo(*v);
                if (!saved) return refuse("Saved", *v, "yes or no");
                variable.saved = *saved;
            }
            return std::optional<ModGameVariable>(std::move(variable));
        });
}

GameVariableSettings buildGameVariableSettings(const ModGameVariables& variables) {
    GameVariableSettings settings{};
    auto in = [](std::uint32_t n, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> ranges) {
        for (const auto& [low, high] : ranges)
            if (n >= low && n <= high) return true;
        return false;
    };
    for (std::uint32_t n = 0; n < first_mod_game_variable; ++n) {
        GameVariableSetting& s = settings[n];
        if (in(n, {{5, 8}, {13, 14}, {16, 23}, {29, 32}, {35, 36}})) s.start = 1;
        if (in(n, {{0, 4}, {9, 12}, {15, 15}, {24, 28}})) s.start = 0;
        if (in(n, {{0, 1}, {3, 3}, {9, 10}, {14, 14}, {28, 28}, {34, 34}, {37, 37}})) s.attempt = 0;
        s.saved = in(n, {{5, 8}, {11, 13}, {16, 27}, {29, 32}, {34, 34}, {36, 36}});
    }
    for (std::size_t i = 0; i < variables.entries.size() && first_mod_game_variable + i < settings.size(); ++i) {
        const ModGameVariable& v = variables.entries[i];
        settings[first_mod_game_variable + i] = GameVariableSetting{v.start, v.attempt, v.saved};
    }
    return settings;
}

}  // namespace mods

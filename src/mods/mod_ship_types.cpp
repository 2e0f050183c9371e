// The mods' ship types: [ShipTypes] with [ShipType <name>], the section's fields and the
// lookups of ship types by name.
#include "core/ini.h"
#include "formats/names.h"
#include "mods/game_tables.h"
#include "mods/mod_definitions.h"

namespace mods {
namespace {

constexpr std::array<std::string_view, 7> class_words = {"light",          "light_medium",     "medium",         "heavy",
                                                          "advanced_heavy", "prototype_medium", "prototype_light"};
constexpr std::array<std::string_view, 4> access_words = {"bronze", "silver", "gold", "platinum"};
constexpr std::array<std::string_view, 4> landing_words = {"zeruvu", "corvell", "bay", "badanov"};

std::string wordList(std::span<const std::string_view> words) {
    std::string out;
    for (const std::string_view w : words) {
        if (!out.empty()) out += ", ";
        out += w;
    }
    return out;
}

struct FieldReader {
    const DefinitionMod& mod;
    std::string_view key;
    std::string_view section;
    const ModGuns& guns;
    const ModMissiles& missiles;
    WaveCheck wave_check;

    std::optional<std::string_view> value(std::string_view name) const { return core::iniValue(mod.mod_ini, section, name); }
    void warn(const std::string& rest) const { detail::warnEntry(ship_type_kind, mod.name, key, rest); }
    void warnValue(std::string_view field, std::string_view v, std::string_view what) const {
        warn("gives " + std::string(field) + " the value '" + std::string(v) + "', which isn't " + std::string(what));
    }

    Result<std::optional<ShipTypeFields>> read(std::uint32_t base) const {
        using Out = std::optional<ShipTypeFields>;
        ShipTypeFields f;
        const auto model = value("Model");
        if (!model) {
            warn("needs a Model in [" + std::string(section) + "]");
            return Out();
        }
        f.model = fileNameOf(*model);
        if (const auto v = value("Cockpit")) f.cockpit = std::string(fileNameOf(*v));
        if (const auto v = value("WireFrame")) f.wire_frame = std::string(stemOf(*v));
        if (const auto v = value("WingIcon")) f.wing_icon = std::string(stemOf(*v));
        if (const auto v = value("EngineSound")) {
            OBR_TRY(auto bytes, detail::readModSound(mod, "the ship type '" + std::string(key) + "'", *v, wave_check));
            if (!bytes) return Out();
            f.engine_sound = std::move(*bytes);
        }
        if (const auto v = value("Tier")) {
            const auto n = parseUnsignedValue(*v, 3);
            if (!n) return warnValue("Tier", *v, "a whole number from 0 to 3"), Out();
            f.tier = static_cast<std::uint8_t>(*n);
        }
        for (const std::string_view name : {"BlindFire", "SpectralShields"}) {
            const auto v = value(name);
            if (!v) continue;
            const auto yes = parseYesNo(*v);
            if (!yes) return warnValue(name, *v, "yes or no"), Out();
            (name == "BlindFire" ? f.blind_fire : f.spectral_shields) = *yes;
        }
        if (const auto v = value("Class")) {
            const auto n = numberOrWord(*v, 1, 7, class_words);
            if (!n) return warnValue("Class", *v, "one of " + wordList(class_words)), Out();
            f.weight_class = static_cast<WeightClass>(*n);
        }
        if (const auto v = value("Access")) {
            const auto n = numberOrWord(*v, 1, 4, access_words);
            if (!n) return warnValue("Access", *v, "one of " + wordList(access_words)), Out();
            f.access = static_cast<AccessLevel>(*n);
        }
        if (const auto v = value("Crew")) {
            const auto n = parseUnsignedValue(*v, 255);
            if (!n) return warnValue("Crew", *v, "a whole number from 0 to 255"), Out();
            f.crew = static_cast<std::uint8_t>(*n);
        }
        if (const auto v = value("Landing")) {
            f.landing_given = true;
            if (!formats::equalsIgnoringAsciiCase(detail::trimBlanks(*v), "none")) {
                const auto n = numberOrWord(*v, 0, 3, landing_words);
                if (!n) return warnValue("Landing", *v, "one of " + wordList(landing_words)), Out();
                f.landing = static_cast<Landing>(*n);
            }
        }
        if (const auto v = value("Schematic")) f.schematic = std::string(fileNameOf(*v));
        if (const auto v = value("GunsModel")) f.guns_model = std::string(fileNameOf(*v));
        if (const auto v = value("Guns")) {
            const auto gun = resolveGunValue(*v, mod.name, guns);
            if (!gun) return warn("fires the gun '" + std::string(*v) + "', which isn't one of the game's or the mods'"), Out();
            f.gun = static_cast<std::uint8_t>(*gun);
        }
        if (const auto v = value("Missiles")) {
            const auto missile = resolveMissileValue(*v, mod.name, missiles);
            if (!missile)
                return warn("carries the missile '" + std::string(*v) + "', which isn't one of the game's or the mods'"), Out();
            f.missile = static_cast<std::uint16_t>(*missile);
        }
        if (!f.cockpit && !playerFliesShipType(base)) {
            for (const std::string_view name : {"WireFrame", "WingIcon", "BlindFire", "SpectralShields"})
                if (value(name))
                    warn("gives " + std::string(name) + ", which a ship the player can't fly uses only with a Cockpit");
        }
        return Out(std::move(f));
    }
};

}  // namespace

Result<ModShipTypes> readModShipTypes(std::span<const DefinitionMod> mods, const ModGuns& guns,
                                      const ModMissiles& missiles, WaveCheck wave_check) {
    const DefinitionKind& kind = ship_type_kind;
    return readDefinitionList<ModShipType>(
        kind, mods,
        [&](const DefinitionMod& mod, std::string_view key, std::string_view section,
            const ModShipTypes&) -> Result<std::optional<ModShipType>> {
            ModShipType type;
            if (const auto base = core::iniValue(mod.mod_ini, section, "Base")) {
                const auto number = modelTypeByName(*base);
                if (!number) {
                    detail::warnEntry(kind, mod.name, key,
                                      "has the base '" + std::string(*base) + "', which isn't one of the game's");
                    return std::optional<ModShipType>();
                }
                type.base = *number;
                type.has_base = true;
            }
            const FieldReader reader{mod, key, section, guns, missiles, wave_check};
            OBR_TRY(auto fields, reader.read(type.base));
            if (!fields) return std::optional<ModShipType>();
            type.fields = std::move(*fields);
            if (const auto name = core::iniValue(mod.mod_ini, section, "Name")) type.display_name = std::string(*name);
            return std::optional<ModShipType>(std::move(type));
        });
}

std::optional<std::uint32_t> findShipTypeByName(std::string_view name, const ModShipTypes& ship_types) {
    for (std::size_t i = 0; i < ship_types.entries.size(); ++i)
        if (formats::equalsIgnoringAsciiCase(ship_types.entries[i].head.name, name))
            return first_mod_ship_type + static_cast<std::uint32_t>(i);
    for (std::size_t i = 0; i < game_ship_type_names.size(); ++i)
        if (game_ship_type_names[i] == name) return static_cast<std::uint32_t>(i);
    for (const MarkerType& m : marker_types)
        if (m.name == name) return m.number;
    return std::nullopt;
}

}  // namespace mods

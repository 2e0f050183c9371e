// The mods' guns and missiles: [Guns] with [Gun <name>], [Missiles] with [Missile <name>].
#include <charconv>
#include <cmath>

#include "core/ini.h"
#include "formats/mod_source.h"
#include "formats/wave.h"
#include "mods/game_tables.h"
#include "mods/mod_definitions.h"

namespace mods {
namespace {

std::optional<std::string_view> sectionValue(const DefinitionMod& mod, std::string_view section, std::string_view key) {
    return core::iniValue(mod.mod_ini, section, key);
}

std::optional<std::string> copyOf(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    return std::string(*value);
}

// A size: a decimal number finite as an f32 and above 0.
std::optional<float> parseSize(std::string_view text) {
    text = detail::trimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (!std::isfinite(value) || !(value > 0)) return std::nullopt;
    return value;
}

}  // namespace

bool parsesAsWave(core::ByteSpan bytes) { return static_cast<bool>(formats::parseWave(bytes)); }

namespace detail {

// The mod's own file named by a Sound or EngineSound value; none after the warning, which
// begins with `what` ("the gun 'x'").
Result<std::optional<core::Bytes>> readModSound(const DefinitionMod& mod, std::string_view what, std::string_view value,
                                                WaveCheck wave_check) {
    const std::string_view name = fileNameOf(value);
    Result<std::optional<core::Bytes>> read = std::optional<core::Bytes>();
    if (mod.files) read = formats::readSourceFile(*mod.files, name);
    if (!read && read.error() == Error::OutOfMemory) return Error::OutOfMemory;
    if (!read || !*read) {
        warnModIni(mod.name, std::string(what) + " sounds as " + std::string(value) + ", which the mod doesn't have");
        return std::optional<core::Bytes>();
    }
    if (!wave_check(**read)) {
        warnModIni(mod.name,
                   std::string(what) + " sounds as " + std::string(value) + ", which isn't a WAV file of PCM or IMA ADPCM");
        return std::optional<core::Bytes>();
    }
    return std::move(*read);
}

}  // namespace detail

Result<ModGuns> readModGuns(std::span<const DefinitionMod> mods, WaveCheck wave_check) {
    const DefinitionKind& kind = gun_kind;
    return readDefinitionList<ModGun>(
        kind, mods,
        [&](const DefinitionMod& mod, std::string_view key, std::string_view section,
            const ModGuns&) -> Result<std::optional<ModGun>> {
            auto refuse = [&](const std::string& rest) -> Result<std::optional<ModGun>> {
                detail::warnEntry(kind, mod.name, key, rest);
                return std::optional<ModGun>();
            };
            ModGun gun;
            const auto base = sectionValue(mod, section, "Base");
            if (!base) return refuse("needs a Base in [" + std::string(section) + "]");
            const auto base_index = parseGameGunType(*base);
            if (!base_index) return refuse("has the base '" + std::string(*base) + "', which isn't one of the game's");
            gun.base = *base_index;
            if (const auto shot = sectionValue(mod, section, "Shot")) gun.shot = std::string(stemOf(*shot));
            if (const auto size = sectionValue(mod, section, "ShotSize")) {
                const auto parsed = parseSize(*size);
                if (!parsed) return refuse("gives the shot size '" + std::string(*size) + "', which isn't a size");
                gun.shot_size = *parsed;
            }
            if (const auto flash = sectionValue(mod, section, "Flash")) gun.flash = std::string(stemOf(*flash));
            if (const auto size = sectionValue(mod, section, "FlashSize")) {
                const auto parsed = parseSize(*size);
                if (!parsed) return refuse("gives the flash size '" + std::string(*size) + "', which isn't a size");
                gun.flash_size = *parsed;
            }
            if (const auto sound = sectionValue(mod, section, "Sound")) {
                OBR_TRY(auto bytes, detail::readModSound(mod, "the gun '" + std::string(key) + "'", *sound, wave_check));
                if (!bytes) return std::optional<ModGun>();
                gun.sound = std::move(*bytes);
            }
            gun.title = copyOf(sectionValue(mod, section, "Name"));
            return std::optional<ModGun>(std::move(gun));
        });
}

Result<ModMissiles> readModMissiles(std::span<const DefinitionMod> mods) {
    const DefinitionKind& kind = missile_kind;
    return readDefinitionList<ModMissile>(
        kind, mods,
        [&](const DefinitionMod& mod, std::string_view key, std::string_view section,
            const ModMissiles&) -> Result<std::optional<ModMissile>> {
            auto refuse = [&](const std::string& rest) -> Result<std::optional<ModMissile>> {
                detail::warnEntry(kind, mod.name, key, rest);
                return std::optional<ModMissile>();
            };
            ModMissile missile;
            const auto base = sectionValue(mod, section, "Base");
            if (!base) return refuse("needs a Base in [" + std::string(section) + "]");
            const auto type = parseGameMissileType(*base);
            if (!type) return refuse("has the base '" + std::string(*base) + "', which isn't one of the game's");
            missile.base = static_cast<std::int16_t>(*type);
            if (const auto model = sectionValue(mod, section, "Model")) missile.model = std::string(fileNameOf(*model));
            if (const auto pod = sectionValue(mod, section, "Pod")) missile.pod = std::string(fileNameOf(*pod));
            missile.description = copyOf(sectionValue(mod, section, "Description"));
            if (const auto tier = sectionValue(mod, section, "Tier")) {
                const auto value = parseUnsignedValue(*tier, 3);
                if (!value)
                    return refuse("gives Tier the value '" + std::string(*tier) + "', which isn't a whole number from 0 to 3");
                missile.tier = static_cast<std::uint8_t>(*value);
            }
            missile.title = copyOf(sectionValue(mod, section, "Name"));
            return std::optional<ModMissile>(std::move(missile));
        });
}

namespace {

// Searches `entries` by qualified name, then by "<mod>:<value>" (at most 256 bytes, as the
// buffer the name is written into holds); gives the index.
template <class Entry>
std::optional<std::size_t> findModEntry(const std::vector<Entry>& entries, std::string_view value, std::string_view mod) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (detail::equalNames(entries[i].head.name, value)) return i;
    const std::string qualified = qualifiedName(mod, value);
    if (qualified.size() > 256) return std::nullopt;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (detail::equalNames(entries[i].head.name, qualified)) return i;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> resolveMissileValue(std::string_view value, std::string_view mod, const ModMissiles& missiles) {
    if (const auto game = parseGameMissileType(value)) return *game;
    if (const auto i = findModEntry(missiles.entries, value, mod)) return first_mod_missile + static_cast<std::uint32_t>(*i);
    return std::nullopt;
}

std::optional<std::uint32_t> resolveGunValue(std::string_view value, std::string_view mod, const ModGuns& guns) {
    if (const auto game = parseGameGunType(value)) return static_cast<std::uint32_t>(*game) + 1;
    if (const auto i = findModEntry(guns.entries, value, mod)) return first_mod_gun + static_cast<std::uint32_t>(*i);
    return std::nullopt;
}

}  // namespace mods

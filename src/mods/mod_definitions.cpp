#include "mods/mod_definitions.h"

#include "formats/mission_lookup.h"
#include "mods/mod_list.h"

namespace mods {

std::vector<DefinitionMod> definitionMods(const ModGroup& group) {
    std::vector<DefinitionMod> mods;
    mods.reserve(group.size());
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::string_view mod_ini = i < group.mod_inis.size() ? std::string_view(group.mod_inis[i]) : std::string_view();
        mods.push_back(DefinitionMod{group.name(i), mod_ini, &group.sources[i]});
    }
    return mods;
}

Result<ModDefinitions> readModDefinitions(std::span<const DefinitionMod> mods, WaveCheck wave_check) {
    ModDefinitions d;
    OBR_TRY(d.guns, readModGuns(mods, wave_check));
    OBR_TRY(d.missiles, readModMissiles(mods));
    OBR_TRY(d.pilots, readModPilots(mods));
    OBR_TRY(d.ship_types, readModShipTypes(mods, d.guns, d.missiles, wave_check));
    OBR_TRY(d.game_variables, readModGameVariables(mods));
    return d;
}

namespace {

template <class Entry>
void addKind(const DefinitionTable<Entry>& table, std::vector<formats::ModAddition>& additions,
             std::vector<formats::ModReference>& references) {
    for (const Entry& e : table.entries)
        additions.push_back(formats::ModAddition{e.head.mod, e.head.local.value_or(0), e.head.local.has_value()});
    for (const DefinitionClaim& c : table.claims)
        references.push_back(formats::ModReference{c.mod, c.number, c.table_number});
}

}  // namespace

formats::ModAdditions modAdditions(const ModDefinitions& definitions) {
    formats::ModAdditions additions;
    addKind(definitions.ship_types, additions.ship_types, additions.ship_type_references);
    addKind(definitions.pilots, additions.pilots, additions.pilot_references);
    addKind(definitions.game_variables, additions.game_variables, additions.game_variable_references);
    return additions;
}

}  // namespace mods
